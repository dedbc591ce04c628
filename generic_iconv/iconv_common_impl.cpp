/*
 * The entry points that every module of this engine shares: the interface
 * version, close, the conversion call, open with a flag word, control
 * requests and one-shot string conversion. Only _icv_open, in the module
 * root, names the two encodings.
 */
#include <errno.h>
#include <stdlib.h>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_assert.h"
#include "generic_iconv/module_binding.h"

extern "C" {
// A namespace-scope const has internal linkage in C++ unless it is declared extern first; without
// that the symbol would not be visible outside this object.
extern const int _lib_version;
const int _lib_version = 1;
}

// Open reports failure with this all-ones value and not NULL, so a handle must be compared with it
// before it is dereferenced.
static void *const ICV_OPEN_FAILED = reinterpret_cast<void *>(-1);

extern "C" void _icv_close(void *handle) {
    if (handle == NULL) {
        errno = EBADF;
        return;
    }
    // The engine's close works on the record, so it must run before the memory is freed.
    _generic_iconv_close(static_cast<generic_iconv_state *>(handle));
    free(handle);
}

extern "C" size_t _icv_iconv(void *handle, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return icv_module_iconv(static_cast<generic_iconv_state *>(handle), inbuf, inbytesleft, outbuf,
                            outbytesleft);
}

extern "C" void *_icv_open_attr(int flag, void * /* reserved */) {
    void *cd = _icv_open();
    // The flag word replaces whatever the open left in flags; it is not merged in.
    if (cd != ICV_OPEN_FAILED)
        static_cast<generic_iconv_state *>(cd)->flags = flag;
    return cd;
}

extern "C" int _icv_iconvctl(void *cd, int request, void *arg) {
    assert(cd != NULL && arg != NULL);
    generic_iconv_state *st = static_cast<generic_iconv_state *>(cd);
    int *value = static_cast<int *>(arg);
    // The pair is 0x0900. Reading reports 1 if either bit is set, while setting changes both:
    // flags 0x4100 read as 1, and clearing leaves 0x4000.
    const int skip_pair = ILLEGAL_SKIP | NON_ID_SKIP;
    switch (request) {
        case CTL_GET_BEHAVIOR:
            *value = st->flags;
            return 0;
        case CTL_GET_SKIP_INVALID:
            *value = (st->flags & skip_pair) != 0;
            return 0;
        case CTL_GET_TRANSLIT:
            *value = (st->flags & NON_ID_TRANSLIT) != 0;
            return 0;
        case CTL_SET_BEHAVIOR:
            st->flags = *value;
            return 0;
        case CTL_SET_SKIP_INVALID:
            st->flags = *value ? (st->flags | skip_pair) : (st->flags & ~skip_pair);
            return 0;
        case CTL_SET_TRANSLIT:
            st->flags = *value ? (st->flags | NON_ID_TRANSLIT) : (st->flags & ~NON_ID_TRANSLIT);
            return 0;
        case CTL_TRIVIAL:
            *value = st->trivial;
            return 0;
        default:
            errno = ENOTSUP;
            return -1;
    }
}

extern "C" size_t _icv_iconvstr(char *instr, size_t *inlen, char *outstr, size_t *outlen,
                                int flag) {
    // Only the two low flags pass the mask: 0x0103 opens with 0x0003.
    void *cd = _icv_open_attr(flag & (SKIP_NUL | SUBST_INVALID), NULL);
    if (cd == ICV_OPEN_FAILED)
        return static_cast<size_t>(-1);
    generic_iconv_state *st = static_cast<generic_iconv_state *>(cd);
    st->via_iconvstr = 1;

    char *in = instr;
    char *out = outstr;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    // Saved now because the reset call below works on the same state.
    const int err = st->_errno;
    if (err == 0) {
        // A NULL input asks for the closing reset, written where the converted output ended. If it
        // fails, the whole call fails.
        if (_icv_iconv(cd, NULL, inlen, &out, outlen) == static_cast<size_t>(-1))
            result = static_cast<size_t>(-1);
    } else if (err == EILSEQ || err == EINVAL) {
        (void)_icv_iconv(cd, NULL, inlen, &out, outlen);
        // The conversion's error is the one to report, whatever the reset call did to errno.
        errno = err;
    }
    _icv_close(cd);
    return result;
}
