/*
 * Helpers shared by the tests of the behaviour flags, control requests,
 * one-shot conversion and hex escape restoration: an owned handle and
 * conversion calls that report what the caller of the module sees.
 *
 * Input and output live in heap blocks of exactly the given size, so
 * that a read or write past either end shows up under AddressSanitizer.
 */
#ifndef TESTS_HANDLING_SUPPORT_H
#define TESTS_HANDLING_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "generic_iconv/generic_iconv.h"

namespace handling {

inline constexpr size_t FAILED = static_cast<size_t>(-1);
/* errno before every call, so that a call that leaves errno alone shows. */
inline constexpr int ERRNO_BEFORE = EDOM;
inline void *const OPEN_FAILED = reinterpret_cast<void *>(-1);

/* Every flag bit that the module gives a meaning. */
inline constexpr int DEFINED_FLAGS = SKIP_NUL | SUBST_INVALID | ILLEGAL_SKIP | ILLEGAL_TO_HEX |
                                     ILLEGAL_FROM_HEX | NON_ID_SKIP | NON_ID_TO_HEX |
                                     NON_ID_FROM_HEX | NON_ID_TRANSLIT;

/* One conversion handle of the module, closed at the end of the scope. */
class handle {
public:
    explicit handle(int flags) : cd_(_icv_open_attr(flags, nullptr)) {}
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    ~handle() {
        if (cd_ != OPEN_FAILED) _icv_close(cd_);
    }
    bool is_open() const { return cd_ != OPEN_FAILED; }
    void *cd() const { return cd_; }
    generic_iconv_state *state() const { return static_cast<generic_iconv_state *>(cd_); }

private:
    void *cd_;
};

/* A heap block of exactly n bytes (at least one, so the pointer is never null). */
inline std::unique_ptr<char[]> exact_block(std::string_view bytes, size_t n) {
    std::unique_ptr<char[]> block(new char[n == 0 ? 1 : n]);
    memset(block.get(), 0xEE, n == 0 ? 1 : n);
    if (!bytes.empty()) memcpy(block.get(), bytes.data(), bytes.size() < n ? bytes.size() : n);
    return block;
}

/* What one call did, as its caller sees it. */
struct call_outcome {
    size_t result;
    int error;          /* errno after the call */
    std::string output; /* bytes written */
    size_t consumed;    /* input bytes that the cursor moved over */
    size_t out_left;
};

/* A conversion call on `cd` with `input` and `room` bytes of output room. */
inline call_outcome convert(void *cd, std::string_view input, size_t room) {
    auto in = exact_block(input, input.size());
    auto out = exact_block({}, room);
    char *inp = in.get();
    size_t in_left = input.size();
    char *outp = out.get();
    size_t out_left = room;
    errno = ERRNO_BEFORE;
    const size_t result = _icv_iconv(cd, &inp, &in_left, &outp, &out_left);
    const int error = errno;
    const size_t consumed = static_cast<size_t>(inp - in.get());
    const size_t written = static_cast<size_t>(outp - out.get());
    /* Cursors and counts must move together. */
    EXPECT_EQ(consumed + in_left, input.size());
    EXPECT_EQ(written + out_left, room);
    return {result, error, std::string(out.get(), written), consumed, out_left};
}

/* A flush call with `room` bytes of output room. */
inline call_outcome flush(void *cd, size_t room) {
    auto out = exact_block({}, room);
    char *outp = out.get();
    size_t out_left = room;
    size_t in_left = 7; /* a flush must not look at it */
    errno = ERRNO_BEFORE;
    const size_t result = _icv_iconv(cd, nullptr, &in_left, &outp, &out_left);
    const int error = errno;
    EXPECT_EQ(in_left, 7u);
    const size_t written = static_cast<size_t>(outp - out.get());
    EXPECT_EQ(written + out_left, room);
    return {result, error, std::string(out.get(), written), 0, out_left};
}

/* A flush call without an output buffer. */
inline size_t flush_without_output(void *cd) {
    return _icv_iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

/* Bytes as hex, for readable failure messages. */
inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}

/* Test names may hold only letters, digits and underscores. */
inline std::string test_name(std::string_view name) {
    std::string s(name);
    for (char &c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

}  // namespace handling

#endif
