/*
 * Fills an axis-aligned square placed at fractional coordinates, weighting each pixel by the
 * product of its row's and its column's coverage so that edges between pixels come out soft.
 */
#include "render/SpanRaster.h"

#include <algorithm>
#include <cmath>

namespace ibui
{
namespace
{
inline int levelOf (float coverage) noexcept
{
    return (int) (coverage * 255.0f + 0.5f);
}
} // namespace

void fillSquare (Target target, float x, float y, float size, juce::PixelARGB colour) noexcept
{
    // Not a number, no size or far beyond any image: nothing to fill.
    if (! (size > 0.0f && size < 1.0e7f) || ! (std::abs (x) < 1.0e7f) || ! (std::abs (y) < 1.0e7f))
        return;
    // Floor and ceil take in partly covered edge pixels: x = 2.25 with size 1.5 gives columns 2
    // and 3, x1 = 4 being exclusive, before the clip narrows them.
    const int x0 = std::max (target.clip.getX(), (int) std::floor (x));
    const int x1 = std::min (target.clip.getRight(), (int) std::ceil (x + size));
    const int y0 = std::max (target.clip.getY(), (int) std::floor (y));
    const int y1 = std::min (target.clip.getBottom(), (int) std::ceil (y + size));
    for (int py = y0; py < y1; ++py)
    {
        const float cy = intervalCoverage (y, y + size, py);
        for (int px = x0; px < x1; ++px)
            if (const int level = levelOf (cy * intervalCoverage (x, x + size, px)); level > 0)
                blendPixel (target.bitmap, px, py, colour, std::min (level, 255));
    }
}
} // namespace ibui
