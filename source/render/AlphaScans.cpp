#include "render/SpanRaster.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ibui
{
namespace
{
// For each column, its longest run of rows whose alpha is value.
void longestRuns (const juce::Image::BitmapData& alpha, juce::uint8 value, int* top, int* end) noexcept
{
    // Row by row, as the plane lies in memory, with each column's current
    // run start (or -1) alongside, and whether a run is open as a byte: eight
    // columns that all stay as they were (opaque in open runs, or not opaque
    // and none open) are passed over at once.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t pattern = ones * value;
    const int w = alpha.width;
    for (int x = 0; x < w; ++x)
    {
        top[x] = 0;
        end[x] = 0;
    }
    std::vector<int> runTop ((size_t) w, -1);
    std::vector<juce::uint8> open ((size_t) w + 8, 0);
    const auto close = [&] (int x, int y) {
        if (runTop[(size_t) x] >= 0 && y - runTop[(size_t) x] > end[x] - top[x])
        {
            top[x] = runTop[(size_t) x];
            end[x] = y;
        }
        runTop[(size_t) x] = -1;
        open[(size_t) x] = 0;
    };
    const auto step = [&] (const juce::uint8* p, int x, int y) {
        if (p[x * alpha.pixelStride] == value)
        {
            if (runTop[(size_t) x] < 0)
            {
                runTop[(size_t) x] = y;
                open[(size_t) x] = 255;
            }
        }
        else
        {
            close (x, y);
        }
    };
    for (int y = 0; y < alpha.height; ++y)
    {
        const juce::uint8* p = alpha.getLinePointer (y);
        int x = 0;
        if (alpha.pixelStride == 1)
        {
            for (; x + 8 <= w; x += 8)
            {
                std::uint64_t values, opened;
                std::memcpy (&values, p + x, 8);
                std::memcpy (&opened, open.data() + x, 8);
                // Each byte 0xff where the pixel's alpha is value, else 0.
                const std::uint64_t other = values ^ pattern;
                const std::uint64_t differs = (other | ((other & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full)) & 0x8080808080808080ull;
                const std::uint64_t same = ((differs >> 7) ^ ones) * 0xff;
                if (same == opened)
                    continue;
                for (int k = x; k < x + 8; ++k)
                    step (p, k, y);
            }
        }
        for (; x < w; ++x)
            step (p, x, y);
    }
    for (int x = 0; x < w; ++x)
        close (x, alpha.height);
}
} // namespace

void opaqueRuns (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept
{
    longestRuns (alpha, 255, top, end);
}

void inkRows (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept
{
    // Row by row, eight clear columns at once passed over.
    const int w = alpha.width;
    for (int x = 0; x < w; ++x)
    {
        top[x] = -1;
        end[x] = 0;
    }
    const auto mark = [&] (int x, int y) {
        if (top[x] < 0)
            top[x] = y;
        end[x] = y + 1;
    };
    for (int y = 0; y < alpha.height; ++y)
    {
        const juce::uint8* p = alpha.getLinePointer (y);
        int x = 0;
        if (alpha.pixelStride == 1)
        {
            for (; x + 8 <= w; x += 8)
            {
                std::uint64_t values;
                std::memcpy (&values, p + x, 8);
                if (values != 0)
                    for (int k = x; k < x + 8; ++k)
                        if (p[k] != 0)
                            mark (k, y);
            }
        }
        for (; x < w; ++x)
            if (p[x * alpha.pixelStride] != 0)
                mark (x, y);
    }
    for (int x = 0; x < w; ++x)
        if (top[x] < 0)
            top[x] = 0;
}
} // namespace ibui
