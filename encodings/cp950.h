/* CP950, the Windows code page of Taiwan: tables, lookup, reader, writer,
   descriptor. */
#ifndef ENCODINGS_CP950_H
#define ENCODINGS_CP950_H

#include "encodings/big5_family.h"
#include "generic_iconv/generic_iconv.h"

extern "C" {

enum { UNICODE_CP950_TAB_LEN = 19710, CP950_UNICODE_TAB_LEN = 19720 };

extern const tab_entry unicode_cp950_tab[UNICODE_CP950_TAB_LEN];
/* The reverse table: complete in the modules that read CP950 (its
   CP950_UNICODE_TAB_LEN records), the NUL pair alone in those that only write it. */
extern const tab_entry cp950_unicode_tab[];
extern const int cp950_unicode_tab_len;
/* Which codes with an ASCII trail byte read as a character, one mask per
   lead byte, bit trail - 0x40: the reader's answer in every module. */
extern const unsigned long long cp950_ascii_trail_codes[0xFF - 0x81];
extern const big5_family_index cp950_index;
/* The readers' index, in the modules that read it only. */
extern const big5_family_reading_index cp950_reading_index;
extern const encoding_desc cp950_desc;

int ucs4_to_cp950_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len);
int cp950_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc);
int read_cp950_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    unsigned *inc);
int output_cp950_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                      size_t outbytesleft);
}

/* Lead bytes of CP950: 0x81..0xFE, the user-defined rows included. */
constexpr unsigned CP950_FIRST_LEAD = 0x81;

/* Direct calls for the loop that a module root compiles for its pair. */
using cp950_codec = big5_family_codec<read_cp950_char, cp950_inc_to_ucs4, ucs4_to_cp950_inc,
                                      output_cp950_char, cp950_index>;

#endif
