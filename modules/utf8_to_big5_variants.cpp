/*
 * The UTF-8 to Big5 conversion call per instruction set: the engine's
 * loop compiled for the pair, each with a run converter instantiated in
 * its instruction set's target region. The widest converts 32-byte
 * blocks of ASCII and three-byte characters mixed; the others copy runs
 * of ASCII in blocks and convert mixed text one character a step,
 * selecting between the ASCII and the three-byte result without a branch.
 * An AVX-512 BW variant (the AVX2 one with 64-byte ASCII copies) was
 * slower than AVX2 on dense Chinese and is left out.
 */
#include <stddef.h>
#include <stdint.h>

#include "encodings/big5.h"
#include "encodings/big5_direct_index.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_root.h"
#include "modules/unmapped_in_run.h"
#include "modules/utf8_to_big5_block.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/ascii_prefix.h"
#include "simd/cpu_features.h"
#include "simd/target_region.h"

namespace {

using utf8_to_big5_block::shifted_code_point;

/* Big5's codes: the flat direct index, 0 below U+0800 and for surrogates. */
struct big5_lookup {
    static unsigned code_2(unsigned cp) { return big5_direct_code_2(cp); }
    static unsigned code_3(unsigned cp) { return big5_direct_code_3(cp); }
    static constexpr bool checks_forms_in_block = false;
    static unsigned block_code_3(unsigned cp) { return big5_direct_code_3(cp); }
    static constexpr bool may_compose(unsigned) { return false; }
};

/* The loop for one variant, whose namespace holds convert_run. */
#define ICV_UTF8_BIG5_CALL(ns)                                                                 \
    struct ns##_codecs : pair_codecs<utf8_codec, big5_codec> {                                 \
        static constexpr bool has_run_converter = true;                                        \
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,    \
                                size_t *ol) {                                                  \
            ns::convert_run<big5_lookup>(st, in, il, out, ol);                                 \
        }                                                                                      \
    };                                                                                         \
    size_t ns##_call(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) { \
        return icv_binding_iconv<ns##_codecs>(&utf8_desc, &big5_desc, st, in, il, out, ol);    \
    }

namespace portable {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_portable<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) {
    return shifted_code_point(w);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
}  // namespace portable
ICV_UTF8_BIG5_CALL(portable)

#if ICV_HAVE_X86_VARIANTS
namespace sse2 {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_sse2<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) {
    return shifted_code_point(w);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
}  // namespace sse2
ICV_UTF8_BIG5_CALL(sse2)

namespace avx2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx2<StopAtNul>(in, out, n);
}
/* pext gathers the payload bits once the bytes stand in reading order. */
inline unsigned three_byte_code_point(uint32_t w) {
    return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx2
ICV_UTF8_BIG5_CALL(avx2)

namespace avx512vbmi2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX512VBMI2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx512bw<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) {
    return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u);
}
ICV_BLOCKS_32
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx512vbmi2
ICV_UTF8_BIG5_CALL(avx512vbmi2)
#endif

}  // namespace

/* Widest first; each entry is kept only while it beats every one after it. */
const module_call_variant utf8_to_big5_variants[] = {
#if ICV_HAVE_X86_VARIANTS
    {"avx512-vbmi2", CPU_AVX512VBMI2, avx512vbmi2_call},
    {"avx2", CPU_AVX2_BMI2, avx2_call},
    {"sse2", 0, sse2_call},
#endif
    {"portable", 0, portable_call},
};
const size_t utf8_to_big5_variant_count =
    sizeof utf8_to_big5_variants / sizeof *utf8_to_big5_variants;
