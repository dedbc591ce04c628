/* The UTF-8 to CP950 conversion call per instruction set. */
#include "encodings/cp950.h"
#include "modules/utf8_to_big5_family_variants.h"

namespace {
using calls = utf8_to_big5_family_calls<cp950_codec, no_composition_starts, &cp950_desc, nullptr,
                                        cp950_direct_index, cp950_direct_index_low>;
}  // namespace

/* Widest first; the scalar run, in plain C++, last. */
const module_call_variant utf8_to_cp950_variants[] = {
#if ICV_HAVE_X86_VARIANTS
    {"avx512-vbmi2", CPU_AVX512VBMI2, calls::avx512vbmi2},
    {"avx2", CPU_AVX2_BMI2, calls::avx2},
    {"sse2", 0, calls::sse2},
#endif
    {"portable", 0, calls::scalar},
};
const size_t utf8_to_cp950_variant_count =
    sizeof utf8_to_cp950_variants / sizeof *utf8_to_cp950_variants;
