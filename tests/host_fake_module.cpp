// A stand-in conversion module for the host layer's tests: UTF-8 to
// UCS-2BE for the Basic Multilingual Plane. Characters above it have no
// equivalent and become "?" (counted, like the real module's replacements).
// Built several times with defines that break one promise each.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "generic_iconv/generic_iconv.h"

#ifndef FAKE_VERSION
#define FAKE_VERSION 1
#endif

namespace {

struct FakeState {
    int flags;
};

int open_handles = 0;

void *const failed = reinterpret_cast<void *>(-1L);

// Length of the UTF-8 sequence at p (complete and valid), 0 if the input
// ends inside it, -1 if it is illegal.
int sequence_length(const unsigned char *p, size_t left) {
    int len = p[0] < 0x80             ? 1
              : (p[0] & 0xE0) == 0xC0 ? 2
              : (p[0] & 0xF0) == 0xE0 ? 3
              : (p[0] & 0xF8) == 0xF0 ? 4
                                      : -1;
    if (len < 0 || (len == 2 && p[0] < 0xC2))
        return -1;
    for (int k = 1; k < len; ++k) {
        if (static_cast<size_t>(k) >= left)
            return 0;
        if ((p[k] & 0xC0) != 0x80)
            return -1;
    }
    return len;
}

unsigned decode(const unsigned char *p, int len) {
    static const unsigned masks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned c = p[0] & masks[len];
    for (int k = 1; k < len; ++k)
        c = (c << 6) | (p[k] & 0x3F);
    return c;
}

}  // namespace

extern "C" {

int fake_open_handles() {
    return open_handles;
}

#ifndef FAKE_NO_VERSION
const int _lib_version = FAKE_VERSION;
#endif

void *_icv_open_attr(int flag, void *) {
#ifdef FAKE_OPEN_NOMEM
    // As a module does when the memory for its state cannot be had.
    (void)flag;
    errno = ENOMEM;
    return failed;
#endif
    auto *st = static_cast<FakeState *>(calloc(1, sizeof(FakeState)));
    if (st == nullptr) {
        errno = ENOMEM;
        return failed;
    }
    st->flags = flag;
    ++open_handles;
    return st;
}

void *_icv_open() {
    return _icv_open_attr(0, nullptr);
}

void _icv_close(void *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    --open_handles;
    free(cd);
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
    auto *st = static_cast<FakeState *>(cd);
    if (st == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (inbuf == nullptr || *inbuf == nullptr)
        return 0;
    size_t replaced = 0;
    while (*inleft > 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(*inbuf);
        int len = sequence_length(p, *inleft);
        if (len == 0) {
            errno = EINVAL;
            return static_cast<size_t>(-1);
        }
        if (len < 0) {
            if (!(st->flags & ILLEGAL_SKIP)) {
                errno = EILSEQ;
                return static_cast<size_t>(-1);
            }
            ++*inbuf;
            --*inleft;
            continue;
        }
        if (*outleft < 2) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        unsigned c = decode(p, len);
        if (c > 0xFFFF) {
            c = '?';
            replaced += static_cast<size_t>(len);
        }
        (*outbuf)[0] = static_cast<char>(c >> 8);
        (*outbuf)[1] = static_cast<char>(c & 0xFF);
        *outbuf += 2;
        *outleft -= 2;
        *inbuf += len;
        *inleft -= static_cast<size_t>(len);
    }
    return replaced;
}

#ifndef FAKE_NO_ICONVCTL
int _icv_iconvctl(void *cd, int request, void *arg) {
    auto *st = static_cast<FakeState *>(cd);
    int *value = static_cast<int *>(arg);
    switch (request) {
        case CTL_GET_BEHAVIOR:
            *value = st->flags;
            return 0;
        case CTL_SET_BEHAVIOR:
            st->flags = *value;
            return 0;
        default:
            errno = ENOTSUP;
            return -1;
    }
}
#endif

size_t _icv_iconvstr(char *instr, size_t *inlen, char *outstr, size_t *outlen, int flag) {
    void *cd = _icv_open_attr(flag & (SKIP_NUL | SUBST_INVALID), nullptr);
    if (cd == failed)
        return static_cast<size_t>(-1);
    size_t result = _icv_iconv(cd, &instr, inlen, &outstr, outlen);
    int saved = errno;
    _icv_close(cd);
    errno = saved;
    return result;
}

}  // extern "C"
