/*
 * The module root: binds UTF-8 as the source and Big5 as the target.
 * This is the only code that names the two encodings.
 */
#include <errno.h>
#include <stdlib.h>

#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"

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
