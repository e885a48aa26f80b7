#include "render/JuceRendererAdapter.h"

#include "simd/PixelLanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The JUCE versions whose renderer the code below was checked on, pixel for
// pixel against JUCE's own drawing (WindowContextTest, EditorGoldenTest, in
// both modes). cmake/JuceRenderer.cmake holds the same list and says which
// way a build goes; QZ_PLAIN_JUCE_RENDERER forces the plain way.
#if ! QZ_PLAIN_JUCE_RENDERER                                                          \
    && ((JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5) \
        || (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 12))
 #define QZ_ADAPTED_RENDERER 1
#else
 #define QZ_ADAPTED_RENDERER 0
#endif

namespace ibui
{
namespace
{
bool active = QZ_ADAPTED_RENDERER != 0;

// JUCE's solid fill of an edge table into RGB pixels, through the pixels'
// public blend and set: the same arithmetic, line for line.
class PlainSolidFill
{
public:
    PlainSolidFill (const juce::Image::BitmapData& image, juce::PixelARGB colour) noexcept : data (image), source (colour) {}

    void setEdgeTableYPos (int y) noexcept { line = data.getLinePointer (y); }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { pixel (x)->blend (source, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { pixel (x)->blend (source); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto p = source;
        p.multiplyAlpha (alphaLevel);
        fillLine (pixel (x), p, width);
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept { fillLine (pixel (x), source, width); }
    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        for (int row = y; row < y + height; ++row)
        {
            setEdgeTableYPos (row);
            handleEdgeTableLine (x, width, alphaLevel);
        }
    }
    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        handleEdgeTableRectangle (x, y, width, height, 255);
    }

private:
    juce::PixelRGB* pixel (int x) const noexcept
    {
        return reinterpret_cast<juce::PixelRGB*> (line + x * data.pixelStride);
    }

    // An opaque colour replaces, any other blends.
    void fillLine (juce::PixelRGB* dest, juce::PixelARGB colour, int width) const noexcept
    {
        auto* bytes = reinterpret_cast<std::uint8_t*> (dest);
        for (int i = 0; i < width; ++i)
        {
            auto* p = reinterpret_cast<juce::PixelRGB*> (bytes + i * data.pixelStride);
            if (colour.getAlpha() >= 0xff)
                p->set (colour);
            else
                p->blend (colour);
        }
    }

    const juce::Image::BitmapData& data;
    juce::PixelARGB source;
    std::uint8_t* line = nullptr;
};
} // namespace

// Per destination row, the row of the picture resampled down its columns at
// that row's vertical sampling position: four channels a column in four
// float lanes, whole numbers up to 255 x 256, so that the pass along the row
// finishes the renderer's sum exactly.
struct ResampledRows::Store
{
    const juce::uint8* source = nullptr; // the picture's first pixel
    int width = 0, height = 0, lineStride = 0;
    std::vector<int> keys;          // per destination row: its sampling position, or none
    std::vector<float> rows;        // per destination row: width columns of four lanes
    std::vector<std::int32_t> sums; // one row's sums on their way into the lanes

    static constexpr int none = std::numeric_limits<int>::min();
};

ResampledRows::ResampledRows() = default;
ResampledRows::~ResampledRows() = default;

void ResampledRows::forget() noexcept
{
    if (store != nullptr)
        std::fill (store->keys.begin(), store->keys.end(), Store::none);
}

bool rendererAdapted() noexcept { return QZ_ADAPTED_RENDERER != 0; }
bool rendererActive() noexcept { return active; }
void setRendererActive (bool on) noexcept { active = on && rendererAdapted(); }

WindowContext* WindowContext::of (juce::Graphics& g) noexcept
{
    return active ? dynamic_cast<WindowContext*> (&g.getInternalContext()) : nullptr;
}

#if QZ_ADAPTED_RENDERER
namespace
{
using State = juce::RenderingHelpers::SoftwareRendererSavedState;
 #if JUCE_MAJOR_VERSION < 8
using RectangleClip = juce::RenderingHelpers::ClipRegions<State>::RectangleListRegion;
 #else
using RectangleClip = juce::RenderingHelpers::ClipRegions::RectangleListRegion<State>;
 #endif

 #if JUCE_MAJOR_VERSION < 8
using EdgeTableClip = juce::RenderingHelpers::ClipRegions<State>::EdgeTableRegion;
 #else
using EdgeTableClip = juce::RenderingHelpers::ClipRegions::EdgeTableRegion<State>;
 #endif

// Per fraction f of a sample (1/256 pixel), the two taps' weights over 2^16
// in four lanes each: (256 - f) / 2^16, then f / 2^16.
struct SampleWeights
{
    alignas (16) float lanes[256][8] {};

    constexpr SampleWeights() noexcept
    {
        for (int f = 0; f < 256; ++f)
            for (int k = 0; k < 4; ++k)
            {
                lanes[f][k] = (float) (256 - f) / 65536.0f;
                lanes[f][4 + k] = (float) f / 65536.0f;
            }
    }
};
constexpr SampleWeights sampleWeights;

// The renderer's transformed image fill from ARGB into ARGB at a quality
// above low (RenderingHelpers::EdgeTableFillers::TransformedImageFill): the
// same span interpolation, the same taps and the same blends. Its sum of
// four weighted taps plus 2^15, (256 - fx) (256 - fy) a + fx (256 - fy) b
// + ..., shifted down 16 bits, is taken as ((256 - fx) V (x) + fx V (x + 1))
// / 2^16 + 1/2 truncated, V the column sums kept in the rows: every term a
// whole number below 2^24 over a power of two, exact in float lanes, so the
// two are the same. At the picture's edges the renderer takes two taps or
// one; a column sum of one row weighted by 256 and two taps of one column
// give the same numbers there.
class ScaledImageFill
{
public:
    ScaledImageFill (const juce::Image::BitmapData& destData, const juce::Image::BitmapData& srcData,
                     const juce::AffineTransform& transform, int alpha, ResampledRows::Store& rowStore) noexcept
        : inverse (transform.inverted()), dest (destData), src (srcData), store (rowStore), extraAlpha (alpha + 1),
          maxX (srcData.width - 1), maxY (srcData.height - 1)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        currentY = y;
        line = dest.getLinePointer (y);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) noexcept
    {
        const auto p = generateOne (x);
        pixel (x)->blend (p, (juce::uint32) (alphaLevel * extraAlpha) >> 8);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        const auto p = generateOne (x);
        pixel (x)->blend (p, (juce::uint32) extraAlpha);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        alphaLevel = (alphaLevel * extraAlpha) >> 8;
        if (alphaLevel < 0xfe)
            generate (x, width, [alphaLevel] (juce::PixelARGB& d, juce::PixelARGB p) { d.blend (p, (juce::uint32) alphaLevel); });
        else
            // Over a clear pixel the blend gives the sample, and a clear
            // sample leaves the pixel as it is.
            generate (x, width, [] (juce::PixelARGB& d, juce::PixelARGB p) {
                if (d.getNativeARGB() == 0)
                    d = p;
                else if (p.getNativeARGB() != 0)
                    d.blend (p);
            });
    }

    void handleEdgeTableLineFull (int x, int width) noexcept { handleEdgeTableLine (x, width, 255); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        while (--height >= 0)
        {
            setEdgeTableYPos (y++);
            handleEdgeTableLine (x, width, alphaLevel);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        while (--height >= 0)
        {
            setEdgeTableYPos (y++);
            handleEdgeTableLineFull (x, width);
        }
    }

private:
    // The renderer's stepping from the span's first sample to its last, in
    // 1/256 pixel (TransformedImageSpanInterpolator::BresenhamInterpolator).
    struct Stepper
    {
        int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;
        int low = 0, high = 0;

        void set (int n1, int n2, int steps, int offsetInt) noexcept
        {
            // Every sample lies between the two ends.
            low = std::min (n1, n2) + offsetInt;
            high = std::max (n1, n2) + offsetInt;
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1 + offsetInt;
            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }
            modulo -= numSteps;
        }

        // Without a branch: the carry follows no pattern a predictor learns.
        void next() noexcept
        {
            modulo += remainder;
            const int carry = modulo > 0 ? 1 : 0;
            n += step + carry;
            modulo -= numSteps & -carry;
        }
    };

    // The span's samples as the renderer places them (setStartOfLine, with
    // its half-pixel offsets for a quality above low).
    void startSpan (int x, int numPixels, Stepper& xs, Stepper& ys) const noexcept
    {
        float sx = (float) x + 0.5f, sy = (float) currentY + 0.5f;
        auto x1 = sx, y1 = sy;
        sx += (float) numPixels;
        inverse.transformPoints (x1, y1, sx, sy);
        xs.set ((int) (x1 * 256.0f), (int) (sx * 256.0f), numPixels, -128);
        ys.set ((int) (y1 * 256.0f), (int) (sy * 256.0f), numPixels, -128);
    }

    // The column sums at vertical position hy (1/256 pixel), made once:
    // channel by channel in whole numbers, then into the lanes.
    const float* rowAt (int hy) noexcept
    {
        auto& key = store.keys[(size_t) currentY];
        auto* row = store.rows.data() + (size_t) currentY * (size_t) (src.width + 2) * 4;
        if (key == hy)
            return row;

        const int ly = hy >> 8;
        const bool inside = juce::isPositiveAndBelow (ly, maxY);
        const int wb = inside ? (hy & 255) : 0, wa = 256 - wb;
        const auto* a = src.getLinePointer (inside ? ly : (ly < 0 ? 0 : maxY));
        const auto* b = inside ? a + src.lineStride : a;
        // In locals: the stores may alias anything, and would reload the
        // bounds every column.
        auto* sums = store.sums.data();
        const int width = src.width;
        for (int i = 0; i < 4 * width; ++i)
            sums[i] = (std::int32_t) a[i] * wa + (std::int32_t) b[i] * wb;
        for (int c = 0; c < width; ++c)
            ib::simd::store (row + 4 * (c + 1), ib::simd::fromInts (sums + 4 * c));
        // A copy of the first and the last column on either side.
        ib::simd::store (row, ib::simd::fromInts (sums));
        ib::simd::store (row + 4 * (width + 1), ib::simd::fromInts (sums + 4 * (width - 1)));
        key = hy;
        return row;
    }

    // One pixel from the column sums at sample hx (1/256 pixel); off the
    // picture's columns both taps are its last (or first) column.
    static forcedinline juce::PixelARGB sample (const float* row, int hx, int maxX) noexcept
    {
        const int lx = hx >> 8;
        return sampleAt (row, std::clamp (lx, 0, maxX) + 1, std::clamp (lx + 1, 0, maxX) + 1, hx);
    }

    // The same at taps a and b of a row with its copied ends (column c at c + 1).
    static forcedinline juce::PixelARGB sampleAt (const float* row, int a, int b, int hx) noexcept
    {
        using namespace ib::simd;
        const float* w = sampleWeights.lanes[hx & 255];
        const auto sum = load (row + 4 * a) * load (w) + load (row + 4 * b) * load (w + 4) + splat (0.5f);
        std::uint8_t bytes[4];
        narrow4 (bytes, truncatedTo16 (sum));
        juce::PixelARGB p;
        std::memcpy (static_cast<void*> (&p), bytes, 4);
        return p;
    }

    // A span's samples along one row, in a function of its own so that the
    // stepping stays in registers.
    template <typename Blend>
    [[gnu::noinline]] static void sampleRow (juce::PixelARGB* d, int numPixels, const float* row, Stepper xs, int maxX,
                                             Blend blend) noexcept
    {
        int hx = xs.n, modulo = xs.modulo;
        const int step = xs.step, remainder = xs.remainder, steps = xs.numSteps;
        // Samples from one column before the picture to its last take their
        // taps from the copied ends without a clamp.
        const bool within = (xs.low >> 8) >= -1 && (xs.high >> 8) <= maxX;
        for (int i = 0; i < numPixels; ++i)
        {
            const int lx = hx >> 8;
            blend (d[i], within ? sampleAt (row, lx + 1, lx + 2, hx) : sample (row, hx, maxX));
            modulo += remainder;
            const int carry = modulo > 0 ? 1 : 0;
            hx += step + carry;
            modulo -= steps & -carry;
        }
    }

    template <typename Blend>
    void generate (int x, int numPixels, Blend&& blend) noexcept
    {
        Stepper xs, ys;
        startSpan (x, numPixels, xs, ys);
        auto* d = pixel (x);
        if (ys.step == -1 && ys.remainder == numPixels)
        {
            // The usual case: one vertical position along the span, the
            // stepping held in locals.
            sampleRow (d, numPixels, rowAt (ys.n), xs, maxX, blend);
            return;
        }
        for (int i = 0; i < numPixels; ++i, xs.next(), ys.next())
            blend (d[i], sample (rowAt (ys.n), xs.n, maxX));
    }

    juce::PixelARGB generateOne (int x) noexcept
    {
        juce::PixelARGB p;
        generate (x, 1, [&p] (juce::PixelARGB&, juce::PixelARGB q) { p = q; });
        return p;
    }

    juce::PixelARGB* pixel (int x) const noexcept { return reinterpret_cast<juce::PixelARGB*> (line) + x; }

    const juce::AffineTransform inverse;
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    ResampledRows::Store& store;
    const int extraAlpha, maxX, maxY;
    int currentY = 0;
    juce::uint8* line = nullptr;
};

// One row of opaque RGB pixels into ARGB ones: what the renderer's pixel by
// pixel copy writes, four bytes at a time.
void rgbRowToArgb (std::uint8_t* dst, const std::uint8_t* src, int width) noexcept
{
 #if JUCE_LITTLE_ENDIAN
    int x = 0;
    // Four pixels from a 16-byte load (the last four bytes belong to the
    // pixels after them).
    for (; x + 6 <= width; x += 4)
        ib::simd::rgbToArgb4 (dst + 4 * x, src + 3 * x);
    // Each load takes a pixel and the next one's first byte, which the alpha
    // then covers; the last pixel is read alone so as not to run past the row.
    for (; x < width - 1; ++x)
    {
        std::uint32_t v;
        std::memcpy (&v, src + 3 * x, 4);
        v |= 0xff000000u;
        std::memcpy (dst + 4 * x, &v, 4);
    }
    for (; x < width; ++x)
 #else
    for (int x = 0; x < width; ++x)
 #endif
        reinterpret_cast<juce::PixelARGB*> (dst + 4 * x)->set (*reinterpret_cast<const juce::PixelRGB*> (src + 3 * x));
}

// A row of premultiplied pixels over others, as the renderer's copy blends
// them; a clear pixel leaves its target as it is, an opaque one replaces it.
template <typename DestPixel>
void blendRow (std::uint8_t* dst, const std::uint8_t* src, int width) noexcept
{
    auto* to = reinterpret_cast<DestPixel*> (dst);
    const auto* from = reinterpret_cast<const juce::PixelARGB*> (src);
    for (int x = 0; x < width; ++x)
        if (const auto alpha = from[x].getAlpha(); alpha == 0xff)
            to[x].set (from[x]);
        else if (alpha != 0)
            to[x].blend (from[x]);
}

template <typename DestPixel, typename SrcPixel>
void fillThrough (const juce::EdgeTable& mask, const juce::Image::BitmapData& dst, const juce::Image::BitmapData& src,
                  int x, int y)
{
    // The renderer's own filler, at full opacity.
    juce::RenderingHelpers::EdgeTableFillers::ImageFill<DestPixel, SrcPixel, false> fill (dst, src, 255, x, y);
    mask.iterate (fill);
}

class AdaptedContext final : public juce::LowLevelGraphicsSoftwareRenderer, public WindowContext
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    bool copyPicture (const juce::Image& picture, const juce::AffineTransform& transform) override
    {
        return copy (picture, transform, nullptr);
    }

    bool copyPictureThrough (const juce::Image& picture, const juce::AffineTransform& transform,
                             const juce::EdgeTable& mask) override
    {
        return copy (picture, transform, &mask);
    }

    bool drawScaled (const juce::Image& picture, const juce::AffineTransform& transform, ResampledRows& rows) override;

    juce::AffineTransform deviceTransform() const override { return stack->transform.getTransform(); }

    juce::EdgeTable maskOf (const juce::Path& path, juce::Rectangle<int> area) const override
    {
        // The device rectangle a clip to `area` takes, then the path's table over it.
        const auto& t = stack->transform;
        const juce::Rectangle<int> device = t.isOnlyTranslated ? t.translated (area) : t.transformed (area);
        return juce::EdgeTable (device, path, t.getTransform());
    }

private:
    bool copy (const juce::Image&, const juce::AffineTransform&, const juce::EdgeTable*);
};

bool AdaptedContext::drawScaled (const juce::Image& picture, const juce::AffineTransform& transform, ResampledRows& rows)
{
    auto& s = *stack;
    if (s.clip == nullptr || s.fillType.colour.isTransparent())
        return true; // the renderer draws nothing either
    if (picture.getFormat() != juce::Image::ARGB || s.image.getFormat() != juce::Image::ARGB
        || s.interpolationQuality == juce::Graphics::lowResamplingQuality || ! s.fillType.isColour())
        return false;

    // The renderer's own tests (renderImage): a shift alone is copied, not
    // resampled, and is left to it; so is anything that turns.
    const auto t = s.transform.getTransformWith (transform);
    constexpr float tolerance = 0.002f;
    if ((std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
         && std::abs (t.mat11 - 1.0f) < tolerance)
        || t.mat01 != 0.0f || t.mat10 != 0.0f || t.isSingularity())
        return false;

    juce::Path outline;
    outline.addRectangle (picture.getBounds());
    auto clipped = s.clip->clone()->clipToPath (outline, t);
    if (clipped == nullptr)
        return true;
    const auto* table = dynamic_cast<const EdgeTableClip*> (clipped.get());
    if (table == nullptr)
        return false;

    const juce::Image::BitmapData srcData (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destData (s.image, juce::Image::BitmapData::readWrite);
    if (srcData.pixelStride != 4 || destData.pixelStride != 4)
        return false;

    if (rows.store == nullptr)
        rows.store = std::make_unique<ResampledRows::Store>();
    auto& store = *rows.store;
    if (store.source != srcData.data || store.width != srcData.width || store.height != srcData.height
        || store.lineStride != srcData.lineStride || (int) store.keys.size() != destData.height)
    {
        store.source = srcData.data;
        store.width = srcData.width;
        store.height = srcData.height;
        store.lineStride = srcData.lineStride;
        store.keys.assign ((size_t) destData.height, ResampledRows::Store::none);
        store.rows.resize ((size_t) destData.height * (size_t) (srcData.width + 2) * 4);
        store.sums.resize ((size_t) srcData.width * 4);
    }

    ScaledImageFill fill (destData, srcData, t, s.fillType.colour.getAlpha(), store);
    table->edgeTable.iterate (fill);
    return true;
}

bool AdaptedContext::copy (const juce::Image& picture, const juce::AffineTransform& transform, const juce::EdgeTable* mask)
{
    auto& s = *stack;
    if (s.clip == nullptr)
        return true; // nothing of it shows
    const bool opaque = picture.getFormat() == juce::Image::RGB;
    if (! (opaque || picture.getFormat() == juce::Image::ARGB) || s.fillType.colour.getAlpha() != 0xff)
        return false;
    const auto* rects = dynamic_cast<const RectangleClip*> (s.clip.get());
    if (rects == nullptr)
        return false;

    // The renderer's own test for a plain copy, and its rounding.
    const auto t = s.transform.getTransformWith (transform);
    constexpr float tolerance = 0.002f;
    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
           && std::abs (t.mat11 - 1.0f) < tolerance))
        return false;
    int tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (! (s.interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
        return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight()).getIntersection (s.image.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (s.image, juce::Image::BitmapData::readWrite);
    const bool toArgb = dst.pixelFormat == juce::Image::ARGB && dst.pixelStride == 4;
    const bool toRgb = dst.pixelFormat == juce::Image::RGB && dst.pixelStride == 3;
    if (src.pixelStride != (opaque ? 3 : 4) || ! (toArgb || toRgb))
        return false;

    for (const auto& r : rects->clip)
    {
        const auto part = r.getIntersection (area);
        if (part.isEmpty())
            continue;
        if (mask != nullptr)
        {
            juce::EdgeTable within (*mask);
            within.clipToRectangle (part);
            if (opaque)
                toArgb ? fillThrough<juce::PixelARGB, juce::PixelRGB> (within, dst, src, tx, ty)
                       : fillThrough<juce::PixelRGB, juce::PixelRGB> (within, dst, src, tx, ty);
            else
                toArgb ? fillThrough<juce::PixelARGB, juce::PixelARGB> (within, dst, src, tx, ty)
                       : fillThrough<juce::PixelRGB, juce::PixelARGB> (within, dst, src, tx, ty);
            continue;
        }
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            auto* to = dst.getPixelPointer (part.getX(), y);
            const auto* from = src.getPixelPointer (part.getX() - tx, y - ty);
            if (! opaque)
                toArgb ? blendRow<juce::PixelARGB> (to, from, part.getWidth()) : blendRow<juce::PixelRGB> (to, from, part.getWidth());
            else if (toArgb)
                rgbRowToArgb (to, from, part.getWidth());
            else
                std::memcpy (to, from, (size_t) part.getWidth() * 3);
        }
    }
    return true;
}
} // namespace
#endif

std::unique_ptr<juce::LowLevelGraphicsContext> createWindowContext (const juce::Image& image, juce::Point<int> origin,
                                                                    const juce::RectangleList<int>& clip)
{
#if QZ_ADAPTED_RENDERER
    if (active)
        return std::make_unique<AdaptedContext> (image, origin, clip);
#endif
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image, origin, clip);
}

void fillCoverage (const juce::EdgeTable& coverage, const juce::Image::BitmapData& rgb, juce::PixelARGB colour)
{
    jassert (rgb.pixelFormat == juce::Image::RGB);
#if QZ_ADAPTED_RENDERER
    if (active)
    {
        juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelRGB, false> fill (rgb, colour);
        coverage.iterate (fill);
        return;
    }
#endif
    PlainSolidFill fill (rgb, colour);
    coverage.iterate (fill);
}
} // namespace ibui
