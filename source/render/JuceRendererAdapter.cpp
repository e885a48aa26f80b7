#include "render/JuceRendererAdapter.h"

#include "simd/PixelLanes.h"

#include <cstdint>
#include <cstring>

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
