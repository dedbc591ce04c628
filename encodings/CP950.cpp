/*
 * CP950, the Windows code page of Taiwan: Big5 with the euro sign, a
 * handful of rows that Windows reads its own way, the ETEN extensions at
 * F9D6..F9FE and the user-defined rows read as the Private Use Area.
 *
 * Stateless like Big5: no private data, no checkpoints, no reset
 * sequence, no wide-character form.
 */
#include "encodings/cp950.h"
#include "encodings/encoding_common.h"

extern "C" {

int ucs4_to_cp950_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
    // One value per call whatever the length: the transliteration path
    // passes all that remains of its result.
    (void)ucs4_len;
    return big5_family_ucs4_to_inc(inc, *ucs4, unicode_cp950_tab, UNICODE_CP950_TAB_LEN);
}

int cp950_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
    return big5_family_inc_to_ucs4(ucs4, ucs4_len, inc, cp950_unicode_tab, cp950_unicode_tab_len);
}

int read_cp950_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    unsigned *inc) {
    return read_big5_family_char<
        CP950_FIRST_LEAD, big5_family_reads_ascii_trail<CP950_FIRST_LEAD, cp950_ascii_trail_codes>>(
        st, inbuf, inbytesleft, inc);
}

int output_cp950_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                      size_t outbytesleft) {
    return output_big5_family_char(st, inc, outbuf, outbytesleft);
}

constinit const encoding_desc cp950_desc =
    big5_family_desc(read_cp950_char, output_cp950_char, cp950_inc_to_ucs4, ucs4_to_cp950_inc);

}  // extern "C"
