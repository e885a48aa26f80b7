#pragma once

// The one choice of vector backend for every lane operation of the product:
// SSE2 on x86-64 (its baseline), NEON on 64-bit ARM, plain arrays elsewhere,
// or plain arrays everywhere when QZ_SIMD_FORCE_PLAIN is set (the CMake
// option of that name, or one file's compile definition in the lanes test).
// Each operation's result is defined by its SSE2 form, bit for bit; the
// other backends reproduce it (tests/simd/LanesTest.cpp).

#if defined(QZ_SIMD_FORCE_PLAIN) && QZ_SIMD_FORCE_PLAIN
// Plain arrays.
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define QZ_SIMD_SSE2 1
 #include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
 #define QZ_SIMD_NEON 1
 #include <arm_neon.h>
#endif

// The lane types differ per backend, so each backend's functions live in a
// namespace of their own: a program that mixes two (the lanes test beside
// the product) then cannot link one backend's inline function into the
// other's caller.
#if QZ_SIMD_SSE2
 #define QZ_SIMD_BACKEND sse2
#elif QZ_SIMD_NEON
 #define QZ_SIMD_BACKEND neon
#else
 #define QZ_SIMD_BACKEND plain
#endif
