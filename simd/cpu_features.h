/*
 * What the processor and the operating system let the variants use,
 * read with cpuid and xgetbv.
 *
 * Safe in a load-time resolver (ifunc): it calls nothing, touches no
 * global data and is not instrumented, since a resolver may run before
 * the C library and the sanitizer runtimes are ready.
 */
#ifndef SIMD_CPU_FEATURES_H
#define SIMD_CPU_FEATURES_H

enum cpu_feature : unsigned {
    CPU_AVX2_BMI2 = 1u << 0, /* AVX2, BMI1, BMI2, with the ymm state saved */
    CPU_AVX512BW = 1u << 1,  /* AVX-512 F, BW, VL, with the zmm state saved */
    CPU_AVX512VBMI2 = 1u << 2, /* the same, VBMI2 (byte compress and expand) and POPCNT */
};

#if defined(__clang__) && __has_attribute(disable_sanitizer_instrumentation)
/* no_sanitize("thread") still lets clang call the thread sanitizer at
   function entry, which crashes a resolver that runs before its runtime. */
#define ICV_NOT_INSTRUMENTED __attribute__((disable_sanitizer_instrumentation, noinline))
#elif defined(__clang__)
#define ICV_NOT_INSTRUMENTED \
    __attribute__((no_sanitize("address", "undefined", "thread", "coverage"), noinline))
#else
#define ICV_NOT_INSTRUMENTED \
    __attribute__((no_sanitize("address", "undefined", "thread"), no_instrument_function, noinline))
#endif

#if defined(__x86_64__)
[[maybe_unused]] ICV_NOT_INSTRUMENTED static unsigned cpu_features(void) {
    unsigned a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0u), "c"(0u));
    const unsigned max_leaf = a;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1, popcnt = (c >> 23) & 1;
    if (!osxsave || !avx || max_leaf < 7) return 0;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0u));
    (void)xcr0_hi;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7u), "c"(0u));
    unsigned features = 0;
    const bool ymm_saved = (xcr0_lo & 0x6u) == 0x6u;
    const bool zmm_saved = (xcr0_lo & 0xE6u) == 0xE6u;
    const bool bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
    const bool avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1, avx512vl = (b >> 31) & 1;
    const bool avx512vbmi2 = (c >> 6) & 1;
    if (ymm_saved && avx2 && bmi1 && bmi2) features |= CPU_AVX2_BMI2;
    if ((features & CPU_AVX2_BMI2) && zmm_saved && avx512f && avx512bw && avx512vl)
        features |= CPU_AVX512BW;
    if ((features & CPU_AVX512BW) && avx512vbmi2 && popcnt) features |= CPU_AVX512VBMI2;
    return features;
}
#else
[[maybe_unused]] static inline unsigned cpu_features(void) { return 0; }
#endif

#endif
