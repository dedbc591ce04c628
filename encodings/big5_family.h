/*
 * What the double-byte encodings of the Big5 family share: the byte
 * form (a lead byte and a trail byte of 0x40..0x7E or 0xA1..0xFE), the
 * search of their sorted pair tables, the writer, and the direct indexes
 * that the run converters read instead of searching.
 *
 * A member of the family (Big5, CP950, Big5-HKSCS) names its first lead
 * byte and its tables, which its generator writes in the same files for
 * every member: <member>_tables.cpp in every module (the Unicode-to-code
 * pairs, the writers' two-level index, the reader's ASCII-trail masks),
 * <member>_reading_tables.cpp in the modules that read it (the
 * code-to-Unicode pairs and the readers' index), and in the modules that
 * write it <member>_direct_index.cpp and <member>_unicode_tab_nul.cpp, the
 * NUL pair that stands in for the code-to-Unicode table there. The
 * functions here do the rest.
 */
#ifndef ENCODINGS_BIG5_FAMILY_H
#define ENCODINGS_BIG5_FAMILY_H

#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "encodings/encoding_common.h"
#include "encodings/tab_entry.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_assert.h"

/* A code that stands for a sequence of characters reads as this plus the
   code; the module's composition table knows the sequence. */
constexpr unsigned BIG5_FAMILY_PLACEHOLDER_MIN = GENERIC_COMPOSE_PLACEHOLDER_MIN;

/* Trail bytes 0x40..0xFE, by offset from 0x40, in a row of the index. */
constexpr unsigned BIG5_FAMILY_ROW_WIDTH = 0xFF - 0x40;

/*
 * The writers' two-level index of one member, generated with its tables:
 * page[cp >> 8] (for the first `pages` pages) names the block holding
 * the code of each code point of the page, 0 for none.
 */
struct big5_family_index {
    const unsigned short *page;
    unsigned pages;
    const unsigned short (*block)[256];
};

/*
 * The readers' index of one member: row holds, for each lead byte from
 * first_lead to 0xFE, the reading of every trail byte from 0x40 to 0xFE,
 * 0 for none. Only the modules that read the member link it.
 */
struct big5_family_reading_index {
    const unsigned *row;
    unsigned first_lead;
};

constexpr bool is_big5_family_trail(unsigned b) {
    return b - 0x40u <= 0x7Eu - 0x40u || b - 0xA1u <= 0xFEu - 0xA1u;
}

/*
 * Whether the code of lead and an ASCII trail byte (0x40..0x7E) reads as
 * a character, from the member's masks: one per lead byte from FirstLead,
 * bit trail - 0x40. The same answer in every module of the member,
 * whichever code-to-Unicode table it links.
 */
template <unsigned FirstLead, const unsigned long long *AsciiTrailCodes>
inline bool big5_family_reads_ascii_trail(unsigned lead, unsigned trail) {
    return (AsciiTrailCodes[lead - FirstLead] >> (trail - 0x40)) & 1;
}

/*
 * The byte-form reader of a member whose lead bytes are FirstLead..0xFE
 * and whose code lead:trail has a reading when Reads(lead, trail) says so.
 * A lead followed by an ASCII byte is illegal by itself, so that the
 * ASCII byte is read as the character it is: when the ASCII byte is no
 * trail byte, and when it is one but the code reads as nothing. Any other
 * bad trail byte belongs to the illegal sequence; a code of two non-ASCII
 * bytes without a reading is left to the member's conversion to UCS-4.
 */
template <unsigned FirstLead, bool (*Reads)(unsigned lead, unsigned trail)>
inline int read_big5_family_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, unsigned *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    const unsigned first = inbuf[0];
    if (first < 0x80) {
        mb_to_inc(inbuf, 1, inc);
        return 1;
    }
    if (first - FirstLead > 0xFEu - FirstLead) {
        st->_errno = EILSEQ;
        return 1;
    }
    if (inbytesleft == 1) {
        st->_errno = EINVAL;
        return 0;
    }
    const unsigned second = inbuf[1];
    if (second < 0x80) {
        if (second - 0x40u > 0x7Eu - 0x40u || !Reads(first, second)) {
            st->_errno = EILSEQ;
            return 1;
        }
    } else if (second - 0xA1u > 0xFEu - 0xA1u) {
        st->_errno = EILSEQ;
        return 2;
    }
    mb_to_inc(inbuf, 2, inc);
    return 2;
}

/* Writes the bytes of an inc in its unpacked form, or nothing with E2BIG. */
inline int output_big5_family_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    unsigned char mb[4];
    size_t len;
    inc_to_mb(mb, &len, inc);
    if (len > outbytesleft) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, mb, len);
    return static_cast<int>(len);
}

/*
 * The record of `key` in `count` records sorted by key, or null. Halves
 * the range towards the last key not above the one sought, with a
 * conditional move instead of a branch that the processor could not
 * predict; the keys are unique, so the record found does not depend on
 * the order of probing.
 */
inline const tab_entry *search_big5_family_tab(unsigned key, const tab_entry *table, int count) {
    if (count <= 0)
        return nullptr;
    const tab_entry *base = table;
    size_t n = static_cast<size_t>(count);
    while (n > 1) {
        const size_t half = n / 2;
        base = base[half].key <= key ? base + half : base;
        n -= half;
    }
    return base->key == key ? base : nullptr;
}

/* UCS-4 to an inc through the Unicode-to-code table: 4, or 0 for none. */
inline int big5_family_ucs4_to_inc(unsigned *inc, unsigned ucs4, const tab_entry *table,
                                   int count) {
    if (ucs4 < 0x80) {
        *inc = ucs4;
        return 4;
    }
    const tab_entry *e = search_big5_family_tab(ucs4, table, count);
    if (e == nullptr)
        return 0;
    *inc = e->value;
    return 4;
}

/* An inc to UCS-4 through the code-to-Unicode table: 4, or 0 for none. */
inline int big5_family_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc,
                                   const tab_entry *table, int count) {
    unsigned value;
    if (inc < 0x80) {
        value = inc;
    } else {
        const tab_entry *e = inc > 0xFFFF ? nullptr : search_big5_family_tab(inc, table, count);
        if (e == nullptr)
            return 0;
        value = e->value;
    }
    *ucs4 = value;
    *ucs4_len = 4;
    return 4;
}

/* The index's code for a code point above ASCII, 0 for none. */
inline unsigned big5_family_index_code(const big5_family_index &index, unsigned ucs4) {
    const unsigned page = ucs4 >> 8;
    if (page >= index.pages)
        return 0;
    return index.block[index.page[page]][ucs4 & 0xFF];
}

/* The index's reading of a lead and a trail byte, 0 for none. */
inline unsigned big5_family_index_ucs4(const big5_family_reading_index &index, unsigned lead,
                                       unsigned trail) {
    if (lead - index.first_lead > 0xFEu - index.first_lead ||
        trail - 0x40u >= BIG5_FAMILY_ROW_WIDTH)
        return 0;
    return index.row[(lead - index.first_lead) * BIG5_FAMILY_ROW_WIDTH + (trail - 0x40u)];
}

/*
 * The descriptor of a member: stateless, no private data, no
 * checkpoints, no reset sequence, a wide-character form only where the
 * member has one; "?" and the escape prefixes are ASCII, so their words
 * serve as UCS-4 and as incs.
 */
constexpr encoding_desc big5_family_desc(read_char_fn_t read, output_char_fn_t write,
                                         int (*inc_to_ucs4)(unsigned *, size_t *, unsigned),
                                         int (*ucs4_to_inc)(unsigned *, const unsigned *, size_t),
                                         read_char_fn_t read_wchar = nullptr,
                                         output_char_fn_t write_wchar = nullptr) {
    return {
        GENERIC_UCS4_NON_ID_CHARS,
        sizeof GENERIC_UCS4_NON_ID_CHARS,
        GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        ascii_hex_to_int,
        nullptr,
        nullptr,
        nullptr,
        read,
        read_wchar,
        write,
        write_wchar,
        nullptr,
        inc_to_ucs4,
        ucs4_to_inc,
    };
}

/*
 * Direct calls of a member's four functions and its writers' index, for
 * the loop that a module root compiles for its pair.
 */
template <read_char_fn_t Read, int (*IncToUcs4)(unsigned *, size_t *, unsigned),
          int (*Ucs4ToInc)(unsigned *, const unsigned *, size_t), output_char_fn_t Write,
          const big5_family_index &Index>
struct big5_family_codec {
    static int read(generic_iconv_state *st, const unsigned char *in, size_t n, unsigned *inc) {
        return Read(st, in, n, inc);
    }
    static int inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
        return IncToUcs4(ucs4, ucs4_len, inc);
    }
    static int ucs4_to_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
        return Ucs4ToInc(inc, ucs4, ucs4_len);
    }
    static int write(generic_iconv_state *st, unsigned inc, unsigned char *out, size_t n) {
        return Write(st, inc, out, n);
    }
    static const big5_family_index &index() { return Index; }
};

#endif
