/* The UTF-8 side: readers, writers, identity conversions, private data. */
#ifndef ENCODINGS_UTF8_H
#define ENCODINGS_UTF8_H

#include "generic_iconv/generic_iconv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the UTF-8 functions whose addresses fill the descriptor, and wraps the byte-form four
   as static members. Input passes through read and inc_to_ucs4, output through ucs4_to_inc and
   write; read and write report failure in st->_errno. */
extern const encoding_desc utf8_desc;

/* Needs st->_errno clear on entry. E0 80 gives EILSEQ and 1, leaving 80 unread; a lone E0 gives
   EINVAL and 0. */
int read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                   unsigned *inc);
int read_utf8_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    unsigned *inc);
/* A return of 0 means E2BIG only if _errno says so: values from 0x80000000 write nothing and set
   no error. */
int output_utf8_char(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                     size_t outbytesleft);
int output_utf8_wchar(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                      size_t outbytesleft);
int dummy_inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc);
int dummy_ucs4_to_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len);
/* Allocates 8 zeroed bytes only when *udata is null; an existing block just has the low 12 bits of
   its first word cleared. */
int init_unicode_udata(void **udata);

#ifdef __cplusplus
}

/* Direct calls for the loop that a module root compiles for its pair. */
struct utf8_codec {
    static int read(generic_iconv_state *st, const unsigned char *in, size_t n, unsigned *inc) {
        return read_utf8_char(st, in, n, inc);
    }
    static int inc_to_ucs4(unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
        return dummy_inc_to_ucs4(ucs4, ucs4_len, inc);
    }
    static int ucs4_to_inc(unsigned *inc, const unsigned *ucs4, size_t ucs4_len) {
        return dummy_ucs4_to_inc(inc, ucs4, ucs4_len);
    }
    static int write(generic_iconv_state *st, unsigned inc, unsigned char *out, size_t n) {
        return output_utf8_char(st, inc, out, n);
    }
};
#endif

#endif
