// Small helpers for driving the engine from tests.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

#include "generic_iconv/generic_iconv.h"

using bytes = std::string;

// An open engine state over two descriptors, closed and freed on scope exit.
class engine_state {
  public:
    engine_state(const encoding_desc *from, const encoding_desc *to, int flags = 0) {
        st_ = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
        st_->from_enc = from;
        st_->to_enc = to;
        ok_ = _generic_iconv_open(st_);
        st_->flags = flags;
    }
    ~engine_state() {
        _generic_iconv_close(st_);
        free(st_);
    }
    engine_state(const engine_state &) = delete;
    engine_state &operator=(const engine_state &) = delete;
    generic_iconv_state *get() const { return st_; }
    generic_iconv_state *operator->() const { return st_; }
    bool opened() const { return ok_ != 0; }

  private:
    generic_iconv_state *st_;
    int ok_;
};

// Outcome of one conversion call: result, errno, bytes consumed, output.
struct call_result {
    size_t result;
    int err;
    size_t consumed;
    bytes out;
};

// One conversion call over `in` with `room` bytes of output.
inline call_result convert_once(generic_iconv_state *st, const bytes &in, size_t room) {
    std::string outbuf(room, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = outbuf.data();
    size_t ol = room;
    errno = 0;
    size_t r = _generic_iconv(st, &ip, &il, &op, &ol);
    int e = errno;
    return {r, e, in.size() - il, outbuf.substr(0, room - ol)};
}

// The flush call with `room` bytes of output; returns result and output.
inline call_result flush_once(generic_iconv_state *st, size_t room) {
    std::string outbuf(room + 1, '\0');  // never a null pointer, even for room 0
    char *op = outbuf.data();
    size_t ol = room;
    errno = 0;
    size_t r = _generic_iconv(st, nullptr, nullptr, &op, &ol);
    int e = errno;
    return {r, e, 0, outbuf.substr(0, room - ol)};
}
