/* The UTF-8 to CP950 conversion call per instruction set. */
#include "encodings/cp950.h"
#include "modules/utf8_to_big5_family_variants.h"

namespace {
using calls = utf8_to_big5_family_calls<cp950_codec, no_composition_starts, &cp950_desc, nullptr>;
}  // namespace

const module_call_variant utf8_to_cp950_variants[] = {
    {"scalar", 0, calls::scalar},
#if ICV_HAVE_X86_VARIANTS
    {"avx512vbmi2", CPU_AVX512VBMI2, calls::avx512vbmi2},
#endif
};
const size_t utf8_to_cp950_variant_count = sizeof utf8_to_cp950_variants / sizeof *utf8_to_cp950_variants;

ICV_NOT_INSTRUMENTED module_call utf8_to_cp950_best_call(unsigned cpu) {
    (void)cpu;
#if ICV_HAVE_X86_VARIANTS
    if (cpu & CPU_AVX512VBMI2) return calls::avx512vbmi2;
#endif
    return calls::scalar;
}
