/*
 * Picks the blend object that fits the pixel formats at hand and passes it to walk, which takes it
 * along the curve's columns. Formats are tested once per stroke and become template arguments, so
 * byte counts are constants in the blend code. A stroke under a cover turns into a plain stroke
 * when the cover cannot be used.
 */
#include "render/SpanRaster.h"

#include "render/BlendKernels.h"
#include "render/CurveWalk.h"

namespace ibui
{
namespace
{
using namespace raster;

template <int bytes>
void strokeInto (Target target, const Curve& curve, Pen pen, juce::PixelARGB pixel) noexcept
{
    walk (target, curve, pen, BlendInto<bytes> (target.bitmap, pixel));
}

template <int bytes, int pictureBytes>
void strokeUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept
{
    using C = Channels<bytes>;
    // Lane i holds the colour's value for byte i of a pixel, and 0 where that byte is not red,
    // green or blue. The values are not premultiplied; alpha enters apart, so an alpha of 0.5
    // gives a factor of 128.
    const auto lanesOfColour = Quad<bytes>::ofBytes ([&] (int i) -> int {
        return i == C::r ? colour.getRed() : i == C::g ? colour.getGreen()
                                         : i == C::b   ? colour.getBlue()
                                                       : 0;
    });
    // The line's alpha in 1/256 steps per unit of coverage.
    const BlendUnder<bytes, pictureBytes> blend { target.bitmap, cover.picture, cover.alpha, lanesOfColour,
                                                  256.0f * colour.getFloatAlpha() };
    walk (target, curve, pen, blend, &cover);
}
} // namespace

void blendPixel (juce::Image::BitmapData& bitmap, int x, int y, juce::PixelARGB colour, int level) noexcept
{
    if (level < 255)
        colour.multiplyAlpha (level);
    auto* p = bitmap.getPixelPointer (x, y);
    if (bitmap.pixelFormat == juce::Image::ARGB)
        reinterpret_cast<juce::PixelARGB*> (p)->blend (colour);
    else if (bitmap.pixelFormat == juce::Image::RGB)
        reinterpret_cast<juce::PixelRGB*> (p)->blend (colour);
}

void strokeCurve (Target target, const Curve& curve, Pen pen, juce::Colour colour) noexcept
{
    const auto pixel = colour.getPixelARGB();
    // A bitmap in any other format is left untouched.
    if (target.bitmap.pixelFormat == juce::Image::RGB)
        strokeInto<3> (target, curve, pen, pixel);
    else if (target.bitmap.pixelFormat == juce::Image::ARGB)
        strokeInto<4> (target, curve, pen, pixel);
}

void strokeCurveUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept
{
    const auto& bitmap = target.bitmap;
    const auto& over = cover.picture;
    const bool rgb = bitmap.pixelFormat == juce::Image::RGB, argb = bitmap.pixelFormat == juce::Image::ARGB;
    const bool overRgb = over.pixelFormat == juce::Image::RGB, overArgb = over.pixelFormat == juce::Image::ARGB;
    // An unusable cover means the line is drawn as if nothing lay over it.
    if (! (overRgb || overArgb) || cover.alpha.pixelFormat != juce::Image::SingleChannel
        || cover.alpha.width != over.width || cover.alpha.height != over.height || ! (rgb || argb))
        return strokeCurve (target, curve, pen, colour);

    // Picture, alpha plane and per-column rows all end at the picture's size, so the stroke must
    // too. target is a copy, so the caller's clip stays as it was.
    target.clip = target.clip.getIntersection ({ 0, 0, over.width, over.height });
    if (rgb)
        overRgb ? strokeUnder<3, 3> (target, curve, pen, colour, cover) : strokeUnder<3, 4> (target, curve, pen, colour, cover);
    else
        overRgb ? strokeUnder<4, 3> (target, curve, pen, colour, cover) : strokeUnder<4, 4> (target, curve, pen, colour, cover);
}
} // namespace ibui
