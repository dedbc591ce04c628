/* The Big5 side: mapping tables and lookup, readers, writers, descriptor. */
#ifndef ENCODINGS_BIG5_H
#define ENCODINGS_BIG5_H

#include <wchar.h>

#include "encodings/tab_entry.h"
#include "generic_iconv/generic_iconv.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    UNICODE_BIG5_TAB_LEN = 13710,
    /* The records of the complete reverse table, that of the modules that
       read Big5. */
    BIG5_UNICODE_TAB_LEN = 13751,
    BIG5_LEADS = 0xFF - 0xA1,
};

extern const tab_entry unicode_big5_tab[UNICODE_BIG5_TAB_LEN];
/*
 * The reverse table, Big5 code to code point, ascending by code. Its
 * source decides its size: a module that only writes Big5 links the
 * single NUL record of generated/big5_unicode_tab_nul.cpp, one that reads
 * Big5 the complete table of generated/big5_reading_tables.cpp.
 */
extern const tab_entry big5_unicode_tab[];
extern const int big5_unicode_tab_len;
/*
 * Which codes with an ASCII trail byte (0x40..0x7E) read as a character,
 * one mask per lead byte 0xA1..0xFE, bit trail - 0x40: the reader's
 * answer on whether such a code swallows the ASCII byte, the same in
 * every module whatever reverse table it links.
 */
extern const unsigned long long big5_ascii_trail_codes[BIG5_LEADS];
/* First record of each 256-code-point page of the BMP; [256] is the count. */
extern const unsigned short unicode_big5_page_start[257];
extern const encoding_desc big5_desc;

int binsearch(unsigned key, const tab_entry *table, int count);
int ucs4_to_big5_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len);
int big5_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc);

int read_big5_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                   unsigned *inc);
int read_big5_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    unsigned *inc);
int output_big5_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                     size_t outbytesleft);
int output_big5_wchar(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                      size_t outbytesleft);

/* Bridges to the dense wide-character form, called by the wide-character
   reader and writer. */
int big5_to_wc(wchar_t *pwc, const unsigned char *mb, size_t len);
int wc_to_big5(unsigned char *mb, wchar_t wc);

/* Dense wide-character form of the Big5 locale (exported). */
int __mbtowc_dense_big5(void *ctx, wchar_t *pwc, const char *s, size_t n);
int __wctomb_dense_big5(void *ctx, char *s, wchar_t wc);

#ifdef __cplusplus
}

#include "encodings/big5_family.h"

extern "C" {
extern const big5_family_index big5_index;
extern const big5_family_reading_index big5_reading_index;
}

/* Lead bytes of Big5: 0xA1..0xFE. */
constexpr unsigned BIG5_FIRST_LEAD = 0xA1;

/* Direct calls for the loop that a module root compiles for its pair. */
using big5_codec = big5_family_codec<read_big5_char, big5_inc_to_ucs4, ucs4_to_big5_inc,
                                     output_big5_char, big5_index>;
#endif

#endif
