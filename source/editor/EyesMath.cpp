/*
 * Arithmetic and pixel work behind the animated eyes and their wave field. A width level becomes
 * an EyesShape, which then steers the wave heights, the places of the two eye halves and whether
 * the open layer shows. The artwork takes another path: a scan for inked columns gives runs, runs
 * become bands in destination units, and bands become a clip outline. Nothing is kept between
 * calls; larger results go into storage the caller owns.
 */
#include "editor/EyesMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ibdisp
{
namespace
{
// Clamps that send a NaN to the low end, so a bad width never draws garbage.
float clampOrLow (float v, float lo, float hi) noexcept
{
    // Written as a negated test because every comparison with NaN is false: v < lo would let it
    // through.
    if (! (v > lo))
        return lo;
    return v < hi ? v : hi;
}

constexpr double centreX = 816.0;
} // namespace

EyesShape eyesShape (float widthLevel) noexcept
{
    // The first unit of widthLevel opens the eyes (lo), the next two push them apart (hi). At 1.5,
    // lo is 1 and hi 0.5, so d is 171, xL 645, xR 987 and amp 67.
    EyesShape s;
    s.lo = clampOrLow (widthLevel, 0.0f, 1.0f);
    s.hi = clampOrLow (widthLevel - 1.0f, 0.0f, 2.0f);
    s.d = 143.5f + 55.0f * s.hi;
    s.xL = 816.0f - s.d;
    s.xR = 816.0f + s.d;
    s.spread = 0.4f + s.hi;
    s.amp = 18.0f + 34.0f * s.lo + 30.0f * s.hi;
    return s;
}

double eyesBell (double x, const EyesShape& s) noexcept
{
    // Each term peaks at 1 over its own eye, but the sum can pass 1: at xL of the default shape
    // the other bell still adds about 0.34. A shape from eyesShape has a spread of at least 0.4,
    // so the division holds.
    const double a = (x - (double) s.xL) / 1632.0;
    const double b = (x - (double) s.xR) / 1632.0;
    return std::exp (-14.0 * a * a / (double) s.spread) + std::exp (-14.0 * b * b / (double) s.spread);
}

namespace
{
struct LineRest
{
    double t, y0;
};

LineRest lineRest (int line) noexcept
{
    const double t = (double) line / 33.0 - 0.5;
    return { t, 230.0 + 460.0 * 0.9 * t };
}
} // namespace

double waveY (int line, double x, double clock, double redLevel, const EyesShape& s) noexcept
{
    const auto rest = lineRest (line);
    const double i = (double) line;
    const double s1 = std::sin (2.2 * clock + 0.012 * x + 0.35 * i);
    const double s2 = std::sin (-0.7 * clock + 0.0041 * x);
    const double s3 = std::sin (-3.0 * clock + 0.031 * x + i);
    const double wave = (s1 * s2 + 0.4 * s3) * eyesBell (x, s);
    // At red level 0 this is 1 everywhere; at 1 it goes from 1 far left to -1 far right. There it
    // cancels the sign change of the tanh in v, so both sides swing the same way.
    const double flip = 1.0 - 2.0 * redLevel * (0.5 + 0.5 * std::tanh ((x - centreX) / 120.0));
    const double v = (double) s.amp * wave * flip * std::tanh ((centreX - x) / 120.0);
    return rest.y0 + 0.6 * (rest.t < 0.0 ? v : -v) + 8.0 * wave;
}

void waveField (double clock, double redLevel, const EyesShape& s, float* ys) noexcept
{
    // Per x: the bells, the line-independent sine, the two tanh terms (folded
    // into one factor) and the sine/cosine of the x parts of s1 and s3.
    double bell[wavePoints], s2[wavePoints], shape[wavePoints];
    double sinA[wavePoints], cosA[wavePoints], sinB[wavePoints], cosB[wavePoints];

    for (int k = 0; k < wavePoints; ++k)
    {
        const double x = 8.0 * k;
        bell[k] = eyesBell (x, s);
        s2[k] = std::sin (-0.7 * clock + 0.0041 * x);
        const double th = std::tanh ((x - centreX) / 120.0);
        // tanh is odd: tanh((816 - x) / 120) = -th.
        const double flip = 1.0 - 2.0 * redLevel * (0.5 + 0.5 * th);
        shape[k] = (double) s.amp * flip * -th;
        const double a = 2.2 * clock + 0.012 * x;
        const double b = -3.0 * clock + 0.031 * x;
        sinA[k] = std::sin (a);
        cosA[k] = std::cos (a);
        sinB[k] = std::sin (b);
        cosB[k] = std::cos (b);
    }

    for (int line = 0; line < waveLines; ++line)
    {
        const auto rest = lineRest (line);
        const double sign = rest.t < 0.0 ? 0.6 : -0.6;
        const double p1 = 0.35 * line, p3 = (double) line;
        const double sp1 = std::sin (p1), cp1 = std::cos (p1);
        const double sp3 = std::sin (p3), cp3 = std::cos (p3);
        float* row = ys + line * wavePoints;

        for (int k = 0; k < wavePoints; ++k)
        {
            const double s1 = sinA[k] * cp1 + cosA[k] * sp1;
            const double s3 = sinB[k] * cp3 + cosB[k] * sp3;
            const double wave = (s1 * s2[k] + 0.4 * s3) * bell[k];
            row[k] = (float) (rest.y0 + sign * shape[k] * wave + 8.0 * wave);
        }
    }
}

juce::Colour waveColour (int line, float redLevel) noexcept
{
    const float t = (float) line / 33.0f - 0.5f;
    // e is 0.05 on the outermost lines and about 0.97 on the middle two, so alpha goes from about
    // 0.12 to 0.5.
    const float e = 1.0f - 1.9f * std::abs (t);
    const float r = redLevel;
    return juce::Colour::fromFloatRGBA ((90.0f + 165.0f * r) / 255.0f,
                                        (180.0f * (1.0f - r) + 50.0f * r) / 255.0f,
                                        (255.0f * (1.0f - r) + 50.0f * r) / 255.0f,
                                        0.12f + 0.4f * e * e);
}

// With hi at 0 the left half spans 160 to 816 and the right half starts at 816, so they meet. With
// hi at 1 they start at 105 and 871, leaving a gap of 110.
juce::Rectangle<int> leftEyeDest (const EyesShape& s) noexcept
{
    return { (int) std::lround (s.xL + 143.5f - 656.0f), 4, 656, 471 };
}

juce::Rectangle<int> rightEyeDest (const EyesShape& s) noexcept
{
    return { (int) std::lround (s.xR - 143.5f), 4, 656, 471 };
}

std::vector<InkRun> eyeInkRuns (const juce::Image& image, int srcX)
{
    std::vector<InkRun> runs;
    if (! image.isValid() || srcX < 0 || srcX >= image.getWidth())
        return runs;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int srcW = std::min (320, data.width - srcX);
    const int srcH = std::min (230, data.height);
    const int alphaIndex = data.pixelFormat == juce::Image::SingleChannel ? 0 : (int) juce::PixelARGB::indexA;

    for (int top = 0; top < srcH; top += inkBandRows)
    {
        // An inverted range stands for no ink yet; a band still inverted at the end yields no run.
        int first = srcW, last = -1;
        for (int y = top; y < std::min (srcH, top + inkBandRows); ++y)
        {
            const auto* alpha = data.getPixelPointer (srcX, y) + alphaIndex;
            int x = 0;
            // Only columns outside the range found so far are searched: with first at 40, columns
            // 0 to 39 are enough. An empty row stops at the old limits and changes nothing.
            while (x < first && alpha[x * data.pixelStride] == 0)
                ++x;
            first = std::min (first, x);
            int r = srcW - 1;
            while (r > last && alpha[r * data.pixelStride] == 0)
                --r;
            last = std::max (last, r);
        }
        if (last >= first)
            runs.push_back ({ top, first, last });
    }
    return runs;
}

juce::RectangleList<int> eyeInkBands (const std::vector<InkRun>& runs, juce::Rectangle<int> dest)
{
    constexpr int margin = 4;
    juce::RectangleList<int> bands;
    const float sx = (float) dest.getWidth() / 320.0f;
    const float sy = (float) dest.getHeight() / 230.0f;
    for (const auto& run : runs)
    {
        // For a dest 656 wide at x 160, a run over columns 10 to 19 grows to start at 6 and be 18
        // wide; at 2.05 per column that is 172.3 to 209.2, widened to 172 to 210.
        const float left = (float) (run.first - margin), top0 = (float) (run.top - margin);
        const float width = (float) (run.last - run.first + 1 + 2 * margin), height = (float) (inkBandRows + 2 * margin);
        bands.add (juce::Rectangle<float> ((float) dest.getX() + left * sx, (float) dest.getY() + top0 * sy,
                                           width * sx, height * sy)
                       .getSmallestIntegerContainer());
    }
    return bands;
}

juce::RectangleList<int> eyeInkBands (const juce::Image& image, int srcX, juce::Rectangle<int> dest)
{
    return eyeInkBands (eyeInkRuns (image, srcX), dest);
}

// Neighbouring bands overlap by their margins, but RectangleList::add keeps its rectangles
// disjoint, so the path has no doubled areas.
void eyeInkOutline (const juce::Image& image, int srcX, juce::Rectangle<int> dest, juce::Path& out)
{
    out.clear();
    for (const auto& band : eyeInkBands (image, srcX, dest))
        out.addRectangle (band);
}

bool flattenEyeLayers (const juce::Image& base, const juce::Image& open, float openOpacity, juce::Image& scratch)
{
    if (! base.isValid() || ! open.isValid() || base.getBounds() != open.getBounds())
        return false;

    // The new image may stay uncleared, since both branches below overwrite every pixel.
    if (! scratch.isValid() || scratch.getFormat() != juce::Image::ARGB || scratch.getBounds() != base.getBounds())
        scratch = juce::Image (juce::Image::ARGB, base.getWidth(), base.getHeight(), false);

    if (base.getFormat() == juce::Image::ARGB)
    {
        // Copied row by row because the line strides may differ. The block ends both BitmapData
        // before a Graphics is opened on scratch.
        const juce::Image::BitmapData src (base, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dst (scratch, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < src.height; ++y)
            std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), (size_t) (src.width * src.pixelStride));
    }
    else
    {
        // Drawing blends, so the pixels of an earlier call have to go first.
        scratch.clear (scratch.getBounds());
        juce::Graphics g (scratch);
        g.drawImageAt (base, 0, 0);
    }

    juce::Graphics g (scratch);
    g.setOpacity (openOpacity);
    g.drawImageAt (open, 0, 0);
    return true;
}

juce::Rectangle<float> glowSquare() noexcept
{
    return { 816.0f - glowRadius, 0.0f, 2.0f * glowRadius, eyesCanvasH };
}

juce::Rectangle<float> glowDisc() noexcept
{
    constexpr float reach = glowRadius + 4.0f;
    return { 816.0f - reach, 230.0f - reach, 2.0f * reach, 2.0f * reach };
}

bool eyesRed (float redLevel) noexcept { return redLevel > 0.5f; }

bool openLayerShown (const EyesShape& s) noexcept { return s.lo > 0.001f; }

bool bannerShown (bool alert, int tick) noexcept { return alert && tick <= 17; }

juce::Rectangle<float> bannerRect (float w, float h) noexcept
{
    // A panel lower than 30 is filled whole, so the top never goes negative.
    const float bh = std::min (h, 30.0f);
    return { 0.0f, h - bh, w, bh };
}

juce::String bannerText()
{
    return juce::String::fromUTF8 ("\xe2\x9a\xa0  P H A S E   A L E R T");
}
} // namespace ibdisp
