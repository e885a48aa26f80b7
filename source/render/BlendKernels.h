#pragma once

// The span rasteriser's blend kernels: four neighbouring pixels of a row in
// 16-bit lanes, blended with a colour or under a picture at the coverage
// the curve walk (CurveWalk.h) gives. Private to the rasteriser's files.

#include "render/SpanRaster.h"
#include "simd/PixelLanes.h"

#include <cstring>

namespace ibui::raster
{
// Four neighbouring pixels of a row, their channels in 16-bit lanes as
// they lie in memory: an RGB row's 12 bytes in lo and the first half of
// hi, an ARGB row's 16 in lo and hi. Fewer than four (whole false), or
// pixels spaced otherwise, go through a copy.
template <int bytes>
struct Quad
{
    lanes::u16x8 lo, hi;

    template <bool whole>
    static Quad load (const juce::uint8* p, int count, int stride) noexcept
    {
        if constexpr (whole)
            return at (p);
        juce::uint8 copy[16] = {};
        for (int k = 0; k < count; ++k)
            std::memcpy (copy + k * bytes, p + k * stride, (size_t) bytes);
        return at (copy);
    }

    template <bool whole>
    void store (juce::uint8* p, int count, int stride) const noexcept
    {
        if constexpr (whole)
            return put (p);
        juce::uint8 copy[16];
        put (copy);
        for (int k = 0; k < count; ++k)
            std::memcpy (p + k * stride, copy + k * bytes, (size_t) bytes);
    }

    // A value per pixel in lanes 0 ... 3, over each of its channels.
    static Quad spread (lanes::u16x8 perPixel) noexcept
    {
        Quad q;
        if constexpr (bytes == 3)
            lanes::spread3 (perPixel, q.lo, q.hi);
        else
            lanes::spread4 (perPixel, q.lo, q.hi);
        return q;
    }

    // The lanes of four pixels whose byte at offset i holds value (i).
    template <typename ByteValue>
    static Quad ofBytes (ByteValue value) noexcept
    {
        std::uint16_t v[16] = {};
        for (int i = 0; i < 4 * bytes; ++i)
            v[i] = (std::uint16_t) value (i % bytes);
        return { lanes::loadLanes (v), lanes::loadLanes (v + 8) };
    }

private:
    static Quad at (const juce::uint8* p) noexcept
    {
        if constexpr (bytes == 3)
            return { lanes::widen8 (p), lanes::widen4 (p + 8) };
        else
            return { lanes::widen8 (p), lanes::widen8 (p + 8) };
    }

    void put (juce::uint8* p) const noexcept
    {
        lanes::narrow8 (p, lo);
        if constexpr (bytes == 3)
            lanes::narrow4 (p + 8, hi);
        else
            lanes::narrow8 (p + 8, hi);
    }
};

// The byte offsets of a format's channels.
template <int bytes>
struct Channels
{
    static constexpr int r = bytes == 4 ? (int) juce::PixelARGB::indexR : (int) juce::PixelRGB::indexR;
    static constexpr int g = bytes == 4 ? (int) juce::PixelARGB::indexG : (int) juce::PixelRGB::indexG;
    static constexpr int b = bytes == 4 ? (int) juce::PixelARGB::indexB : (int) juce::PixelRGB::indexB;
    static constexpr int a = bytes == 4 ? (int) juce::PixelARGB::indexA : 3;
};
static_assert (juce::PixelARGB::indexA == 3, "the rasteriser keeps alpha in each pixel's last byte");

// Row after row of four columns from (x, firstRow): blend (pointer, whole,
// coverage) for each, whole when the four pixels lie side by side.
template <typename Blend, typename Coverage>
inline void eachRow (const juce::Image::BitmapData& bitmap, int bytes, int x, int count, int firstRow, int endRow,
                     Coverage& coverage, Blend&& blend) noexcept
{
    auto* p = bitmap.getPixelPointer (x, firstRow);
    const auto line = (size_t) bitmap.lineStride;
    if (count == 4 && bitmap.pixelStride == bytes)
    {
        for (int y = firstRow; y < endRow; ++y, p += line)
            blend (p, std::true_type(), coverage());
    }
    else
    {
        for (int y = firstRow; y < endRow; ++y, p += line)
            blend (p, std::false_type(), coverage());
    }
}

// A premultiplied colour at each pixel's coverage level, blended as JUCE
// blends a solid colour at a level: the colour scaled by level + 1 in
// 1/256 steps, then over the pixel by its alpha, each channel clamped.
template <int bytes>
struct BlendInto
{
    juce::Image::BitmapData& bitmap;
    Quad<bytes> colour;
    int colourAlpha;

    BlendInto (juce::Image::BitmapData& b, juce::PixelARGB pixel) noexcept
        : bitmap (b),
          colour (Quad<bytes>::ofBytes ([&] (int i) -> int {
              using C = Channels<bytes>;
              return i == C::r ? pixel.getRed() : i == C::g ? pixel.getGreen()
                                              : i == C::b   ? pixel.getBlue()
                                                            : pixel.getAlpha();
          })),
          colourAlpha (pixel.getAlpha())
    {
    }

    template <typename Coverage>
    void operator() (int x, int count, int firstRow, int endRow, bool, Coverage&& coverage) const noexcept
    {
        using namespace ib::simd;
        using namespace lanes;
        // Held here, not read through the bitmap's pixels' aliases on every row.
        const int stride = bitmap.pixelStride;
        const auto ink = colour;
        const auto inkAlpha = splat16 (colourAlpha), full = splat16 (256), one = splat16 (1);
        const auto levels = splat (255.0f), half = splat (0.5f);
        eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c) {
            // The level rounded from the coverage; at 0 the blend leaves the pixel as it is.
            const auto level = truncatedTo16 (ib::simd::minOf (positive (c * levels + half), levels));
            const auto scale = level + one;
            const auto s = Quad<bytes>::spread (scale);
            const Quad<bytes> src { shiftRight<8> (s.lo * ink.lo), shiftRight<8> (s.hi * ink.hi) };
            Quad<bytes> clear;
            if constexpr (bytes == 3)
                clear = { full - shiftRight<8> (s.lo * inkAlpha), full - shiftRight<8> (s.hi * inkAlpha) };
            else
                clear = { full - lastOfFours (src.lo), full - lastOfFours (src.hi) };

            // Each channel clamped to 255 as it is narrowed back to a byte.
            auto dst = Quad<bytes>::template load<whole> (p, count, stride);
            dst.lo = src.lo + shiftRight<8> (dst.lo * clear.lo);
            dst.hi = src.hi + shiftRight<8> (dst.hi * clear.hi);
            dst.template store<whole> (p, count, stride);
        });
    }
};

// The line under a picture: each pixel moves towards what the picture over
// a pixel of the line's colour shows, the picture's own premultiplied colour
// plus the line through its transparency, by the line's alpha times the
// coverage in 1/256 steps. Where the picture is opaque the line is hidden;
// where it is clear it has no colour of its own. The picture's colour
// channels lie as the target's (bytes) or as ARGB's (pictureBytes 4).
template <int bytes, int pictureBytes>
struct BlendUnder
{
    juce::Image::BitmapData& bitmap;
    const juce::Image::BitmapData& picture;
    const juce::Image::BitmapData& alphas;
    Quad<bytes> colour;
    float alpha;

    template <typename Coverage>
    void operator() (int x, int count, int firstRow, int endRow, bool allClear, Coverage&& coverage) const noexcept
    {
        using namespace ib::simd;
        using namespace lanes;
        // Held here, not read through the bitmap's pixels' aliases on every row.
        const int stride = bitmap.pixelStride;
        const auto ink = colour;
        const auto inkAlpha = splat (alpha), most = splat (256.0f);
        const auto zero = splat16 (0), full = splat16 (256), opaque = splat16 (255);
        // (p (256 - a) + seen a) / 256 is p + (seen - p) a / 256 rounded
        // down, in lanes that cannot go negative or past 16 bits.
        const auto blend = [&] (juce::uint8* p, auto whole, Quad<bytes> old, const Quad<bytes>& seen, u16x8 amount) {
            const auto step = Quad<bytes>::spread (amount);
            Quad<bytes> now { shiftRight<8> (old.lo * (full - step.lo) + seen.lo * step.lo),
                              shiftRight<8> (old.hi * (full - step.hi) + seen.hi * step.hi) };
            if constexpr (bytes == 4)
            {
                // The target's own alpha stays.
                const auto kept = Quad<4>::ofBytes ([] (int i) { return i == Channels<4>::a ? 0xffff : 0; });
                now = { select (kept.lo, old.lo, now.lo), select (kept.hi, old.hi, now.hi) };
            }
            now.template store<decltype (whole)::value> (p, count, stride);
        };
        if (allClear)
        {
            // The picture is clear under all of it: the line's own colour, unread.
            eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c) {
                const auto amount = truncatedTo16 (ib::simd::minOf (positive (inkAlpha * c), most));
                blend (p, whole, Quad<bytes>::template load<decltype (whole)::value> (p, count, stride), ink, amount);
            });
            return;
        }

        const auto* a = alphas.getPixelPointer (x, firstRow);
        const auto alphaLine = (size_t) alphas.lineStride;
        const int alphaStride = alphas.pixelStride;
        const auto* top = picture.getPixelPointer (x, firstRow);
        const auto pictureLine = (size_t) picture.lineStride;
        const int pictureStride = picture.pixelStride;
        const bool pictureSideBySide = pictureStride == pictureBytes;

        eachRow (bitmap, bytes, x, count, firstRow, endRow, coverage, [&] (juce::uint8* p, auto whole, f32x4 c) {
            auto amount = truncatedTo16 (ib::simd::minOf (positive (inkAlpha * c), most));
            const auto* over = a;
            const auto* own = top;
            a += alphaLine;
            top += pictureLine;

            // The picture's alpha over the four pixels; columns beyond count as opaque.
            juce::uint8 overAlpha[4] = { 255, 255, 255, 255 };
            if (whole && alphaStride == 1)
                std::memcpy (overAlpha, over, 4);
            else
                for (int k = 0; k < count; ++k)
                    overAlpha[k] = over[k * alphaStride];
            std::uint32_t word;
            std::memcpy (&word, overAlpha, 4);
            if (word == 0xffffffffu)
                return; // all hidden

            const auto old = Quad<bytes>::template load<whole> (p, count, stride);
            Quad<bytes> seen = ink;
            if (word != 0)
            {
                const auto alphas4 = widen4 (overAlpha);
                amount = select (equal (alphas4, opaque), zero, amount);
                const auto clear = Quad<bytes>::spread (full - alphas4);
                const auto picked = topAt (own, count, whole && pictureSideBySide);
                // A clear pixel (clear 256) has no colour of its own.
                seen = { select (equal (clear.lo, full), zero, picked.lo) + shiftRight<8> (clear.lo * ink.lo),
                         select (equal (clear.hi, full), zero, picked.hi) + shiftRight<8> (clear.hi * ink.hi) };
            }
            blend (p, whole, old, seen, amount);
        });
    }

    // The picture's colour channels over the four pixels, laid out as the
    // target's; whole when they are four side by side.
    Quad<bytes> topAt (const juce::uint8* p, int count, bool whole) const noexcept
    {
        const int stride = picture.pixelStride;
        if constexpr (bytes == pictureBytes)
        {
            if (whole)
                return Quad<bytes>::template load<true> (p, 4, bytes);
            return Quad<bytes>::template load<false> (p, count, stride);
        }
        else
        {
            using T = Channels<bytes>;
            using P = Channels<pictureBytes>;
            juce::uint8 copy[16] = {};
            for (int k = 0; k < count; ++k)
            {
                const auto* from = p + k * stride;
                copy[k * bytes + T::r] = from[P::r];
                copy[k * bytes + T::g] = from[P::g];
                copy[k * bytes + T::b] = from[P::b];
            }
            return Quad<bytes>::template load<true> (copy, 4, bytes);
        }
    }
};
} // namespace ibui::raster
