/*
 * Wraps four floats or two doubles in a struct and defines the same set of free functions three
 * times, of which the preprocessor keeps one. Callers load or set lanes, compute on them and store
 * the result; no state is kept between calls. Comparisons of doubles give masks, which both and
 * butNot combine, select applies, and anyLane and allLanes test. A change to one branch needs its
 * match in the other two, down to what NaN and signed zero give.
 */
#pragma once

// The few vector operations the engine needs, in 4 float lanes and 2 double
// lanes (simd/Backend.h chooses the backend). Every arithmetic operation is
// the IEEE operation of each lane, so a lane computes exactly what the same scalar code computes, as long as
// nothing is contracted into a fused multiply-add (every file that includes
// this one is compiled with -ffp-contract=off: cmake/ExactArithmetic.cmake).

#include "simd/Backend.h"

#include <cmath>

namespace ib::simd
{
// Inline, so callers write ib::simd::load without naming a backend, while the linker's symbol
// names still carry it.
inline namespace QZ_SIMD_BACKEND
{
// Lane 0 is the one at the lowest address when stored, in every backend.
struct f32x4
{
#if QZ_SIMD_SSE2
    __m128 v;
#elif QZ_SIMD_NEON
    float32x4_t v;
#else
    float v[4];
#endif
};

// Also carries the masks of the comparisons below, whose contents depend on the backend, so a
// mask's lanes must not be read as numbers.
struct f64x2
{
#if QZ_SIMD_SSE2
    __m128d v;
#elif QZ_SIMD_NEON
    float64x2_t v;
#else
    double v[2];
#endif
};

#if QZ_SIMD_SSE2

inline f32x4 splat (float x) noexcept
{
    return { _mm_set1_ps (x) };
}
// setr takes its arguments in memory order, so a lands in lane 0.
inline f32x4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
// The aligned forms may fault on an address that is not a multiple of 16. The NEON and plain
// versions accept such an address, so a misaligned caller can work there and still crash on SSE2.
inline f32x4 load (const float* p) noexcept { return { _mm_load_ps (p) }; } // 16-byte aligned
inline void store (float* p, f32x4 x) noexcept { _mm_store_ps (p, x.v); }   // 16-byte aligned
inline f32x4 operator+ (f32x4 a, f32x4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline f32x4 operator- (f32x4 a, f32x4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline f32x4 operator* (f32x4 a, f32x4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
// max (x, 0) per lane; a zero of either sign may come out as +0.
inline f32x4 positive (f32x4 a) noexcept { return { _mm_max_ps (a.v, _mm_setzero_ps()) }; }

// [a0, a1, b2, b3]
inline f32x4 joinHalves (f32x4 a, f32x4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) }; }
// [a0, a2, a0, a2] and [a1, a3, a1, a3]
inline f32x4 evenLanes (f32x4 a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 0, 2, 0)) }; }
inline f32x4 oddLanes (f32x4 a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (3, 1, 3, 1)) }; }

// Any lane infinite or NaN: x - x is NaN exactly there.
inline bool anyNonFinite (f32x4 x) noexcept
{
    // A finite lane gives 0, while infinity minus infinity and anything with NaN give NaN.
    const __m128 d = _mm_sub_ps (x.v, x.v);
    // Compared with itself, a value is unordered only if it is NaN, so a set bit marks a lane that
    // was not finite.
    return _mm_movemask_ps (_mm_cmpunord_ps (d, d)) != 0;
}
// Any lane whose magnitude is not below `limit` (NaN included).
inline bool anyNotBelow (f32x4 x, float limit) noexcept
{
    // -0.0f has the sign bit alone set, and andnot clears that bit in x, which leaves the absolute
    // value.
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
    // The mask has one bit per lane that is below the limit. Lanes 1, -5, 2, 0 against 4 give 1101
    // in binary, lane 1 missing, which is not 0xf, so the answer is true. NaN compares false and
    // so leaves its bit clear.
    return _mm_movemask_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (limit))) != 0xf;
}

// Lanes of the four: unpackLo [a0, b0, a1, b1], unpackHi [a2, b2, a3, b3],
// lowHalves [a0, a1, b0, b1], highHalves [a2, a3, b2, b3].
inline f32x4 unpackLo (f32x4 a, f32x4 b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
// Together these four transpose: lowHalves (unpackLo (a, b), unpackLo (c, d)) is [a0, b0, c0, d0],
// and highHalves of the same two is [a1, b1, c1, d1].
inline f32x4 unpackHi (f32x4 a, f32x4 b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }
inline f32x4 lowHalves (f32x4 a, f32x4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
// movehl puts the upper half of its second operand in the low lanes, hence the swapped arguments.
inline f32x4 highHalves (f32x4 a, f32x4 b) noexcept { return { _mm_movehl_ps (b.v, a.v) }; }
inline void storeUnaligned (float* p, f32x4 x) noexcept { _mm_storeu_ps (p, x.v); }

// std::min (a, b) in each lane: b < a ? b : a.
inline f32x4 minOf (f32x4 a, f32x4 b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
// Each lane as it is if finite, else +0.
inline f32x4 zeroUnlessFinite (f32x4 x) noexcept
{
    // d is NaN just where x is infinite or NaN; the ordered compare turns that into a mask of
    // zeros, and the AND leaves +0 there. Finite lanes keep every bit, the sign of -0 included.
    const __m128 d = _mm_sub_ps (x.v, x.v);
    return { _mm_and_ps (x.v, _mm_cmpord_ps (d, d)) };
}
// A lane with NaN on either side compares false and does not count.
inline bool anyGreater (f32x4 a, f32x4 b) noexcept { return _mm_movemask_ps (_mm_cmpgt_ps (a.v, b.v)) != 0; }

// The argument's type picks the width: splat (1.0f) gives four floats, splat (1.0) two doubles,
// and an int is ambiguous.
inline f64x2 splat (double x) noexcept { return { _mm_set1_pd (x) }; }
inline f64x2 set (double a, double b) noexcept { return { _mm_setr_pd (a, b) }; }
inline void store (double* p, f64x2 x) noexcept { _mm_store_pd (p, x.v); }   // 16-byte aligned
inline f64x2 load (const double* p) noexcept { return { _mm_load_pd (p) }; } // 16-byte aligned
inline f64x2 operator/ (f64x2 a, f64x2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
inline f64x2 sqrt (f64x2 a) noexcept { return { _mm_sqrt_pd (a.v) }; }
// Masks: every bit set in the lanes where a comparison holds.
inline f64x2 greater (f64x2 a, f64x2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
// A lane with NaN gives an empty mask. Read as a double, a full mask is itself a NaN, so masks
// must stay out of arithmetic.
inline f64x2 greaterOrEqual (f64x2 a, f64x2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
inline f64x2 both (f64x2 m, f64x2 n) noexcept { return { _mm_and_pd (m.v, n.v) }; }
// andnot inverts its first operand, so n goes first.
inline f64x2 butNot (f64x2 m, f64x2 n) noexcept { return { _mm_andnot_pd (n.v, m.v) }; } // m and not n
// movemask reads just the sign bit of each lane, so m has to be a mask: a plain -1.0 would count
// as set.
inline bool anyLane (f64x2 m) noexcept { return _mm_movemask_pd (m.v) != 0; }
inline bool allLanes (f64x2 m) noexcept { return _mm_movemask_pd (m.v) == 3; }
// Each lane: m ? x : y.
inline f64x2 select (f64x2 m, f64x2 x, f64x2 y) noexcept { return { _mm_or_pd (_mm_and_pd (m.v, x.v), _mm_andnot_pd (m.v, y.v)) }; }
// [a0, a1, b0, b1], each rounded to float.
inline f32x4 narrow (f64x2 a, f64x2 b) noexcept { return { _mm_movelh_ps (_mm_cvtpd_ps (a.v), _mm_cvtpd_ps (b.v)) }; }
inline f64x2 operator+ (f64x2 a, f64x2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline f64x2 operator- (f64x2 a, f64x2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline f64x2 operator* (f64x2 a, f64x2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline double lane0 (f64x2 a) noexcept { return _mm_cvtsd_f64 (a.v); }
// cvtsd reads lane 0, so lane 1 is moved down first.
inline double lane1 (f64x2 a) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (a.v, a.v)); }
// [b0, a1]
inline f64x2 withLane0From (f64x2 a, f64x2 b) noexcept { return { _mm_move_sd (a.v, b.v) }; }
// [a1, a0]
inline f64x2 swapped (f64x2 a) noexcept { return { _mm_shuffle_pd (a.v, a.v, 1) }; }
// [a0, b0] and [a1, b1]
inline f64x2 pairLo (f64x2 a, f64x2 b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
inline f64x2 pairHi (f64x2 a, f64x2 b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }
// Lanes 0, 1 or 2, 3 of a, widened.
inline f64x2 widenLow (f32x4 a) noexcept { return { _mm_cvtps_pd (a.v) }; }
// cvtps_pd widens the two low lanes, so lanes 2 and 3 are brought down first.
inline f64x2 widenHigh (f32x4 a) noexcept { return { _mm_cvtps_pd (_mm_movehl_ps (a.v, a.v)) }; }

#elif QZ_SIMD_NEON

inline f32x4 splat (float x) noexcept
{
    return { vdupq_n_f32 (x) };
}
inline f32x4 set (float a, float b, float c, float d) noexcept
{
    // The array fixes the order: the load puts the first element in lane 0.
    const float lanes[4] = { a, b, c, d };
    return { vld1q_f32 (lanes) };
}
inline f32x4 load (const float* p) noexcept { return { vld1q_f32 (p) }; }
inline void store (float* p, f32x4 x) noexcept { vst1q_f32 (p, x.v); }
inline f32x4 operator+ (f32x4 a, f32x4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
inline f32x4 operator- (f32x4 a, f32x4 b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
inline f32x4 operator* (f32x4 a, f32x4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
// A compare and select rather than vmaxq, which would pass NaN on. NaN > 0 and -0 > 0 are both
// false, so both come out as +0, as in the SSE2 form.
inline f32x4 positive (f32x4 a) noexcept
{
    const float32x4_t zero = vdupq_n_f32 (0.0f);
    return { vbslq_f32 (vcgtq_f32 (a.v, zero), a.v, zero) };
}

inline f32x4 joinHalves (f32x4 a, f32x4 b) noexcept { return { vcombine_f32 (vget_low_f32 (a.v), vget_high_f32 (b.v)) }; }
inline f32x4 evenLanes (f32x4 a) noexcept { return { vuzp1q_f32 (a.v, a.v) }; }
inline f32x4 oddLanes (f32x4 a) noexcept { return { vuzp2q_f32 (a.v, a.v) }; }

inline bool anyNonFinite (f32x4 x) noexcept
{
    const float32x4_t d = vsubq_f32 (x.v, x.v);
    // Lanes equal to themselves are all ones and NaN lanes are 0, so the minimum across the lanes
    // is 0 as soon as one lane was not finite.
    return vminvq_u32 (vceqq_f32 (d, d)) == 0;
}
// vcaltq would compare with the limit's magnitude; SSE compares with the limit.
inline bool anyNotBelow (f32x4 x, float limit) noexcept
{
    // One lane that fails the compare, NaN included, brings the minimum down to 0.
    return vminvq_u32 (vcltq_f32 (vabsq_f32 (x.v), vdupq_n_f32 (limit))) == 0;
}

inline f32x4 unpackLo (f32x4 a, f32x4 b) noexcept { return { vzip1q_f32 (a.v, b.v) }; }
inline f32x4 unpackHi (f32x4 a, f32x4 b) noexcept { return { vzip2q_f32 (a.v, b.v) }; }
inline f32x4 lowHalves (f32x4 a, f32x4 b) noexcept { return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) }; }
inline f32x4 highHalves (f32x4 a, f32x4 b) noexcept { return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (b.v)) }; }
inline void storeUnaligned (float* p, f32x4 x) noexcept { vst1q_f32 (p, x.v); }

// Select instead of vminq, which returns NaN when either side is NaN. Here a false compare keeps
// a, so a = 2 with b = NaN gives 2, and a = NaN with b = 2 gives NaN, as _mm_min_ps does with its
// operands swapped.
inline f32x4 minOf (f32x4 a, f32x4 b) noexcept { return { vbslq_f32 (vcltq_f32 (b.v, a.v), b.v, a.v) }; }
inline f32x4 zeroUnlessFinite (f32x4 x) noexcept
{
    const float32x4_t d = vsubq_f32 (x.v, x.v);
    // The reinterpret casts change the type and not the bits, so the AND can work on the float's
    // own pattern and clear it to +0.
    return { vreinterpretq_f32_u32 (vandq_u32 (vreinterpretq_u32_f32 (x.v), vceqq_f32 (d, d))) };
}
// The maximum across the lanes is nonzero once a single lane compares greater.
inline bool anyGreater (f32x4 a, f32x4 b) noexcept { return vmaxvq_u32 (vcgtq_f32 (a.v, b.v)) != 0; }

inline f64x2 splat (double x) noexcept { return { vdupq_n_f64 (x) }; }
inline f64x2 set (double a, double b) noexcept
{
    const double lanes[2] = { a, b };
    return { vld1q_f64 (lanes) };
}
inline void store (double* p, f64x2 x) noexcept { vst1q_f64 (p, x.v); }
inline f64x2 load (const double* p) noexcept { return { vld1q_f64 (p) }; }
inline f64x2 operator/ (f64x2 a, f64x2 b) noexcept { return { vdivq_f64 (a.v, b.v) }; }
inline f64x2 sqrt (f64x2 a) noexcept { return { vsqrtq_f64 (a.v) }; }
// The integer mask travels in an f64x2, bits unchanged, so that callers see the same type in each
// backend.
inline f64x2 greater (f64x2 a, f64x2 b) noexcept { return { vreinterpretq_f64_u64 (vcgtq_f64 (a.v, b.v)) }; }
inline f64x2 greaterOrEqual (f64x2 a, f64x2 b) noexcept { return { vreinterpretq_f64_u64 (vcgeq_f64 (a.v, b.v)) }; }
inline f64x2 both (f64x2 m, f64x2 n) noexcept
{
    return { vreinterpretq_f64_u64 (vandq_u64 (vreinterpretq_u64_f64 (m.v), vreinterpretq_u64_f64 (n.v))) };
}
inline f64x2 butNot (f64x2 m, f64x2 n) noexcept
{
    // vbicq inverts its second operand, so m and n stay in order here, unlike in the SSE2 form.
    return { vreinterpretq_f64_u64 (vbicq_u64 (vreinterpretq_u64_f64 (m.v), vreinterpretq_u64_f64 (n.v))) };
}
// Reads the mask as four 32-bit words, as there is no maximum across 64-bit lanes. A mask lane is
// all ones or all zeros, so both of its words agree.
inline bool anyLane (f64x2 m) noexcept { return vmaxvq_u32 (vreinterpretq_u32_f64 (m.v)) != 0; }
// The smallest word is nonzero only if both lanes are set.
inline bool allLanes (f64x2 m) noexcept { return vminvq_u32 (vreinterpretq_u32_f64 (m.v)) != 0; }
// Picks bit by bit, which is a choice of whole lanes only because a mask lane is uniform.
inline f64x2 select (f64x2 m, f64x2 x, f64x2 y) noexcept { return { vbslq_f64 (vreinterpretq_u64_f64 (m.v), x.v, y.v) }; }
inline f32x4 narrow (f64x2 a, f64x2 b) noexcept { return { vcombine_f32 (vcvt_f32_f64 (a.v), vcvt_f32_f64 (b.v)) }; }
inline f64x2 operator+ (f64x2 a, f64x2 b) noexcept { return { vaddq_f64 (a.v, b.v) }; }
inline f64x2 operator- (f64x2 a, f64x2 b) noexcept { return { vsubq_f64 (a.v, b.v) }; }
inline f64x2 operator* (f64x2 a, f64x2 b) noexcept { return { vmulq_f64 (a.v, b.v) }; }
inline double lane0 (f64x2 a) noexcept { return vgetq_lane_f64 (a.v, 0); }
inline double lane1 (f64x2 a) noexcept { return vgetq_lane_f64 (a.v, 1); }
inline f64x2 withLane0From (f64x2 a, f64x2 b) noexcept { return { vcopyq_laneq_f64 (a.v, 0, b.v, 0) }; }
// Takes two lanes starting at lane 1 of a followed by a, which gives [a1, a0].
inline f64x2 swapped (f64x2 a) noexcept { return { vextq_f64 (a.v, a.v, 1) }; }
inline f64x2 pairLo (f64x2 a, f64x2 b) noexcept { return { vzip1q_f64 (a.v, b.v) }; }
inline f64x2 pairHi (f64x2 a, f64x2 b) noexcept { return { vzip2q_f64 (a.v, b.v) }; }
inline f64x2 widenLow (f32x4 a) noexcept { return { vcvt_f64_f32 (vget_low_f32 (a.v)) }; }
inline f64x2 widenHigh (f32x4 a) noexcept { return { vcvt_high_f64_f32 (a.v) }; }

#else

inline f32x4 splat (float x) noexcept
{
    // The outer braces are the struct's, the inner ones the array's.
    return { { x, x, x, x } };
}
inline f32x4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
inline f32x4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
inline void store (float* p, f32x4 x) noexcept
{
    for (int k = 0; k < 4; ++k)
        p[k] = x.v[k];
}
// One scalar operation per lane. A compiler free to fuse this with a multiplication would round
// once instead of twice, which is why contraction has to be off.
inline f32x4 operator+ (f32x4 a, f32x4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
inline f32x4 operator- (f32x4 a, f32x4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
inline f32x4 operator* (f32x4 a, f32x4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
inline f32x4 positive (f32x4 a) noexcept
{
    // Written as a > 0 ? a : 0 so that NaN and -0 fail the test and give +0; the reverse test, a <
    // 0 ? 0 : a, would let both through.
    return { { a.v[0] > 0.0f ? a.v[0] : 0.0f, a.v[1] > 0.0f ? a.v[1] : 0.0f, a.v[2] > 0.0f ? a.v[2] : 0.0f,
               a.v[3] > 0.0f ? a.v[3] : 0.0f } };
}
inline f32x4 joinHalves (f32x4 a, f32x4 b) noexcept { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }
inline f32x4 evenLanes (f32x4 a) noexcept { return { { a.v[0], a.v[2], a.v[0], a.v[2] } }; }
inline f32x4 oddLanes (f32x4 a) noexcept { return { { a.v[1], a.v[3], a.v[1], a.v[3] } }; }
inline bool anyNonFinite (f32x4 x) noexcept
{
    return ! (std::isfinite (x.v[0]) && std::isfinite (x.v[1]) && std::isfinite (x.v[2]) && std::isfinite (x.v[3]));
}
inline bool anyNotBelow (f32x4 x, float limit) noexcept
{
    // The negated < matters: NaN < limit is false, so NaN counts as not below, which a test with
    // >= would miss.
    for (int k = 0; k < 4; ++k)
        if (! (std::abs (x.v[k]) < limit))
            return true;
    return false;
}
inline f32x4 unpackLo (f32x4 a, f32x4 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
inline f32x4 unpackHi (f32x4 a, f32x4 b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }
inline f32x4 lowHalves (f32x4 a, f32x4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
inline f32x4 highHalves (f32x4 a, f32x4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
// store already writes one float at a time here, so it needs no 16-byte alignment.
inline void storeUnaligned (float* p, f32x4 x) noexcept { store (p, x); }
inline f32x4 minOf (f32x4 a, f32x4 b) noexcept
{
    // The order of the operands decides ties and NaN: when b < a is false, a is kept, so a = +0
    // with b = -0 gives +0.
    f32x4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = b.v[k] < a.v[k] ? b.v[k] : a.v[k];
    return r;
}
inline f32x4 zeroUnlessFinite (f32x4 x) noexcept
{
    // x is a by-value copy, so the caller's lanes stay as they were.
    for (int k = 0; k < 4; ++k)
        if (! std::isfinite (x.v[k]))
            x.v[k] = 0.0f;
    return x;
}
inline bool anyGreater (f32x4 a, f32x4 b) noexcept
{
    return a.v[0] > b.v[0] || a.v[1] > b.v[1] || a.v[2] > b.v[2] || a.v[3] > b.v[3];
}

inline f64x2 splat (double x) noexcept { return { { x, x } }; }
inline f64x2 set (double a, double b) noexcept { return { { a, b } }; }
inline void store (double* p, f64x2 x) noexcept
{
    p[0] = x.v[0];
    p[1] = x.v[1];
}
inline f64x2 load (const double* p) noexcept { return { { p[0], p[1] } }; }
inline f64x2 operator/ (f64x2 a, f64x2 b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1] } }; }
inline f64x2 sqrt (f64x2 a) noexcept { return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]) } }; }
// Masks hold 1 where the comparison holds, 0 elsewhere.
inline f64x2 greater (f64x2 a, f64x2 b) noexcept { return { { a.v[0] > b.v[0] ? 1.0 : 0.0, a.v[1] > b.v[1] ? 1.0 : 0.0 } }; }
// These 1.0 and 0.0 lanes stand in for the bit masks of the other backends; the functions down to
// select read them in that form, so the two must change together.
inline f64x2 greaterOrEqual (f64x2 a, f64x2 b) noexcept { return { { a.v[0] >= b.v[0] ? 1.0 : 0.0, a.v[1] >= b.v[1] ? 1.0 : 0.0 } }; }
// With lanes of 0 or 1 the product is 1 only where both are 1.
inline f64x2 both (f64x2 m, f64x2 n) noexcept { return { { m.v[0] * n.v[0], m.v[1] * n.v[1] } }; }
// 1 - n turns the second mask round: m = 1 with n = 0 gives 1, m = 1 with n = 1 gives 0.
inline f64x2 butNot (f64x2 m, f64x2 n) noexcept { return { { m.v[0] * (1.0 - n.v[0]), m.v[1] * (1.0 - n.v[1]) } }; }
inline bool anyLane (f64x2 m) noexcept { return m.v[0] != 0.0 || m.v[1] != 0.0; }
inline bool allLanes (f64x2 m) noexcept { return m.v[0] != 0.0 && m.v[1] != 0.0; }
// Tests against zero and returns the chosen lane untouched. A blend such as m * x + (1 - m) * y
// would give NaN whenever the lane not chosen is infinite or NaN.
inline f64x2 select (f64x2 m, f64x2 x, f64x2 y) noexcept { return { { m.v[0] != 0.0 ? x.v[0] : y.v[0], m.v[1] != 0.0 ? x.v[1] : y.v[1] } }; }
// The casts round each double to float, as the vector conversions do, so precision is lost here
// and widening again does not bring it back.
inline f32x4 narrow (f64x2 a, f64x2 b) noexcept { return { { (float) a.v[0], (float) a.v[1], (float) b.v[0], (float) b.v[1] } }; }
inline f64x2 operator+ (f64x2 a, f64x2 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
inline f64x2 operator- (f64x2 a, f64x2 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
inline f64x2 operator* (f64x2 a, f64x2 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
inline double lane0 (f64x2 a) noexcept { return a.v[0]; }
inline double lane1 (f64x2 a) noexcept { return a.v[1]; }
// Lane 0 comes from b and lane 1 stays a's, so the order of the arguments matters.
inline f64x2 withLane0From (f64x2 a, f64x2 b) noexcept { return { { b.v[0], a.v[1] } }; }
inline f64x2 swapped (f64x2 a) noexcept { return { { a.v[1], a.v[0] } }; }
inline f64x2 pairLo (f64x2 a, f64x2 b) noexcept { return { { a.v[0], b.v[0] } }; }
inline f64x2 pairHi (f64x2 a, f64x2 b) noexcept { return { { a.v[1], b.v[1] } }; }
inline f64x2 widenLow (f32x4 a) noexcept { return { { (double) a.v[0], (double) a.v[1] } }; }
// Every float has an exact double, so widening loses nothing.
inline f64x2 widenHigh (f32x4 a) noexcept { return { { (double) a.v[2], (double) a.v[3] } }; }

#endif
} // namespace QZ_SIMD_BACKEND
} // namespace ib::simd
