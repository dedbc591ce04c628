/*
 * What every module root shares: opening a state bound to the module's
 * two descriptors, and the conversion call that runs the loop compiled
 * for those two encodings while the state uses them as opened.
 *
 * A root names its pair once:
 *
 *   using codecs = pair_codecs<utf8_codec, big5_codec>;
 *   extern "C" void *_icv_open(void) { return icv_open_binding(&utf8_desc, &big5_desc); }
 *   size_t icv_module_iconv(...) { return icv_binding_iconv<codecs>(&utf8_desc, &big5_desc, ...); }
 */
#ifndef GENERIC_ICONV_MODULE_ROOT_H
#define GENERIC_ICONV_MODULE_ROOT_H

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/generic_iconv.h"

/*
 * The four calls on the road of every character, taken from the source
 * encoding's codec (read, to UCS-4) and the target's (from UCS-4, write).
 * An encoding's codec is a struct of static functions with these names
 * that call its functions directly. A root that has a run converter for
 * its pair derives from this and adds has_run_converter and convert_run.
 */
template <class From, class To>
struct pair_codecs {
    static constexpr bool has_run_converter = false;
    static constexpr const compose_record *run_compose_table = nullptr;
    static void convert_run(generic_iconv_state *, char **, size_t *, char **, size_t *) {}

    static int read(generic_iconv_state *st, const unsigned char *in, size_t n, unsigned *inc) {
        return From::read(st, in, n, inc);
    }
    static int inc_to_ucs4(generic_iconv_state *, unsigned *ucs4, size_t *ucs4_len, unsigned inc) {
        return From::inc_to_ucs4(ucs4, ucs4_len, inc);
    }
    static int ucs4_to_inc(generic_iconv_state *, unsigned *inc, const unsigned *ucs4,
                           size_t ucs4_len) {
        return To::ucs4_to_inc(inc, ucs4, ucs4_len);
    }
    static int write(generic_iconv_state *st, unsigned inc, unsigned char *out, size_t n) {
        return To::write(st, inc, out, n);
    }
};

/* What an open routine installs beyond the two descriptors. */
struct module_extras {
    const compose_record *compose_table;
    unsigned compose_table_len;
    int compose_dir;
};

/* A zero-filled state bound to the two descriptors, or the all-ones handle
   with errno set. */
inline void *icv_open_binding(const encoding_desc *from, const encoding_desc *to,
                              const module_extras *extras = nullptr) {
    generic_iconv_state *st =
        static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    st->from_enc = from;
    st->to_enc = to;
    if (extras != nullptr) {
        st->compose_table = extras->compose_table;
        st->compose_table_len = extras->compose_table_len;
        st->compose_dir = extras->compose_dir;
    }
    if (_generic_iconv_open(st) == 0) {
        const int err = errno; /* what the failing step reported */
        _icv_close(st);
        errno = err;
        return reinterpret_cast<void *>(-1);
    }
    return st;
}

/* The compiled loop while the state converts between the module's own
   encodings in their byte forms; _generic_iconv for anything else. */
template <class Codecs>
size_t icv_binding_iconv(const encoding_desc *from, const encoding_desc *to,
                         generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    if (st != nullptr && st->from_enc == from && st->to_enc == to && !st->from_wchar &&
        !st->to_wchar)
        return generic_iconv_with<Codecs>(st, inbuf, inbytesleft, outbuf, outbytesleft);
    return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

#endif
