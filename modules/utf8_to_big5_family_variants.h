/*
 * The conversion call of a module that writes a member of the Big5
 * family (Big5, CP950, Big5-HKSCS) from UTF-8, compiled once per
 * instruction set that helps: the shared run converter of
 * utf8_to_big5_run.inc with each set's ASCII copy (portable, SSE2, AVX2)
 * and the 32-byte block step where the processor has AVX-512 VBMI2, and
 * the scalar run converter of big5_family_runs.h. Each writer's priority
 * list takes the entries that pay on its tables; the module picks one at
 * load time, and the tests run every one the machine can, each forced in
 * turn.
 */
#ifndef MODULES_UTF8_TO_BIG5_FAMILY_VARIANTS_H
#define MODULES_UTF8_TO_BIG5_FAMILY_VARIANTS_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/big5_family.h"
#include "encodings/big5_family_direct_indexes.h"
#include "encodings/utf8.h"
#include "generic_iconv/icv_assert.h"
#include "generic_iconv/module_root.h"
#include "modules/big5_family_runs.h"
#include "modules/illegal_in_run.h"
#include "modules/unmapped_in_run.h"
#include "modules/utf8_char_in_run.h"
#include "modules/module_call_variant.h"
#include "modules/utf8_to_big5_block.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/ascii_prefix.h"
#include "simd/cpu_features.h"
#include "simd/target_region.h"

/* Every variant of each writer, in priority order (Big5's in
   utf8_to_big5_variants.h). */
extern const module_call_variant utf8_to_cp950_variants[];
extern const size_t utf8_to_cp950_variant_count;
extern const module_call_variant utf8_to_big5hkscs_variants[];
extern const size_t utf8_to_big5hkscs_variant_count;

/*
 * A member's codes below U+10000 through its flat direct index (Flat for
 * three-byte sequences, 0 below U+0800 and for surrogates; FlatLow for
 * two-byte ones), none for a character that may begin a composition
 * (Compositions::starts); beyond U+FFFF through Codec's index.
 */
template <class Codec, class Compositions, const unsigned short *Flat,
          const unsigned short *FlatLow>
struct big5_family_lookup {
    static unsigned code_2(unsigned cp) { return Compositions::starts(cp) ? 0 : FlatLow[cp]; }
    /* No test of Compositions::starts: every pair starts below U+0800,
       where Flat holds no code. */
    static unsigned code_3(unsigned cp) { return Flat[cp]; }
    /* The index refuses the overlong and surrogate forms itself. */
    static constexpr bool checks_forms_in_block = false;
    static unsigned block_code_3(unsigned cp) { return code_3(cp); }
    static constexpr bool may_compose(unsigned cp) { return Compositions::starts(cp); }
    static unsigned code_4(unsigned cp) { return big5_family_index_code(Codec::index(), cp); }
};

/* Internal to the writer's source, as its only caller: the compiler then
   folds each run converter into its call. */
namespace {

namespace big5_family_portable {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_portable<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w, const unsigned char *) {
    return utf8_to_big5_block::shifted_code_point(w);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
}  // namespace big5_family_portable

#if ICV_HAVE_X86_VARIANTS
namespace big5_family_sse2 {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_sse2<StopAtNul>(in, out, n);
}
/* No bit-field gather here: the lookup is the shorter way (up to 15%
   faster on Chinese, a few hundredths on other text, measured). */
inline unsigned three_byte_code_point(uint32_t w, const unsigned char *at) {
    return utf8_to_big5_block::looked_up_code_point(w, at[2]);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
}  // namespace big5_family_sse2

namespace big5_family_avx2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx2<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w, const unsigned char *) {
    return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace big5_family_avx2

namespace big5_family_avx512vbmi2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX512VBMI2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx512bw<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w, const unsigned char *) {
    return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u);
}
ICV_BLOCKS_32
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace big5_family_avx512vbmi2
#endif

}  // namespace

/*
 * The calls of the writer of Codec's member, whose descriptor is To,
 * whose composition table (read where UTF-8 is read) is RunCompose and
 * whose flat direct index is Flat and FlatLow.
 */
template <class Codec, class Compositions, const encoding_desc *To,
          const compose_record *RunCompose, const unsigned short *Flat,
          const unsigned short *FlatLow>
struct utf8_to_big5_family_calls {
    using run = utf8_to_big5_family_run<Codec, Compositions, Flat, FlatLow>;
    using lookup = big5_family_lookup<Codec, Compositions, Flat, FlatLow>;
    struct scalar_codecs : pair_codecs<utf8_codec, Codec>, run {
        static constexpr bool has_run_converter = true;
        static constexpr const compose_record *run_compose_table = RunCompose;
        using run::convert_run;
    };
    static size_t scalar(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
        return icv_binding_iconv<scalar_codecs>(&utf8_desc, To, st, in, il, out, ol);
    }
    struct portable_codecs : scalar_codecs {
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) {
            big5_family_portable::convert_run<lookup>(st, in, il, out, ol);
        }
    };
    static size_t portable(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
        return icv_binding_iconv<portable_codecs>(&utf8_desc, To, st, in, il, out, ol);
    }
#if ICV_HAVE_X86_VARIANTS
    struct avx512vbmi2_codecs : scalar_codecs {
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) {
            big5_family_avx512vbmi2::convert_run<lookup>(st, in, il, out, ol);
        }
    };
    static size_t avx512vbmi2(generic_iconv_state *st, char **in, size_t *il, char **out,
                              size_t *ol) {
        return icv_binding_iconv<avx512vbmi2_codecs>(&utf8_desc, To, st, in, il, out, ol);
    }
    struct sse2_codecs : scalar_codecs {
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) {
            big5_family_sse2::convert_run<lookup>(st, in, il, out, ol);
        }
    };
    static size_t sse2(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
        return icv_binding_iconv<sse2_codecs>(&utf8_desc, To, st, in, il, out, ol);
    }
    struct avx2_codecs : scalar_codecs {
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) {
            big5_family_avx2::convert_run<lookup>(st, in, il, out, ol);
        }
    };
    static size_t avx2(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
        return icv_binding_iconv<avx2_codecs>(&utf8_desc, To, st, in, il, out, ol);
    }
#endif
};

#endif
