/*
 * Big5: lookup between UCS-4 and Big5 incs, the byte and wide-character
 * readers and writers, and the descriptor that hands them to the engine.
 *
 * Big5 is stateless: no private data, no checkpoints, no reset sequence.
 */
#include <errno.h>
#include <string.h>

#include "encodings/big5.h"
#include "encodings/encoding_common.h"
#include "generic_iconv/icv_assert.h"

namespace {

// The high bit of a byte: a one-byte Big5 character is below it.
constexpr unsigned MSB = 0x80;

}  // namespace

extern "C" {

int binsearch(unsigned key, const tab_entry *table, int count) {
    const tab_entry *e = search_big5_family_tab(key, table, count);
    return e == nullptr ? -1 : static_cast<int>(e - table);
}

// One UCS-4 value to 0, 1 or 2 Big5 bytes; returns the count.
static size_t ucs4_to_big5(unsigned ucs4, unsigned char *mb) {
    assert(mb);
    if (ucs4 < MSB) {
        mb[0] = static_cast<unsigned char>(ucs4);
        return 1;
    }
    // Every key lies in the BMP; the bisection searches only the records
    // of the value's own page, which the generator indexed.
    if (ucs4 > 0xFFFF)
        return 0;
    const int first = unicode_big5_page_start[ucs4 >> 8];
    const int end = unicode_big5_page_start[(ucs4 >> 8) + 1];
    const int i = binsearch(ucs4, unicode_big5_tab + first, end - first);
    if (i < 0)
        return 0;
    const unsigned code = unicode_big5_tab[first + i].value;
    mb[0] = static_cast<unsigned char>(code >> 8);
    mb[1] = static_cast<unsigned char>(code);
    return 2;
}

// The assertion text is fixed as it stands; its grouping of && inside ||
// is what the compiler would flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
// 1 or 2 Big5 bytes to one UCS-4 value; returns len, or 0 without equivalent.
static int big5_to_ucs4(unsigned *ucs4, const unsigned char *mb, size_t len) {
    assert(mb && (len == 1 && *mb < MSB) || len == 2);
    if (len == 1) {
        *ucs4 = mb[0];
        return 1;
    }
    const unsigned key = (static_cast<unsigned>(mb[0]) << 8) | mb[1];
    // Searched over the records that the linked table holds.
    const int i = binsearch(key, big5_unicode_tab, big5_unicode_tab_len);
    if (i < 0)
        return 0;
    *ucs4 = big5_unicode_tab[i].value;
    return 2;
}
#pragma GCC diagnostic pop

int ucs4_to_big5_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
    // One value per call whatever the length: the transliteration path
    // passes all that remains of its result.
    (void)ucs4_len;
    unsigned char mb[4];
    const size_t len = ucs4_to_big5(*ucs4, mb);
    if (len == 0)
        return 0;
    mb_to_inc(mb, len, inc);
    return 4;
}

int big5_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
    unsigned char mb[4];
    size_t len;
    inc_to_mb(mb, &len, inc);
    unsigned value;
    if (big5_to_ucs4(&value, mb, len) == 0)
        return 0;
    *ucs4 = value;
    *ucs4_len = 4;
    return 4;
}

int big5_to_wc(wchar_t *pwc, const unsigned char *mb, size_t len) {
    return __mbtowc_dense_big5(nullptr, pwc, reinterpret_cast<const char *>(mb), len);
}

int wc_to_big5(unsigned char *mb, wchar_t wc) {
    return __wctomb_dense_big5(nullptr, reinterpret_cast<char *>(mb), wc);
}

int read_big5_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                   unsigned *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    return read_big5_family_char<
        BIG5_FIRST_LEAD, big5_family_reads_ascii_trail<BIG5_FIRST_LEAD, big5_ascii_trail_codes>>(
        st, inbuf, inbytesleft, inc);
}

int read_big5_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    unsigned *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 4) {
        st->_errno = EINVAL;
        return 0;
    }
    unsigned unit;
    memcpy(&unit, inbuf, sizeof unit);
    if (unit == 0) {
        *inc = 0;
        return 4;
    }
    unsigned char mb[4];
    const int len = wc_to_big5(mb, static_cast<wchar_t>(unit));
    if (len <= 0) {
        st->_errno = EILSEQ;
        return 4;
    }
    mb_to_inc(mb, static_cast<size_t>(len), inc);
    return 4;
}

int output_big5_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                     size_t outbytesleft) {
    return output_big5_family_char(st, inc, outbuf, outbytesleft);
}

int output_big5_wchar(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                      size_t outbytesleft) {
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    unsigned char mb[4];
    size_t len;
    inc_to_mb(mb, &len, inc);
    // An inc that is no Big5 character has no dense form: write nothing
    // rather than an undefined unit, and keep the caller's errno.
    const int saved_errno = errno;
    wchar_t wc;
    if (big5_to_wc(&wc, mb, len) < 0) {
        errno = saved_errno;
        return 0;
    }
    const unsigned unit = static_cast<unsigned>(wc);
    memcpy(outbuf, &unit, sizeof unit);
    return 4;
}

constinit const encoding_desc big5_desc =
    big5_family_desc(read_big5_char, output_big5_char, big5_inc_to_ucs4, ucs4_to_big5_inc,
                     read_big5_wchar, output_big5_wchar);

}  // extern "C"
