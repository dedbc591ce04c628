/*
 * The UTF-8 to Big5-HKSCS conversion call per instruction set. Its run
 * converters stop in front of U+00CA and U+00EA, the first characters of
 * the pairs that have a code of their own: the cycle decides what follows.
 */
#include "encodings/big5hkscs.h"
#include "modules/utf8_to_big5_family_variants.h"

namespace {
struct pair_starts {
    static constexpr bool starts(unsigned ucs4) { return ucs4 == 0x00CA || ucs4 == 0x00EA; }
};
using calls =
    utf8_to_big5_family_calls<big5hkscs_codec, pair_starts, &big5hkscs_desc, big5hkscs_compositions,
                              big5hkscs_direct_index, big5hkscs_direct_index_low>;
}  // namespace

/* Widest first; the scalar run, in plain C++, last. */
const module_call_variant utf8_to_big5hkscs_variants[] = {
#if ICV_HAVE_X86_VARIANTS
    {"avx512-vbmi2", CPU_AVX512VBMI2, calls::avx512vbmi2},
    {"avx2", CPU_AVX2_BMI2, calls::avx2},
    {"sse2", 0, calls::sse2},
#endif
    {"portable", 0, calls::scalar},
};
const size_t utf8_to_big5hkscs_variant_count =
    sizeof utf8_to_big5hkscs_variants / sizeof *utf8_to_big5hkscs_variants;
