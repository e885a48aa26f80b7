/*
 * Gives pixel code one set of lane functions in three forms, picked at compile time: SSE2
 * intrinsics, NEON intrinsics, or plain loops. Bytes enter the 16-bit lanes through widen8 or
 * widen4, are blended there with wrapping arithmetic, and leave through narrow8 or narrow4, which
 * saturate. Weights worked out in float lanes cross over through truncatedTo16, and spread3 or
 * spread4 then repeats each pixel's weight over its channels. Float comparisons yield masks that
 * select, keep and bits consume. A change to one form has to be made in the other two, since
 * callers count on equal bits.
 */
#pragma once

// The few lane operations the span rasteriser blends pixels with, beside
// the float lanes of simd/FloatLanes.h: eight 16-bit lanes for the channels
// of four pixels, masks of four float lanes, and the float operations
// FloatLanes.h leaves out. Each gives the bits of its SSE2 form on every
// backend (simd/Backend.h).

#include "simd/FloatLanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ib::simd
{
// Being inline, the namespace needs no mention by callers, yet it enters the linked names, so
// objects built for different backends do not have their inline functions merged.
inline namespace QZ_SIMD_BACKEND
{

// The lanes are stored unsigned, but minOf and the narrowing functions read them as signed. A lane
// of 40000 counts there as -25536, so narrowing makes it 0, not 255.
struct u16x8
{
#if QZ_SIMD_SSE2
    __m128i v;
#elif QZ_SIMD_NEON
    uint16x8_t v;
#else
    std::uint16_t v[8];
#endif
};

// Per float lane, all bits set where a comparison holds.
struct mask4
{
#if QZ_SIMD_SSE2
    __m128 v;
#elif QZ_SIMD_NEON
    uint32x4_t v;
#else
    // A plain bool here, not a bit pattern, so portable code has to go through select, keep,
    // butNot and bits and not touch v.
    bool v[4];
#endif
};

#if QZ_SIMD_SSE2

inline u16x8 splat16 (int x) noexcept
{
    // The cast keeps the low 16 bits: 65535 and -1 both fill the lanes with ones.
    return { _mm_set1_epi16 ((short) x) };
}
// Reads 16 bytes; the unaligned load asks for no 16-byte boundary.
inline u16x8 loadLanes (const std::uint16_t* p) noexcept { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
// Wraps modulo 65536 without saturating: 65535 + 1 gives 0.
inline u16x8 operator+ (u16x8 a, u16x8 b) noexcept { return { _mm_add_epi16 (a.v, b.v) }; }
// Wraps as well: 3 - 5 gives 65534, which minOf and the narrowing functions then take as -2.
inline u16x8 operator- (u16x8 a, u16x8 b) noexcept { return { _mm_sub_epi16 (a.v, b.v) }; }
// The low 16 bits of each product.
inline u16x8 operator* (u16x8 a, u16x8 b) noexcept { return { _mm_mullo_epi16 (a.v, b.v) }; }
// Zeros come in from the top, whatever the highest bit: 0x8000 shifted by 8 is 0x0080, not 0xff80.
template <int n> inline u16x8 shiftRight (u16x8 a) noexcept { return { _mm_srli_epi16 (a.v, n) }; }
inline u16x8 operator& (u16x8 a, u16x8 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
// The lesser as signed 16-bit numbers.
inline u16x8 minOf (u16x8 a, u16x8 b) noexcept { return { _mm_min_epi16 (a.v, b.v) }; }
// Equal lanes become 0xffff and the others 0, the form select needs, since it mixes bit by bit.
inline u16x8 equal (u16x8 a, u16x8 b) noexcept { return { _mm_cmpeq_epi16 (a.v, b.v) }; }
// m ? a : b, lane by lane, m a mask.
inline u16x8 select (u16x8 m, u16x8 a, u16x8 b) noexcept { return { _mm_or_si128 (_mm_and_si128 (m.v, a.v), _mm_andnot_si128 (m.v, b.v)) }; }

// 8 or 4 bytes into as many lanes (the rest 0), and back, each lane read as
// a signed 16-bit number and saturated to 0 ... 255.
inline u16x8 widen8 (const std::uint8_t* p) noexcept
{
    // Reads exactly 8 bytes. Interleaving with zero bytes puts each source byte in the low half of
    // its lane, so 200 becomes 0x00c8.
    return { _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)), _mm_setzero_si128()) };
}
inline u16x8 widen4 (const std::uint8_t* p) noexcept
{
    std::int32_t w;
    // Copying through an integer reads exactly 4 bytes at any alignment, so the last pixel of a
    // row can be loaded without reaching past it.
    std::memcpy (&w, p, 4);
    return { _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (w), _mm_setzero_si128()) };
}
inline void narrow8 (std::uint8_t* p, u16x8 a) noexcept
{
    // The pack does the signed saturation: 300 gives 255, and 0xffff, read as -1, gives 0. The
    // second operand only fills the upper half, which is not stored.
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (a.v, a.v));
}
inline void narrow4 (std::uint8_t* p, u16x8 a) noexcept
{
    // Only the lowest four packed bytes are taken, so lanes 4 ... 7 have no effect.
    const std::int32_t w = _mm_cvtsi128_si32 (_mm_packus_epi16 (a.v, a.v));
    std::memcpy (p, &w, 4);
}

// Lanes 0 ... 3 hold a value per pixel; spread over the pixels' channels,
// three a pixel: [0 0 0 1 1 1 2 2] [2 3 3 3 4 5 6 7], or four a pixel:
// [0 0 0 0 1 1 1 1] [2 2 2 2 3 3 3 3].
inline void spread3 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    // Repeats lanes 0 ... 3 in the upper half, because the two 16-bit shuffles below cannot move a
    // lane from one half to the other.
    const __m128i twice = _mm_unpacklo_epi64 (f.v, f.v);
    lo = { _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (twice, _MM_SHUFFLE (1, 0, 0, 0)), _MM_SHUFFLE (2, 2, 1, 1)) };
    // Four pixels of three channels fill twelve lanes, so only the lower half of hi is a spread
    // weight; lanes 4 ... 7 of f pass through unchanged.
    hi = { _mm_shufflelo_epi16 (f.v, _MM_SHUFFLE (3, 3, 3, 2)) };
}
inline void spread4 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    // Doubling twice makes the runs of four: first [0 0 1 1 2 2 3 3], then each 32-bit pair is
    // doubled again.
    const __m128i pairs = _mm_unpacklo_epi16 (f.v, f.v);
    lo = { _mm_unpacklo_epi32 (pairs, pairs) };
    hi = { _mm_unpackhi_epi32 (pairs, pairs) };
}
// Lane 3 of each group of four lanes over the group: [3 3 3 3 7 7 7 7].
inline u16x8 lastOfFours (u16x8 a) noexcept
{
    // Each shuffle works on its own half. For two widened pixels in the byte order rgbToArgb4
    // writes, this spreads each pixel's alpha over its four channels.
    return { _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (a.v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3)) };
}
// Float lanes truncated and saturated to signed 16 bits, into lanes 0 ... 3
// and again into 4 ... 7; for magnitudes below 2^31.
inline u16x8 truncatedTo16 (f32x4 x) noexcept
{
    // Two steps: 2.9 becomes 2 and -2.9 becomes -2, then the pack limits the result, so 40000
    // becomes 32767.
    const __m128i i = _mm_cvttps_epi32 (x.v);
    return { _mm_packs_epi32 (i, i) };
}

// Square root and division are correctly rounded under IEEE 754, so the backends can agree to the
// bit; a faster estimate instruction would break that.
inline f32x4 sqrt (f32x4 a) noexcept { return { _mm_sqrt_ps (a.v) }; }
inline f32x4 divide (f32x4 a, f32x4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
// -0.0f has only its sign bit set, so the and-not clears the sign and leaves the other bits alone.
inline f32x4 magnitude (f32x4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
// Each lane rounded towards zero; for magnitudes below 2^31.
inline f32x4 truncated (f32x4 a) noexcept { return { _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)) }; }
// std::max (a, b) per lane: a < b ? b : a.
inline f32x4 maxOf (f32x4 a, f32x4 b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
// A NaN on either side makes the lane false, here and in lessOrEqual, so less (b, a) is not the
// opposite of lessOrEqual (a, b).
inline mask4 less (f32x4 a, f32x4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline mask4 lessOrEqual (f32x4 a, f32x4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
// As an overloaded operator it evaluates both sides; the right one is not skipped when the left is
// false.
inline mask4 operator&& (mask4 a, mask4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
inline mask4 operator|| (mask4 a, mask4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
// a and not b.
inline mask4 butNot (mask4 a, mask4 b) noexcept { return { _mm_andnot_ps (b.v, a.v) }; }
// m ? a : b per lane.
inline f32x4 select (mask4 m, f32x4 a, f32x4 b) noexcept { return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) }; }
// a where m holds, +0 elsewhere.
inline f32x4 keep (mask4 m, f32x4 a) noexcept { return { _mm_and_ps (m.v, a.v) }; }
// Bit k set where lane k holds.
inline int bits (mask4 m) noexcept { return _mm_movemask_ps (m.v); }
// Integers beyond 2^24 in magnitude may be rounded: 16777217 gives 16777216.
inline f32x4 fromInts (const std::int32_t* p) noexcept { return { _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p))) }; }
// The least and the greatest lane, compared as SSE's min and max compare:
// the lesser of lanes 0, 1 and of lanes 2, 3, then the lesser of those,
// each step giving its second operand unless the first is less (greater).
inline float lowest (f32x4 a) noexcept
{
    // Swaps neighbours, so lane 0 gets the lesser of lanes 0, 1 and lane 2 that of lanes 2, 3. [4
    // 1 3 2] gives [1 1 2 2], and the next line compares lane 0 with lane 2.
    const __m128 pairs = _mm_min_ps (a.v, _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtss_f32 (_mm_min_ps (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 0, 3, 2))));
}
inline float highest (f32x4 a) noexcept
{
    // The operand order decides what a NaN does: for [5 NaN 3 2] the first pair gives NaN, the
    // second 3, and the last step gives 3, so the 5 is lost. A NaN in lane 3 comes out as the
    // result.
    const __m128 pairs = _mm_max_ps (a.v, _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtss_f32 (_mm_max_ps (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 0, 3, 2))));
}

// Four RGB pixels (12 bytes; 16 are read) into four opaque ARGB ones in
// memory order: b g r 255 for each of them.
inline void rgbToArgb4 (std::uint8_t* dst, const std::uint8_t* src) noexcept
{
    // The load takes 16 bytes, so four bytes after the fourth pixel must be readable too.
    const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src));
    // Shifting by 3 bytes brings the second pixel to the front; the interleave then sets the two
    // pixels side by side as 32-bit words. Shifts by 6 and 9 do the same for the other two.
    const __m128i first = _mm_unpacklo_epi32 (v, _mm_srli_si128 (v, 3));
    const __m128i second = _mm_unpacklo_epi32 (_mm_srli_si128 (v, 6), _mm_srli_si128 (v, 9));
    // The top byte of each word still holds a byte of the following pixel or of the spare input,
    // and the OR with 255 overrides it.
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst), _mm_or_si128 (_mm_unpacklo_epi64 (first, second), _mm_set1_epi32 ((int) 0xff000000u)));
}

#elif QZ_SIMD_NEON

inline u16x8 splat16 (int x) noexcept
{
    return { vdupq_n_u16 ((std::uint16_t) x) };
}
inline u16x8 loadLanes (const std::uint16_t* p) noexcept { return { vld1q_u16 (p) }; }
inline u16x8 operator+ (u16x8 a, u16x8 b) noexcept { return { vaddq_u16 (a.v, b.v) }; }
inline u16x8 operator- (u16x8 a, u16x8 b) noexcept { return { vsubq_u16 (a.v, b.v) }; }
inline u16x8 operator* (u16x8 a, u16x8 b) noexcept { return { vmulq_u16 (a.v, b.v) }; }
// The intrinsic takes a compile-time constant from 1 to 16, which is why n is a template argument;
// a shift by 0 is not available here.
template <int n> inline u16x8 shiftRight (u16x8 a) noexcept { return { vshrq_n_u16 (a.v, n) }; }
inline u16x8 operator& (u16x8 a, u16x8 b) noexcept { return { vandq_u16 (a.v, b.v) }; }
inline u16x8 minOf (u16x8 a, u16x8 b) noexcept
{
    // The signed view matters: an unsigned minimum would take 0xffff as the greatest value instead
    // of -1.
    return { vreinterpretq_u16_s16 (vminq_s16 (vreinterpretq_s16_u16 (a.v), vreinterpretq_s16_u16 (b.v))) };
}
inline u16x8 equal (u16x8 a, u16x8 b) noexcept { return { vceqq_u16 (a.v, b.v) }; }
inline u16x8 select (u16x8 m, u16x8 a, u16x8 b) noexcept { return { vbslq_u16 (m.v, a.v, b.v) }; }

inline u16x8 widen8 (const std::uint8_t* p) noexcept { return { vmovl_u8 (vld1_u8 (p)) }; }
inline u16x8 widen4 (const std::uint8_t* p) noexcept
{
    std::uint32_t w;
    std::memcpy (&w, p, 4);
    // The other half of the vector starts as zero, which makes lanes 4 ... 7 zero after widening.
    return { vmovl_u8 (vreinterpret_u8_u32 (vset_lane_u32 (w, vdup_n_u32 (0), 0))) };
}
// vqmovun reads signed lanes and saturates to unsigned bytes, the same rule as SSE2's pack.
inline void narrow8 (std::uint8_t* p, u16x8 a) noexcept { vst1_u8 (p, vqmovun_s16 (vreinterpretq_s16_u16 (a.v))); }
inline void narrow4 (std::uint8_t* p, u16x8 a) noexcept
{
    const std::uint32_t w = vget_lane_u32 (vreinterpret_u32_u8 (vqmovun_s16 (vreinterpretq_s16_u16 (a.v))), 0);
    std::memcpy (p, &w, 4);
}

namespace detail
{
// Lanes picked through a table of byte indices.
inline u16x8 pick (u16x8 a, const std::uint8_t (&bytes)[16]) noexcept
{
    // Lane k is bytes 2k and 2k + 1, so the tables name bytes in such pairs: 6, 7 picks lane 3.
    return { vreinterpretq_u16_u8 (vqtbl1q_u8 (vreinterpretq_u8_u16 (a.v), vld1q_u8 (bytes))) };
}
} // namespace detail

inline void spread3 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    static constexpr std::uint8_t l[16] = { 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5 };
    static constexpr std::uint8_t h[16] = { 4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    lo = detail::pick (f, l);
    hi = detail::pick (f, h);
}
inline void spread4 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    const uint32x4_t pairs = vreinterpretq_u32_u16 (vzip1q_u16 (f.v, f.v));
    lo = { vreinterpretq_u16_u32 (vzip1q_u32 (pairs, pairs)) };
    hi = { vreinterpretq_u16_u32 (vzip2q_u32 (pairs, pairs)) };
}
inline u16x8 lastOfFours (u16x8 a) noexcept
{
    static constexpr std::uint8_t l[16] = { 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15 };
    return detail::pick (a, l);
}
inline u16x8 truncatedTo16 (f32x4 x) noexcept
{
    // The bound on the magnitude matters: for 3e9 this conversion stops at the greatest integer
    // and gives 32767, where SSE2's gives the least one and so -32768.
    const int16x4_t n = vqmovn_s32 (vcvtq_s32_f32 (x.v));
    return { vreinterpretq_u16_s16 (vcombine_s16 (n, n)) };
}

inline f32x4 sqrt (f32x4 a) noexcept { return { vsqrtq_f32 (a.v) }; }
inline f32x4 divide (f32x4 a, f32x4 b) noexcept { return { vdivq_f32 (a.v, b.v) }; }
inline f32x4 magnitude (f32x4 a) noexcept { return { vabsq_f32 (a.v) }; }
// Through the integers, as SSE2 does: -0.5 gives +0.
inline f32x4 truncated (f32x4 a) noexcept { return { vcvtq_f32_s32 (vcvtq_s32_f32 (a.v)) }; }
// Spelled as a comparison and a select because vmaxq_f32 returns NaN if either side is NaN,
// whereas this returns a whenever a < b is false.
inline f32x4 maxOf (f32x4 a, f32x4 b) noexcept { return { vbslq_f32 (vcltq_f32 (a.v, b.v), b.v, a.v) }; }
inline mask4 less (f32x4 a, f32x4 b) noexcept { return { vcltq_f32 (a.v, b.v) }; }
inline mask4 lessOrEqual (f32x4 a, f32x4 b) noexcept { return { vcleq_f32 (a.v, b.v) }; }
inline mask4 operator&& (mask4 a, mask4 b) noexcept { return { vandq_u32 (a.v, b.v) }; }
inline mask4 operator|| (mask4 a, mask4 b) noexcept { return { vorrq_u32 (a.v, b.v) }; }
// vbicq clears the bits of its second operand, so the arguments stand in reading order, unlike
// SSE2's and-not.
inline mask4 butNot (mask4 a, mask4 b) noexcept { return { vbicq_u32 (a.v, b.v) }; }
inline f32x4 select (mask4 m, f32x4 a, f32x4 b) noexcept { return { vbslq_f32 (m.v, a.v, b.v) }; }
inline f32x4 keep (mask4 m, f32x4 a) noexcept
{
    return { vreinterpretq_f32_u32 (vandq_u32 (m.v, vreinterpretq_u32_f32 (a.v))) };
}
inline int bits (mask4 m) noexcept
{
    // Each set lane keeps its own weight and the sum joins them: lanes 0 and 2 give 1 + 4 = 5.
    static constexpr std::uint32_t weights[4] = { 1, 2, 4, 8 };
    return (int) vaddvq_u32 (vandq_u32 (m.v, vld1q_u32 (weights)));
}
inline f32x4 fromInts (const std::int32_t* p) noexcept { return { vcvtq_f32_s32 (vld1q_s32 (p)) }; }
inline float lowest (f32x4 a) noexcept
{
    // Comparison by hand, in the pairing SSE2 uses, keeps its results for NaN and for zeros of
    // either sign.
    const auto m = [] (float x, float y) { return x < y ? x : y; };
    return m (m (vgetq_lane_f32 (a.v, 0), vgetq_lane_f32 (a.v, 1)), m (vgetq_lane_f32 (a.v, 2), vgetq_lane_f32 (a.v, 3)));
}
inline float highest (f32x4 a) noexcept
{
    const auto m = [] (float x, float y) { return x > y ? x : y; };
    return m (m (vgetq_lane_f32 (a.v, 0), vgetq_lane_f32 (a.v, 1)), m (vgetq_lane_f32 (a.v, 2), vgetq_lane_f32 (a.v, 3)));
}

uint16x8_t v;
inline void rgbToArgb4 (std::uint8_t* dst, const std::uint8_t* src) noexcept
{
    // An index past 15 makes the table lookup return 0, so 255 leaves a clear byte for the alpha
    // to be ORed into.
    static constexpr std::uint8_t bytes[16] = { 0, 1, 2, 255, 3, 4, 5, 255, 6, 7, 8, 255, 9, 10, 11, 255 };
    static constexpr std::uint8_t alpha[16] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
    vst1q_u8 (dst, vorrq_u8 (vqtbl1q_u8 (vld1q_u8 (src), vld1q_u8 (bytes)), vld1q_u8 (alpha)));
}

#else

namespace detail
{
// Calls f for lanes 0 ... 7 and keeps the low 16 bits of each result; this cast gives the
// operators below their wrapping.
template <typename F> inline u16x8 each (F f) noexcept
{
    u16x8 r;
    for (int k = 0; k < 8; ++k)
        r.v[k] = (std::uint16_t) f (k);
    return r;
}
} // namespace detail

// One operation a line, read as a table: kept by hand.
// clang-format off
inline u16x8 splat16 (int x) noexcept { return detail::each ([x] (int) { return x; }); }
inline u16x8 loadLanes (const std::uint16_t* p) noexcept { return detail::each ([p] (int k) { return p[k]; }); }
inline u16x8 operator+ (u16x8 a, u16x8 b) noexcept { return detail::each ([&] (int k) { return a.v[k] + b.v[k]; }); }
inline u16x8 operator- (u16x8 a, u16x8 b) noexcept { return detail::each ([&] (int k) { return a.v[k] - b.v[k]; }); }
// The cast keeps the product unsigned: 65535 * 65535 does not fit an int, and signed overflow
// would be undefined.
inline u16x8 operator* (u16x8 a, u16x8 b) noexcept { return detail::each ([&] (int k) { return (unsigned) a.v[k] * b.v[k]; }); }
template <int n> inline u16x8 shiftRight (u16x8 a) noexcept { return detail::each ([&] (int k) { return a.v[k] >> n; }); }
inline u16x8 operator& (u16x8 a, u16x8 b) noexcept { return detail::each ([&] (int k) { return a.v[k] & b.v[k]; }); }
inline u16x8 minOf (u16x8 a, u16x8 b) noexcept
{
    return detail::each ([&] (int k) { return (std::int16_t) a.v[k] < (std::int16_t) b.v[k] ? a.v[k] : b.v[k]; });
}
inline u16x8 equal (u16x8 a, u16x8 b) noexcept { return detail::each ([&] (int k) { return a.v[k] == b.v[k] ? 0xffff : 0; }); }
inline u16x8 select (u16x8 m, u16x8 a, u16x8 b) noexcept
{
    // The complement is taken as an int and has high bits set, but the AND with a 16-bit lane
    // removes them.
    return detail::each ([&] (int k) { return (a.v[k] & m.v[k]) | (b.v[k] & ~m.v[k]); });
}

inline u16x8 widen8 (const std::uint8_t* p) noexcept { return detail::each ([p] (int k) { return p[k]; }); }
// The test on k comes before the read, so bytes past the fourth are not touched.
inline u16x8 widen4 (const std::uint8_t* p) noexcept { return detail::each ([p] (int k) { return k < 4 ? p[k] : 0; }); }
namespace detail
{
inline std::uint8_t saturatedByte (std::uint16_t lane) noexcept
{
    const auto x = (std::int16_t) lane;
    return (std::uint8_t) (x < 0 ? 0 : (x > 255 ? 255 : x));
}
// The lower bound is the next float below -2^31, so -2^31 itself is still converted. A NaN fails
// both comparisons, takes INT32_MIN and ends as -32768.
inline std::int16_t saturated16 (float x) noexcept
{
    // cvttps's answer for what has no 32-bit integer, then packs' saturation.
    const std::int32_t i = (x > -2147483904.0f && x < 2147483648.0f) ? (std::int32_t) x : INT32_MIN;
    return (std::int16_t) (i < -32768 ? -32768 : (i > 32767 ? 32767 : i));
}
} // namespace detail
inline void narrow8 (std::uint8_t* p, u16x8 a) noexcept
{
    for (int k = 0; k < 8; ++k)
        p[k] = detail::saturatedByte (a.v[k]);
}
inline void narrow4 (std::uint8_t* p, u16x8 a) noexcept
{
    for (int k = 0; k < 4; ++k)
        p[k] = detail::saturatedByte (a.v[k]);
}

inline void spread3 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    static constexpr int l[8] = { 0, 0, 0, 1, 1, 1, 2, 2 }, h[8] = { 2, 3, 3, 3, 4, 5, 6, 7 };
    lo = detail::each ([&] (int k) { return f.v[l[k]]; });
    hi = detail::each ([&] (int k) { return f.v[h[k]]; });
}
inline void spread4 (u16x8 f, u16x8& lo, u16x8& hi) noexcept
{
    lo = detail::each ([&] (int k) { return f.v[k / 4]; });
    hi = detail::each ([&] (int k) { return f.v[2 + k / 4]; });
}
inline u16x8 lastOfFours (u16x8 a) noexcept { return detail::each ([&] (int k) { return a.v[k < 4 ? 3 : 7]; }); }
// k % 4 runs through the four floats twice, filling lanes 4 ... 7 with a copy as the vector forms
// do.
inline u16x8 truncatedTo16 (f32x4 x) noexcept { return detail::each ([&] (int k) { return detail::saturated16 (x.v[k % 4]); }); }

namespace detail
{
template <typename F> inline f32x4 eachFloat (F f) noexcept
{
    f32x4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = f (k);
    return r;
}
template <typename F> inline mask4 eachMask (F f) noexcept
{
    mask4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = f (k);
    return r;
}
} // namespace detail

inline f32x4 sqrt (f32x4 a) noexcept { return detail::eachFloat ([&] (int k) { return std::sqrt (a.v[k]); }); }
inline f32x4 divide (f32x4 a, f32x4 b) noexcept { return detail::eachFloat ([&] (int k) { return a.v[k] / b.v[k]; }); }
inline f32x4 magnitude (f32x4 a) noexcept { return detail::eachFloat ([&] (int k) { return std::abs (a.v[k]); }); }
// The bound of 2^31 is a real precondition here: C++ leaves the cast undefined for a value the
// integer cannot hold.
inline f32x4 truncated (f32x4 a) noexcept { return detail::eachFloat ([&] (int k) { return (float) (std::int32_t) a.v[k]; }); }
inline f32x4 maxOf (f32x4 a, f32x4 b) noexcept { return detail::eachFloat ([&] (int k) { return a.v[k] < b.v[k] ? b.v[k] : a.v[k]; }); }
inline mask4 less (f32x4 a, f32x4 b) noexcept { return detail::eachMask ([&] (int k) { return a.v[k] < b.v[k]; }); }
inline mask4 lessOrEqual (f32x4 a, f32x4 b) noexcept { return detail::eachMask ([&] (int k) { return a.v[k] <= b.v[k]; }); }
inline mask4 operator&& (mask4 a, mask4 b) noexcept { return detail::eachMask ([&] (int k) { return a.v[k] && b.v[k]; }); }
inline mask4 operator|| (mask4 a, mask4 b) noexcept { return detail::eachMask ([&] (int k) { return a.v[k] || b.v[k]; }); }
inline mask4 butNot (mask4 a, mask4 b) noexcept { return detail::eachMask ([&] (int k) { return a.v[k] && ! b.v[k]; }); }
inline f32x4 select (mask4 m, f32x4 a, f32x4 b) noexcept { return detail::eachFloat ([&] (int k) { return m.v[k] ? a.v[k] : b.v[k]; }); }
// The lanes left out are +0, the value an AND with an empty mask gives.
inline f32x4 keep (mask4 m, f32x4 a) noexcept { return detail::eachFloat ([&] (int k) { return m.v[k] ? a.v[k] : 0.0f; }); }
inline int bits (mask4 m) noexcept { return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0) | (m.v[2] ? 4 : 0) | (m.v[3] ? 8 : 0); }
inline f32x4 fromInts (const std::int32_t* p) noexcept { return detail::eachFloat ([p] (int k) { return (float) p[k]; }); }
inline float lowest (f32x4 a) noexcept
{
    const auto m = [] (float x, float y) { return x < y ? x : y; };
    return m (m (a.v[0], a.v[1]), m (a.v[2], a.v[3]));
}
inline float highest (f32x4 a) noexcept
{
    const auto m = [] (float x, float y) { return x > y ? x : y; };
    return m (m (a.v[0], a.v[1]), m (a.v[2], a.v[3]));
}
// clang-format on

inline void rgbToArgb4 (std::uint8_t* dst, const std::uint8_t* src) noexcept
{
    // Reads just the 12 bytes it needs, but writes as it goes, so dst must not overlap src: in
    // place, the first 255 would land on the second pixel before it is read.
    for (int k = 0; k < 4; ++k)
    {
        dst[4 * k] = src[3 * k];
        dst[4 * k + 1] = src[3 * k + 1];
        dst[4 * k + 2] = src[3 * k + 2];
        dst[4 * k + 3] = 255;
    }
}

#endif
} // namespace QZ_SIMD_BACKEND
} // namespace ib::simd

namespace ibui
{
namespace lanes = ib::simd;
} // namespace ibui
