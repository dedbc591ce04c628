/*
 * A region of code compiled for a wider instruction set than the
 * build's baseline. Every function defined between ICV_TARGET_BEGIN(t)
 * and ICV_TARGET_END, templates included, is compiled for target t, so
 * that a kernel written once as a template can be instantiated per
 * instruction set. Include every header the region needs before it opens.
 *
 * Code of a region runs only after cpu_features() has said that the
 * processor and the operating system support it.
 */
#ifndef SIMD_TARGET_REGION_H
#define SIMD_TARGET_REGION_H

#define ICV_PRAGMA(x) _Pragma(#x)

#if defined(__x86_64__)
#define ICV_HAVE_X86_VARIANTS 1
/* The targets of the variants; a kernel of a region must not ask for more. */
#define ICV_TARGET_AVX2 "avx2,bmi,bmi2"
#define ICV_TARGET_AVX512 "avx512f,avx512bw,avx512vl,avx2,bmi,bmi2"
#define ICV_TARGET_AVX512VBMI2 "avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2,popcnt"
#else
#define ICV_HAVE_X86_VARIANTS 0
#endif

#if defined(__clang__)
#define ICV_TARGET_BEGIN(t) \
    ICV_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define ICV_TARGET_END ICV_PRAGMA(clang attribute pop)
#else
#define ICV_TARGET_BEGIN(t) ICV_PRAGMA(GCC push_options) ICV_PRAGMA(GCC target(t))
#define ICV_TARGET_END ICV_PRAGMA(GCC pop_options)
#endif

#endif
