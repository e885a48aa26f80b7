/*
 * Shrinks an image by repeated halving for as long as both sides are at least twice the
 * destination's. The number of steps is worked out from the sizes alone, then each pass averages
 * the rounded result of the pass before it. The source's own pixels are only read.
 */
#include "render/ImageReduce.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ibdisp
{
namespace
{
// Four packed pixels averaged byte by byte with rounding, two channels per
// 32-bit lane: every channel sum (at most 4 x 255) stays within its 16 bits.
inline std::uint32_t mean4 (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) noexcept
{
    constexpr std::uint32_t mask = 0x00ff00ffu;
    // The added 2 per lane rounds the division by 4: channel values 1, 1, 2, 2 sum to 6, and (6 +
    // 2) >> 2 gives 2, not 1.
    const std::uint32_t lo = (a & mask) + (b & mask) + (c & mask) + (d & mask) + 0x00020002u;
    const std::uint32_t hi = ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask) + 0x00020002u;
    // The shift drops the upper lane's two lowest bits into the top of the lower lane; the mask
    // clears them.
    return ((lo >> 2) & mask) | (((hi >> 2) & mask) << 8);
}

inline std::uint32_t load (const juce::uint8* p) noexcept
{
    std::uint32_t v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
} // namespace

juce::Image halveImage (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const juce::Image src = source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
    const int w = src.getWidth(), h = src.getHeight();
    const int outW = (w + 1) / 2, outH = (h + 1) / 2;

    // Left uncleared because the loop writes every pixel.
    juce::Image out (juce::Image::ARGB, outW, outH, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);

    // Premultiplied pixels average channel by channel, so the byte order of
    // the pixel format does not matter. An odd edge repeats its last pixel.
    for (int y = 0; y < outH; ++y)
    {
        const juce::uint8* r0 = in.getLinePointer (2 * y);
        const juce::uint8* r1 = in.getLinePointer (std::min (2 * y + 1, h - 1));
        juce::uint8* dst = to.getLinePointer (y);

        for (int x = 0; x < outW; ++x)
        {
            const int x0 = 2 * x * in.pixelStride;
            const int x1 = std::min (2 * x + 1, w - 1) * in.pixelStride;
            const std::uint32_t v = mean4 (load (r0 + x0), load (r0 + x1), load (r1 + x0), load (r1 + x1));
            std::memcpy (dst + x * to.pixelStride, &v, sizeof v);
        }
    }
    return out;
}

int halvingSteps (int width, int height, float destWidth, float destHeight) noexcept
{
    // A zero destination would otherwise keep halving until a side reached one pixel.
    if (! (destWidth > 0.0f && destHeight > 0.0f) || ! std::isfinite (destWidth) || ! std::isfinite (destHeight))
        return 0;

    int steps = 0;
    // The tighter axis decides: 1000 x 300 for 100 x 100 becomes 500 x 150 and stops there, as 150
    // is below 200.
    while ((float) width >= 2.0f * destWidth && (float) height >= 2.0f * destHeight && width > 1 && height > 1)
    {
        // Rounds up as halveImage does, so the count follows the sizes the passes really produce.
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ++steps;
    }
    return steps;
}

juce::Image reducedFor (const juce::Image& source, float destWidth, float destHeight)
{
    if (! source.isValid())
        return source;

    juce::Image result = source;
    for (int n = halvingSteps (source.getWidth(), source.getHeight(), destWidth, destHeight); n > 0; --n)
        result = halveImage (result);
    return result;
}
} // namespace ibdisp
