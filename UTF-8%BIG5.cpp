/*
 * The module root: binds UTF-8 as the source and Big5 as the target.
 * This is the only code that names the two encodings.
 */
#include <errno.h>
#include <stdlib.h>

#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/module_binding.h"

extern "C" {
extern const int _lib_version;
const int _lib_version = 1;
}

extern "C" void *_icv_open(void) {
    generic_iconv_state *st =
        static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == NULL) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    st->from_enc = &utf8_desc;
    st->to_enc = &big5_desc;
    if (_generic_iconv_open(st) == 0) {
        const int err = errno; /* what the failing step reported */
        _icv_close(st);
        errno = err;
        return reinterpret_cast<void *>(-1);
    }
    return st;
}

/*
 * The conversion loop with both encodings known at compile time: the
 * same cycle as _generic_iconv, calling the UTF-8 reader and the Big5
 * lookup and writer directly.
 */
struct utf8_to_big5_codecs {
    static constexpr bool has_run_converter = true;

    static int read(generic_iconv_state *st, const unsigned char *in, size_t n, unsigned *inc) {
        return read_utf8_char(st, in, n, inc);
    }
    static int inc_to_ucs4(generic_iconv_state *, unsigned *ucs4, size_t *ucs4_len,
                           unsigned inc) {
        return dummy_inc_to_ucs4(ucs4, ucs4_len, inc);
    }
    static int ucs4_to_inc(generic_iconv_state *, unsigned *inc, const unsigned *ucs4,
                           size_t ucs4_len) {
        return ucs4_to_big5_inc(inc, ucs4, ucs4_len);
    }
    static int write(generic_iconv_state *st, unsigned inc, unsigned char *out, size_t n) {
        return output_big5_char(st, inc, out, n);
    }

    /*
     * ASCII, and two- and three-byte UTF-8 characters with a Big5 code,
     * converted without the cycle. Stops in front of anything else: a
     * longer, illegal, cut-off or unmapped sequence, a NUL in string mode,
     * or a character whose output does not fit.
     */
    static void convert_run(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft) {
        const unsigned char *in = reinterpret_cast<const unsigned char *>(*inbuf);
        unsigned char *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const in_end = in + *inbytesleft;
        const unsigned char *const out_end = out + *outbytesleft;
        const unsigned char ascii_min = st->via_iconvstr ? 1 : 0;

        while (in < in_end && out < out_end) {
            const unsigned char b0 = in[0];
            if (b0 < 0x80) {
                if (b0 < ascii_min) break;
                *out++ = b0;
                ++in;
                continue;
            }
            unsigned ucs4;
            size_t len;
            if (b0 >= 0xC2 && b0 <= 0xDF && in_end - in >= 2 && (in[1] & 0xC0) == 0x80) {
                ucs4 = ((b0 & 0x1Fu) << 6) | (in[1] & 0x3Fu);
                len = 2;
            } else if ((b0 & 0xF0) == 0xE0 && in_end - in >= 3 && (in[1] & 0xC0) == 0x80 &&
                       (in[2] & 0xC0) == 0x80 && !(b0 == 0xE0 && in[1] < 0xA0)) {
                ucs4 = ((b0 & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
                len = 3;
            } else {
                break;
            }
            unsigned inc;
            if (ucs4_to_big5_inc(&inc, &ucs4, sizeof ucs4) <= 0 || out_end - out < 2) break;
            out[0] = static_cast<unsigned char>(inc >> 8);
            out[1] = static_cast<unsigned char>(inc);
            out += 2;
            in += len;
        }
        *inbytesleft -= static_cast<size_t>(in - reinterpret_cast<const unsigned char *>(*inbuf));
        *outbytesleft -= static_cast<size_t>(out - reinterpret_cast<unsigned char *>(*outbuf));
        *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
        *outbuf = reinterpret_cast<char *>(out);
    }
};

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft) {
    if (st != NULL && st->from_enc == &utf8_desc && st->to_enc == &big5_desc &&
        !st->from_wchar && !st->to_wchar)
        return generic_iconv_with<utf8_to_big5_codecs>(st, inbuf, inbytesleft, outbuf,
                                                       outbytesleft);
    return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
