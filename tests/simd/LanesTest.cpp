// Every lane operation over a table of edge values, written as text, one
// line per operation and operands. The same file is compiled once for the
// vector backend and once with QZ_SIMD_FORCE_PLAIN (tests/simd/CMakeLists.txt);
// the two outputs must be identical, so each operation gives the same bits
// on both. The lines are the bits, with two exceptions: a NaN from
// arithmetic is written "nan" (its payload is the hardware's), and masks,
// whose bits differ between backends, are seen through what reads them
// (bits, anyLane, allLanes, select).

#include "simd/PixelLanes.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace ib::simd;

std::FILE* out = nullptr;

const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();
const double nanD = std::numeric_limits<double>::quiet_NaN();
const double infD = std::numeric_limits<double>::infinity();

// ±0, NaN of both signs, ±inf, the denormals at both ends, the normal
// limits, halves either side of zero (truncation), the 16-bit limits.
const std::vector<float> floats = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, -2.5f, 255.75f, 32767.0f, 32768.0f, -32769.0f,
                                    1.0e-45f, -1.0e-45f, 1.1754942e-38f, FLT_MIN, FLT_MAX, -FLT_MAX, infF, -infF, nanF,
                                    -nanF, 3.14159f, 1.0e10f, 2147483520.0f };
// Some entries matter to narrow(): 1.0e300 is too large for a float, 1.0e-40 falls in the float
// denormal range, and 3.4028235677973366e38 lies exactly halfway between FLT_MAX and 2^128, where
// rounding to nearest even gives infinity.
const std::vector<double> doubles = { 0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3.0, -2.5, 4.9e-324, -2.2250738585072009e-308,
                                      DBL_MIN, DBL_MAX, -DBL_MAX, 1.0e300, 1.0e-40, 3.4028235677973366e38, infD, -infD, nanD,
                                      -nanD, 2.0 };
const std::vector<std::uint16_t> shorts = { 0, 1, 2, 127, 128, 255, 256, 257, 1234, 0x7ffe, 0x7fff, 0x8000, 0x8001, 0xfeff,
                                            0xff00, 0xfffe, 0xffff };

// Wraps past the end, so a window that starts at the last entry goes on with the first ones, and
// each table value reaches each lane as i runs over the table.
template <typename T> T at (const std::vector<T>& table, size_t k) { return table[k % table.size()]; }

f32x4 floatsFrom (size_t i) { return set (at (floats, i), at (floats, i + 1), at (floats, i + 2), at (floats, i + 3)); }
f64x2 doublesFrom (size_t i) { return set (at (doubles, i), at (doubles, i + 1)); }
u16x8 shortsFrom (size_t i)
{
    // Steps of 3 through 17 entries don't repeat within eight lanes, so small and large values
    // meet in one vector: i = 0 takes entries 0, 3, 6, 9, 12, 15, 1 and 4.
    std::uint16_t lanes[8];
    for (size_t k = 0; k < 8; ++k)
        lanes[k] = at (shorts, i + k * 3);
    return loadLanes (lanes);
}

// i and j are table positions rather than values (fromInts passes its base instead), and j is 0
// for an operation with one operand.
void line (const char* op, size_t i, size_t j, const std::string& value)
{
    std::fprintf (out, "%s %zu %zu: %s\n", op, i, j, value.c_str());
}

std::string hex (std::uint64_t x, int digits)
{
    char s[20];
    std::snprintf (s, sizeof (s), "%0*" PRIx64, digits, x);
    return s;
}

// Lanes as stored; arithmetic: NaN as "nan", otherwise the bits.
template <typename Real, typename Bits, size_t n> std::string text (const Real (&lanes)[n], bool arithmetic)
{
    std::string s;
    for (Real x : lanes)
    {
        Bits bits;
        // Copying the bits keeps apart what a float comparison would merge, such as 0 and -0:
        // 00000000 and 80000000.
        std::memcpy (&bits, &x, sizeof (bits));
        s += (arithmetic && std::isnan (x) ? std::string ("nan") : hex (bits, 2 * (int) sizeof (bits))) + " ";
    }
    return s;
}

std::string text (f32x4 x, bool arithmetic)
{
    alignas (16) float lanes[4];
    store (lanes, x);
    return text<float, std::uint32_t> (lanes, arithmetic);
}

std::string text (f64x2 x, bool arithmetic)
{
    alignas (16) double lanes[2];
    store (lanes, x);
    return text<double, std::uint64_t> (lanes, arithmetic);
}

std::string text (float f, bool arithmetic) { return text (splat (f), arithmetic); }

// Lanes through the byte narrowing of their two halves, which is exact.
std::string text (u16x8 x)
{
    std::uint8_t low[8], high[8];
    // Both halves are at most 0xff before narrowing, so it makes no difference here how narrow8
    // treats larger lanes. 0xfeff goes out as ff and fe and is put together again as feff.
    narrow8 (low, x & splat16 (0xff));
    narrow8 (high, shiftRight<8> (x));
    std::string s;
    for (int k = 0; k < 8; ++k)
        s += hex ((std::uint64_t) (high[k] << 8 | low[k]), 4) + " ";
    return s;
}

std::string text (mask4 m) { return hex ((std::uint64_t) bits (m), 1); }

// A mask of doubles through what reads it.
std::string text (f64x2 m, f64x2 x, f64x2 y)
{
    // x and y must differ in both lanes, otherwise select can't show which side the mask took. A
    // mixed mask starts "any part", an empty one "none part" and a full one "any all".
    return std::string (anyLane (m) ? "any " : "none ") + (allLanes (m) ? "all " : "part ") + text (select (m, x, y), false);
}

// Within the domain the float-to-integer operations state: magnitudes below 2^31.
bool integral (f32x4 x)
{
    alignas (16) float lanes[4];
    store (lanes, x);
    // The test is negated so that a NaN, which fails the comparison, is refused along with the
    // infinities; 2^31 and -2^31 themselves are refused too.
    for (float f : lanes)
        if (! (std::abs (f) < 2147483648.0f))
            return false;
    return true;
}

void floatLanes()
{
    const size_t n = floats.size();
    for (size_t i = 0; i < n; ++i)
    {
        // The last argument of text follows the operation: false where lanes are moved, chosen or
        // masked, so a NaN's bits are compared as well, and true where arithmetic or a conversion
        // may produce a new NaN.
        const f32x4 a = floatsFrom (i);
        alignas (16) float lanes[4];
        store (lanes, a);
        line ("load", i, 0, text (load (lanes), false));
        line ("splat", i, 0, text (splat (at (floats, i)), false));
        // When the array starts on a 16-byte boundary its second float doesn't, and that is the
        // address storeUnaligned gets. The result is read back float by float, without a vector
        // load.
        float unaligned[5];
        storeUnaligned (unaligned + 1, a);
        line ("storeUnaligned", i, 0, text (set (unaligned[1], unaligned[2], unaligned[3], unaligned[4]), false));
        line ("positive", i, 0, text (positive (a), false));
        line ("evenLanes", i, 0, text (evenLanes (a), false));
        line ("oddLanes", i, 0, text (oddLanes (a), false));
        line ("anyNonFinite", i, 0, anyNonFinite (a) ? "1" : "0");
        line ("zeroUnlessFinite", i, 0, text (zeroUnlessFinite (a), false));
        line ("sqrt", i, 0, text (sqrt (a), true));
        line ("magnitude", i, 0, text (magnitude (a), false));
        line ("lowest", i, 0, text (lowest (a), false));
        line ("highest", i, 0, text (highest (a), false));
        line ("widenLow", i, 0, text (widenLow (a), true));
        line ("widenHigh", i, 0, text (widenHigh (a), true));
        // Windows with FLT_MAX, an infinity, a NaN or 1.0e10 are outside the domain and skipped,
        // which leaves i = 0 to 12 and 24.
        if (integral (a))
        {
            line ("truncated", i, 0, text (truncated (a), false));
            line ("truncatedTo16", i, 0, text (truncatedTo16 (a)));
        }
        for (size_t j = 0; j < n; ++j)
        {
            const f32x4 b = floatsFrom (j);
            line ("add", i, j, text (a + b, true));
            line ("subtract", i, j, text (a - b, true));
            line ("multiply", i, j, text (a * b, true));
            line ("divide", i, j, text (divide (a, b), true));
            line ("joinHalves", i, j, text (joinHalves (a, b), false));
            line ("unpackLo", i, j, text (unpackLo (a, b), false));
            line ("unpackHi", i, j, text (unpackHi (a, b), false));
            line ("lowHalves", i, j, text (lowHalves (a, b), false));
            line ("highHalves", i, j, text (highHalves (a, b), false));
            line ("minOf", i, j, text (minOf (a, b), false));
            line ("maxOf", i, j, text (maxOf (a, b), false));
            line ("anyGreater", i, j, anyGreater (a, b) ? "1" : "0");
            line ("anyNotBelow", i, j, anyNotBelow (a, at (floats, j)) ? "1" : "0");
            const mask4 lt = less (a, b), le = lessOrEqual (a, b);
            line ("less", i, j, text (lt));
            line ("lessOrEqual", i, j, text (le));
            line ("and", i, j, text (lt && less (b, a + a)));
            line ("or", i, j, text (lt || less (b, a)));
            line ("butNot", i, j, text (butNot (le, lt)));
            line ("select", i, j, text (select (lt, a, b), false));
            line ("keep", i, j, text (keep (le, b), false));
        }
    }
    // 16777217 is 2^24 + 1, which a float can't hold, so the conversion has to round. The smallest
    // int is written as -2147483647 - 1 because 2147483648 alone doesn't fit an int.
    for (std::int32_t base : { 0, -1, 2147483647, -2147483647 - 1, 16777217, -16777217, 123456789 })
    {
        // Dividing before negating avoids the overflow that negating the smallest int would cause.
        // In the line's label the base is read as unsigned, so -1 appears as 4294967295.
        const std::int32_t ints[4] = { base, base / 3, -(base / 7), base ^ 0x55 };
        line ("fromInts", (size_t) (std::uint32_t) base, 0, text (fromInts (ints), false));
    }
}

void doubleLanes()
{
    const size_t n = doubles.size();
    // Four distinct values, so the selected lanes in a mask's line tell both the side and the lane
    // they came from.
    const f64x2 x = set (1.0, 2.0), y = set (-3.0, -4.0);
    for (size_t i = 0; i < n; ++i)
    {
        const f64x2 a = doublesFrom (i);
        alignas (16) double lanes[2];
        store (lanes, a);
        line ("loadDouble", i, 0, text (load (lanes), false));
        line ("splatDouble", i, 0, text (splat (at (doubles, i)), false));
        line ("sqrtDouble", i, 0, text (sqrt (a), true));
        line ("lane0", i, 0, text (set (lane0 (a), 0.0), false));
        line ("lane1", i, 0, text (set (lane1 (a), 0.0), false));
        line ("swapped", i, 0, text (swapped (a), false));
        for (size_t j = 0; j < n; ++j)
        {
            const f64x2 b = doublesFrom (j);
            line ("addDouble", i, j, text (a + b, true));
            line ("subtractDouble", i, j, text (a - b, true));
            line ("multiplyDouble", i, j, text (a * b, true));
            line ("divideDouble", i, j, text (a / b, true));
            line ("narrow", i, j, text (narrow (a, b), true));
            line ("withLane0From", i, j, text (withLane0From (a, b), false));
            line ("pairLo", i, j, text (pairLo (a, b), false));
            line ("pairHi", i, j, text (pairHi (a, b), false));
            // These masks have the type f64x2, like ordinary values, so they must go through the
            // three-argument text; the two-argument one would compile too and write their raw
            // bits.
            const f64x2 gt = greater (a, b), ge = greaterOrEqual (a, b);
            line ("greater", i, j, text (gt, x, y));
            line ("greaterOrEqual", i, j, text (ge, x, y));
            line ("both", i, j, text (both (gt, greater (b, y)), x, y));
            line ("butNotDouble", i, j, text (butNot (ge, gt), x, y));
            line ("selectDouble", i, j, text (select (gt, a, b), false));
        }
    }
}

void shortLanes()
{
    const size_t n = shorts.size();
    for (size_t i = 0; i < n; ++i)
    {
        const u16x8 a = shortsFrom (i);
        line ("splat16", i, 0, text (splat16 (at (shorts, i))));
        line ("shiftRight1", i, 0, text (shiftRight<1> (a)));
        line ("shiftRight7", i, 0, text (shiftRight<7> (a)));
        line ("lastOfFours", i, 0, text (lastOfFours (a)));
        u16x8 lo, hi;
        spread3 (a, lo, hi);
        line ("spread3", i, 0, text (lo) + "| " + text (hi));
        spread4 (a, lo, hi);
        line ("spread4", i, 0, text (lo) + "| " + text (hi));
        std::uint8_t bytes[8] = {};
        narrow8 (bytes, a);
        line ("narrow8", i, 0, hex (bytes[0], 2) + hex (bytes[1], 2) + hex (bytes[2], 2) + hex (bytes[3], 2) + hex (bytes[4], 2) + hex (bytes[5], 2) + hex (bytes[6], 2) + hex (bytes[7], 2));
        // The bytes start as 1 to 8 and five of them are written out, so if narrow4 changed the
        // fifth, it would no longer read 05.
        std::uint8_t four[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        narrow4 (four, a);
        line ("narrow4", i, 0, hex (four[0], 2) + hex (four[1], 2) + hex (four[2], 2) + hex (four[3], 2) + hex (four[4], 2));
        // Bytes at both ends and in the middle of the range, with two that change by round; i * 37
        // wraps, so i = 7 gives 259 - 256 = 3.
        const std::uint8_t source[8] = { (std::uint8_t) i, 0, 255, 128, 127, (std::uint8_t) (i * 37), 1, 254 };
        line ("widen8", i, 0, text (widen8 (source)));
        line ("widen4", i, 0, text (widen4 (source)));
        for (size_t j = 0; j < n; ++j)
        {
            const u16x8 b = shortsFrom (j);
            line ("add16", i, j, text (a + b));
            line ("subtract16", i, j, text (a - b));
            line ("multiply16", i, j, text (a * b));
            line ("and16", i, j, text (a & b));
            line ("minOf16", i, j, text (minOf (a, b)));
            line ("equal16", i, j, text (equal (a, b)));
            line ("select16", i, j, text (select (equal (a & splat16 (1), b & splat16 (1)), a, b)));
        }
    }
    // Four pixels need 12 bytes; rgb has 24, so a load that takes more than the pixels can stay
    // inside the array. The factor 29 is odd, so no byte repeats: 3, 32, 61, and after wrapping 8
    // at k = 9.
    std::uint8_t rgb[24], argb[16];
    for (int k = 0; k < 24; ++k)
        rgb[k] = (std::uint8_t) (k * 29 + 3);
    rgbToArgb4 (argb, rgb);
    std::string s;
    for (std::uint8_t byte : argb)
        s += hex (byte, 2);
    line ("rgbToArgb4", 0, 0, s);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || (out = std::fopen (argv[1], "w")) == nullptr)
    {
        std::fprintf (stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    floatLanes();
    doubleLanes();
    shortLanes();
    // The lines are buffered, so a full disk may come to light just when fclose writes the rest.
    // That ends with 1, apart from the 2 for a wrong call or a file that can't be opened.
    return std::fclose (out) == 0 ? 0 : 1;
}
