/*
 * The instruction-set variants of a writer's conversion call, in one
 * priority list per writer, widest first: the load-time choice takes the
 * first entry that runs here, and the tests, fuzz targets and benchmarks
 * iterate over the same list, so that no variant can be chosen but never
 * tested, or tested but never chosen.
 *
 * Names are those of the tiers: "avx512-vbmi2", "avx512bw", "avx2",
 * "sse2" (the x86-64 baseline), "portable" (plain C++, the last resort).
 */
#ifndef MODULES_MODULE_CALL_VARIANT_H
#define MODULES_MODULE_CALL_VARIANT_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"
#include "simd/cpu_features.h"

using module_call = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

struct module_call_variant {
    const char *name;
    unsigned cpu_needs; /* cpu_feature bits, all required */
    module_call call;
};

/* Whether every feature the variant uses is active; safe in a resolver. */
[[maybe_unused]] ICV_NOT_INSTRUMENTED static bool variant_runs_here(const module_call_variant &v,
                                                                    unsigned cpu) {
    return (v.cpu_needs & cpu) == v.cpu_needs;
}

/* The first variant of the list that runs here; safe in a resolver. The
   last entry of every list needs nothing. */
[[maybe_unused]] ICV_NOT_INSTRUMENTED static const module_call_variant *chosen_variant(
    const module_call_variant *list, size_t count, unsigned cpu) {
    size_t i = 0;
    while (i + 1 < count && !variant_runs_here(list[i], cpu))
        ++i;
    return &list[i];
}

#endif
