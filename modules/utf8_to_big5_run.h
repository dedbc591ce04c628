/*
 * The run converter of the UTF-8 to Big5 module: converts, without the
 * per-character cycle, the characters that need nothing but their plain
 * conversion.
 */
#ifndef MODULES_UTF8_TO_BIG5_RUN_H
#define MODULES_UTF8_TO_BIG5_RUN_H

#include <stddef.h>

#include "encodings/big5.h"
#include "generic_iconv/generic_iconv.h"

struct utf8_to_big5_run {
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

#endif
