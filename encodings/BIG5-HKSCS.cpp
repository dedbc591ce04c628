/*
 * Big5-HKSCS (HKSCS-2008), the Hong Kong standard: Big5 with about five
 * thousand more characters from lead byte 0x87 on, many above U+FFFF, and
 * four codes that stand for two characters each.
 *
 * The four codes read as placeholders; the module's composition table
 * (big5hkscs_compositions) splits a placeholder into its two characters
 * when UTF-8 is written and builds it from them when UTF-8 is read. A
 * lone first character has a code of its own (U+00CA is 8866).
 *
 * Stateless like Big5: no private data, no checkpoints, no reset
 * sequence, no wide-character form.
 */
#include "encodings/big5hkscs.h"
#include "encodings/encoding_common.h"

namespace {

constexpr compose_record composition(unsigned code, unsigned first, unsigned second) {
    return {{first, second, 0, 0}, 2, BIG5_FAMILY_PLACEHOLDER_MIN + code};
}

}  // namespace

extern "C" {

const compose_record big5hkscs_compositions[BIG5HKSCS_COMPOSITIONS_LEN] = {
    composition(0x8862, 0x00CA, 0x0304),
    composition(0x8864, 0x00CA, 0x030C),
    composition(0x88A3, 0x00EA, 0x0304),
    composition(0x88A5, 0x00EA, 0x030C),
};

int ucs4_to_big5hkscs_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
    // One value per call whatever the length: the transliteration path
    // passes all that remains of its result.
    (void)ucs4_len;
    const unsigned value = *ucs4;
    if (value >= BIG5_FAMILY_PLACEHOLDER_MIN) {
        for (const compose_record &r : big5hkscs_compositions) {
            if (r.result == value) {
                *inc = value - BIG5_FAMILY_PLACEHOLDER_MIN;
                return 4;
            }
        }
        return 0;
    }
    return big5_family_ucs4_to_inc(inc, value, unicode_big5hkscs_tab, UNICODE_BIG5HKSCS_TAB_LEN);
}

int big5hkscs_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
    return big5_family_inc_to_ucs4(ucs4, ucs4_len, inc, big5hkscs_unicode_tab,
                                   big5hkscs_unicode_tab_len);
}

int read_big5hkscs_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        unsigned *inc) {
    return read_big5_family_char<
        BIG5HKSCS_FIRST_LEAD,
        big5_family_reads_ascii_trail<BIG5HKSCS_FIRST_LEAD, big5hkscs_ascii_trail_codes>>(
        st, inbuf, inbytesleft, inc);
}

int output_big5hkscs_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                          size_t outbytesleft) {
    return output_big5_family_char(st, inc, outbuf, outbytesleft);
}

constinit const encoding_desc big5hkscs_desc = big5_family_desc(
    read_big5hkscs_char, output_big5hkscs_char, big5hkscs_inc_to_ucs4, ucs4_to_big5hkscs_inc);

}  // extern "C"
