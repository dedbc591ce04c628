// Drives an iconv-style conversion call over a whole input, in one call
// or in pieces, the way a stream reader does.
#ifndef BENCH_BLOCK_FEEDING_H
#define BENCH_BLOCK_FEEDING_H

#include <cerrno>
#include <cstddef>

#include "converter.h"

// call(in, inleft, out, outleft) is the conversion call (in null: the
// flush); on EILSEQ, recover(in, inleft, out, outleft) may step over the
// offending input, with inleft counting the rest of the whole input, or
// return false to give up. A piece that ends inside a character is
// resumed at that character by the next piece.
template <class Call, class Recover>
size_t feed_in_blocks(const char *in, size_t len, char *out, size_t cap, size_t block, Call call,
                      Recover recover) {
    char *ip = const_cast<char *>(in);
    size_t remaining = len;
    char *op = out;
    size_t outleft = cap;
    while (remaining > 0) {
        const size_t window = block == 0 || block > remaining ? remaining : block;
        size_t inleft = window;
        const size_t r = call(&ip, &inleft, &op, &outleft);
        const size_t consumed = window - inleft;
        const bool last_piece = window == remaining;
        remaining -= consumed;
        if (r != CONVERSION_FAILED)
            continue;
        if (errno == EINVAL && !last_piece && consumed > 0)
            continue;
        if (errno == EILSEQ && recover(&ip, &remaining, &op, &outleft))
            continue;
        return CONVERSION_FAILED;
    }
    if (call(nullptr, nullptr, &op, &outleft) == CONVERSION_FAILED)
        return CONVERSION_FAILED;
    return cap - outleft;
}

inline bool never_recover(char **, size_t *, char **, size_t *) {
    return false;
}

#endif
