/* Big5-HKSCS (HKSCS-2008), the Hong Kong standard: tables, lookup, the
   four codes of two characters, reader, writer, descriptor. */
#ifndef ENCODINGS_BIG5HKSCS_H
#define ENCODINGS_BIG5HKSCS_H

#include "encodings/big5_family.h"
#include "generic_iconv/generic_iconv.h"

extern "C" {

enum {
    UNICODE_BIG5HKSCS_TAB_LEN = 18454,
    BIG5HKSCS_UNICODE_TAB_LEN = 18594,
    BIG5HKSCS_COMPOSITIONS_LEN = 4,
};

extern const tab_entry unicode_big5hkscs_tab[UNICODE_BIG5HKSCS_TAB_LEN];
/* The reverse table: complete in the modules that read Big5-HKSCS (its
   BIG5HKSCS_UNICODE_TAB_LEN records), the NUL pair alone in those that only write it. */
extern const tab_entry big5hkscs_unicode_tab[];
extern const int big5hkscs_unicode_tab_len;
/* Which codes with an ASCII trail byte read as a character, one mask per
   lead byte, bit trail - 0x40: the reader's answer in every module. */
extern const unsigned long long big5hkscs_ascii_trail_codes[0xFF - 0x87];
extern const big5_family_index big5hkscs_index;
/* The readers' index, in the modules that read it only. */
extern const big5_family_reading_index big5hkscs_reading_index;
extern const encoding_desc big5hkscs_desc;

/*
 * The codes that stand for two characters, as composition records: the
 * sequence of the two code points and, as result, the placeholder that
 * both sides use for the code (BIG5_FAMILY_PLACEHOLDER_MIN plus the
 * code). Installed with compose_dir 0 where UTF-8 is read, so that the
 * pair is written as its code, and with compose_dir 1 where UTF-8 is
 * written, so that the code comes out as the pair.
 */
extern const compose_record big5hkscs_compositions[BIG5HKSCS_COMPOSITIONS_LEN];

int ucs4_to_big5hkscs_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len);
int big5hkscs_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc);
int read_big5hkscs_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        unsigned *inc);
int output_big5hkscs_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                          size_t outbytesleft);
}

/* Lead bytes of Big5-HKSCS: 0x87..0xFE. */
constexpr unsigned BIG5HKSCS_FIRST_LEAD = 0x87;

/* Direct calls for the loop that a module root compiles for its pair. */
using big5hkscs_codec =
    big5_family_codec<read_big5hkscs_char, big5hkscs_inc_to_ucs4, ucs4_to_big5hkscs_inc,
                      output_big5hkscs_char, big5hkscs_index>;

#endif
