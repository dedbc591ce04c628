/*
 * UTF-8: the reader and writer of the byte form and of the UCS-4 wide
 * form, the identity conversions (a UTF-8 inc is its code point), the
 * side's private data and the descriptor.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "encodings/encoding_common.h"
#include "encodings/utf8.h"
#include "generic_iconv/icv_assert.h"

/* The replacement character of a UTF-8 target: U+FFFD. */
static const unsigned NON_ID_CHAR[] = {0xFFFD};

/* Sequence length by first byte; -2: the byte cannot start a sequence. */
static constexpr signed char number_of_bytes_in_utf8_char[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(1),  R16(1),  R16(1),  R16(1),  R16(1), R16(1), R16(1), R16(1), /* 00-7F */
    R16(-2), R16(-2), R16(-2), R16(-2),                                 /* 80-BF */
    -2,      -2,      2,       2,       2,      2,      2,      2,
    2,       2,       2,       2,       2,      2,      2,      2, /* C0-CF */
    R16(2),                                                        /* D0-DF */
    R16(3),                                                        /* E0-EF */
    4,       4,       4,       4,       4,      4,      4,      4,
    5,       5,       5,       5,       6,      6,      -2,     -2, /* F0-FF */
#undef R16
};

/*
 * Highest second byte that still makes an overlong form after each lead
 * that can start one (E0, F0, F8, FC); 0 for every other lead. Overlong
 * forms are refused: they are the classic way to slip "/" or NUL past a
 * validator.
 */
static constexpr unsigned char overlong_second_byte_max(unsigned char lead) {
    switch (lead) {
        case 0xE0:
            return 0x9F;
        case 0xF0:
            return 0x8F;
        case 0xF8:
            return 0x87;
        case 0xFC:
            return 0x83;
        default:
            return 0;
    }
}

static inline bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

extern "C" int read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf,
                              size_t inbytesleft, unsigned *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);

    const unsigned char lead = inbuf[0];
    const int ret_len = number_of_bytes_in_utf8_char[lead];
    if (ret_len == 1) {
        *inc = lead;
        return 1;
    }
    if (ret_len < 0) {
        st->_errno = EILSEQ;
        return 1;
    }
    const size_t len = static_cast<size_t>(ret_len);
    const unsigned char overlong_max = overlong_second_byte_max(lead);
    for (size_t i = 1; i < len; ++i) {
        if (i == inbytesleft) {
            st->_errno = EINVAL;
            return 0;
        }
        const unsigned char b = inbuf[i];
        if (!is_continuation(b) || (i == 1 && b <= overlong_max)) {
            // The illegal sequence is the maximal subpart: the bytes that
            // could still begin a well-formed sequence. The byte that
            // revealed the error is not part of it and is read afresh, so
            // a policy that drops or replaces the sequence keeps a valid
            // character that follows.
            st->_errno = EILSEQ;
            return static_cast<int>(i);
        }
    }

    assert(ret_len);
    unsigned value = lead & (0x7Fu >> len);
    for (size_t i = 1; i < len; ++i)
        value = (value << 6) | (inbuf[i] & 0x3Fu);
    *inc = value;
    return ret_len;
}

extern "C" int read_utf8_wchar(generic_iconv_state *st, const unsigned char *inbuf,
                               size_t inbytesleft, unsigned *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 4) {
        st->_errno = EINVAL;
        return static_cast<int>(inbytesleft);
    }
    unsigned value;
    memcpy(&value, inbuf, sizeof value);
    if (value == 0xFFFE || value == 0xFFFF) {
        st->_errno = EILSEQ;
        return 4;
    }
    *inc = value;
    return 4;
}

extern "C" int output_utf8_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                                size_t outbytesleft) {
    if (inc < 0x80) {
        if (outbytesleft < 1) {
            st->_errno = E2BIG;
            return 0;
        }
        outbuf[0] = static_cast<unsigned char>(inc);
        return 1;
    }
    size_t len;
    unsigned char first;
    if (inc < 0x800) {
        len = 2;
        first = 0xC0;
    } else if (inc < 0x10000) {
        len = 3;
        first = 0xE0;
    } else if (inc < 0x200000) {
        len = 4;
        first = 0xF0;
    } else if (inc < 0x4000000) {
        len = 5;
        first = 0xF8;
    } else if (inc < 0x80000000u) {
        len = 6;
        first = 0xFC;
    } else
        return 0; /* no UTF-8 form: nothing written, no error */

    unsigned char form[6];
    unsigned v = inc;
    for (size_t i = len - 1; i > 0; --i) {
        form[i] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    form[0] = static_cast<unsigned char>(first | v);
    if (len > outbytesleft) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, form, len);
    return static_cast<int>(len);
}

extern "C" int output_utf8_wchar(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                                 size_t outbytesleft) {
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, &inc, sizeof inc);
    return 4;
}

extern "C" int dummy_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
    if (inc == 0xFFFFFFFFu)
        return -1;
    *ucs4 = inc;
    *ucs4_len = 4;
    return 4;
}

extern "C" int dummy_ucs4_to_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
    assert(ucs4_len == sizeof(unsigned));
    *inc = *ucs4;
    return 4;
}

extern "C" int init_unicode_udata(void **udata) {
    if (*udata == NULL) {
        void *block = malloc(8);
        if (block == NULL) {
            errno = ENOMEM;
            return -1;
        }
        memset(block, 0, 8);
        *udata = block;
    }
    unsigned first;
    memcpy(&first, *udata, sizeof first);
    first &= 0xFFFFF000u;
    memcpy(*udata, &first, sizeof first);
    return 1;
}

extern "C" {
extern const encoding_desc utf8_desc;
const encoding_desc utf8_desc = {
    NON_ID_CHAR,
    sizeof NON_ID_CHAR,
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    ascii_hex_to_int,
    init_unicode_udata,
    NULL,
    NULL,
    read_utf8_char,
    read_utf8_wchar,
    output_utf8_char,
    output_utf8_wchar,
    NULL,
    dummy_inc_to_ucs4,
    dummy_ucs4_to_inc,
};
}
