/*
 * What the variants may use: the features that the C library reports
 * active (CPU_FEATURE_ACTIVE), so that its CPU tunable narrows the choice
 * as it narrows the C library's own string functions:
 *
 *   GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512VL   AVX2 code
 *   ...,-AVX2,-AVX,-BMI2                                            SSE2 code
 *
 * Without that header, cpuid and xgetbv say what the processor and the
 * operating system support.
 *
 * Safe in a load-time resolver (ifunc): it touches no global data of its
 * own and is not instrumented, since a resolver may run before the
 * sanitizer runtimes are ready. The one call it makes, the C library's
 * feature lookup, is meant for resolvers and reads data that the dynamic
 * loader filled in before any object is relocated.
 */
#ifndef SIMD_CPU_FEATURES_H
#define SIMD_CPU_FEATURES_H

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
/* The header's inline functions return the C type _Bool, which clang's
   C++ does not know; they are not called here. */
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define ICV_HAVE_CPU_FEATURE_ACTIVE 1
#endif
#endif

/* Each bit stands for every feature that a tier of variants uses; a
   wider tier's bit is set only with the narrower ones. */
enum cpu_feature : unsigned {
    CPU_AVX2_BMI2 = 1u << 0,   /* AVX, AVX2, BMI1, BMI2, with the ymm state saved */
    CPU_AVX512BW = 1u << 1,    /* the same, and AVX-512 F, BW, VL, with the zmm state saved */
    CPU_AVX512VBMI2 = 1u << 2, /* the same, and VBMI2 (byte compress and expand) and POPCNT */
};

#if defined(__clang__) && __has_attribute(disable_sanitizer_instrumentation)
/* no_sanitize("thread") still lets clang call the thread sanitizer at
   function entry, which crashes a resolver that runs before its runtime;
   disable_sanitizer_instrumentation alone still lets clang 14 check loads
   against the address sanitizer's shadow, which is not mapped yet. */
#define ICV_NOT_INSTRUMENTED                          \
    __attribute__((disable_sanitizer_instrumentation, \
                   no_sanitize("address", "undefined", "thread", "coverage"), noinline))
#elif defined(__clang__)
#define ICV_NOT_INSTRUMENTED \
    __attribute__((no_sanitize("address", "undefined", "thread", "coverage"), noinline))
#else
#define ICV_NOT_INSTRUMENTED \
    __attribute__((no_sanitize("address", "undefined", "thread"), no_instrument_function, noinline))
#endif

/* The tier bits from the single features, each of a wider tier needing
   every one of the narrower tiers as well; a macro, since a resolver must
   call no function that the sanitizers instrument. */
#define ICV_CPU_TIERS(avx, avx2, bmi1, bmi2, avx512f, avx512bw, avx512vl, avx512vbmi2, popcnt) \
    ((avx) && (avx2) && (bmi1) && (bmi2)                                                       \
         ? CPU_AVX2_BMI2 |                                                                     \
               ((avx512f) && (avx512bw) && (avx512vl)                                          \
                    ? CPU_AVX512BW | ((avx512vbmi2) && (popcnt) ? CPU_AVX512VBMI2 : 0u)        \
                    : 0u)                                                                      \
         : 0u)

/* The tier bits from what cpuid and xgetbv return: leaf 1's ECX, leaf 7's
   EBX and ECX, and XCR0's low word (which states the operating system
   saves). A macro for the same reason; written apart from the reading so
   that a test can give it every register value. */
#define ICV_CPU_TIERS_FROM_CPUID(leaf1_ecx, leaf7_ebx, leaf7_ecx, xcr0)                           \
    ((((leaf1_ecx) >> 27) & 1u) == 0 || (((leaf1_ecx) >> 28) & 1u) == 0                           \
         ? 0u                                                                                     \
         : ICV_CPU_TIERS(((xcr0)&0x6u) == 0x6u, ((xcr0)&0x6u) == 0x6u && ((leaf7_ebx) >> 5 & 1u), \
                         (leaf7_ebx) >> 3 & 1u, (leaf7_ebx) >> 8 & 1u,                            \
                         ((xcr0)&0xE6u) == 0xE6u && ((leaf7_ebx) >> 16 & 1u),                     \
                         ((xcr0)&0xE6u) == 0xE6u && ((leaf7_ebx) >> 30 & 1u),                     \
                         ((xcr0)&0xE6u) == 0xE6u && ((leaf7_ebx) >> 31 & 1u),                     \
                         (leaf7_ecx) >> 6 & 1u, (leaf1_ecx) >> 23 & 1u))

#if defined(__x86_64__) && defined(ICV_HAVE_CPU_FEATURE_ACTIVE)
/* CPU_FEATURE_ACTIVE spelt out: the header's inline function would be
   compiled, and instrumented, out of line in unoptimised builds. */
#define ICV_CPU_ACTIVE(name)                               \
    ((__x86_get_cpuid_feature_leaf(x86_cpu_##name / 128u)  \
          ->active_array[(x86_cpu_##name % 128u) / 32u] >> \
      (x86_cpu_##name % 32u)) &                            \
     1u)

[[maybe_unused]] ICV_NOT_INSTRUMENTED static unsigned cpu_features(void) {
    /* "Active" already includes the operating system saving the state. */
    return ICV_CPU_TIERS(ICV_CPU_ACTIVE(AVX), ICV_CPU_ACTIVE(AVX2), ICV_CPU_ACTIVE(BMI1),
                         ICV_CPU_ACTIVE(BMI2), ICV_CPU_ACTIVE(AVX512F), ICV_CPU_ACTIVE(AVX512BW),
                         ICV_CPU_ACTIVE(AVX512VL), ICV_CPU_ACTIVE(AVX512_VBMI2),
                         ICV_CPU_ACTIVE(POPCNT));
}
#elif defined(__x86_64__)
[[maybe_unused]] ICV_NOT_INSTRUMENTED static unsigned cpu_features(void) {
    unsigned a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0u), "c"(0u));
    const unsigned max_leaf = a;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
    const unsigned leaf1_ecx = c;
    /* xgetbv exists only with OSXSAVE. */
    if (((leaf1_ecx >> 27) & 1u) == 0 || max_leaf < 7)
        return 0;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0u));
    (void)xcr0_hi;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7u), "c"(0u));
    return ICV_CPU_TIERS_FROM_CPUID(leaf1_ecx, b, c, xcr0_lo);
}
#else
[[maybe_unused]] static inline unsigned cpu_features(void) {
    return 0;
}
#endif

/* The name of the widest tier of variants that runs with these features,
   as the writers' priority lists name their entries. No writer has an
   AVX-512 BW variant (it was not faster than AVX2), so that tier runs
   the AVX2 code. */
[[maybe_unused]] static inline const char *cpu_tier_name(unsigned cpu) {
#if defined(__x86_64__)
    if (cpu & CPU_AVX512VBMI2)
        return "avx512-vbmi2";
    if (cpu & CPU_AVX2_BMI2)
        return "avx2";
    return "sse2";
#else
    (void)cpu;
    return "portable";
#endif
}

#endif
