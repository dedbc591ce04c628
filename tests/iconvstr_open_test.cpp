/*
 * One-shot string conversion around its private state: an open that
 * fails, and a flush that has something to write. Big5 has no reset
 * sequence, so the state that _icv_iconvstr opens for itself is given a
 * target that writes one at every flush; _icv_open is wrapped at link
 * time (-Wl,--wrap=_icv_open) to reach that state.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "encodings/big5.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

using test_support::FAILED;

namespace {

/* What the wrapped open does to the next state it opens. */
struct open_plan {
    static inline bool fail = false;
    static inline bool reset_target = false;
};

/* The reset sequence of the test target: two bytes. */
const char RESET[] = "#!";
int reset_calls = 0;

int write_reset(generic_iconv_state *st, unsigned char *out, size_t left) {
    ++reset_calls;
    if (left < 2) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(out, RESET, 2);
    return 2;
}

/* Big5 with a reset sequence. */
const encoding_desc *big5_with_reset() {
    static const encoding_desc desc = [] {
        encoding_desc d = big5_desc;
        d.output_reset = write_reset;
        return d;
    }();
    return &desc;
}

}  // namespace

extern "C" void *__real__icv_open(void);
extern "C" void *__wrap__icv_open(void) {
    if (open_plan::fail) {
        errno = ENOMEM;
        return test_support::OPEN_FAILED;
    }
    void *cd = __real__icv_open();
    if (cd != test_support::OPEN_FAILED && open_plan::reset_target)
        static_cast<generic_iconv_state *>(cd)->to_enc = big5_with_reset();
    return cd;
}

namespace {

struct str_outcome {
    size_t result;
    int error;
    std::string output;
    size_t in_len;
    size_t out_len;
};

str_outcome iconvstr(const std::string &input, size_t room, int flag) {
    auto in = test_support::exact_block(input, input.size());
    auto out = test_support::exact_block({}, room);
    size_t in_len = input.size();
    size_t out_len = room;
    errno = test_support::ERRNO_BEFORE;
    const size_t result = _icv_iconvstr(in.get(), &in_len, out.get(), &out_len, flag);
    const int error = errno;
    return {result, error, std::string(out.get(), room - out_len), in_len, out_len};
}

class IconvstrPrivateState : public testing::Test {
  protected:
    void SetUp() override {
        open_plan::fail = false;
        open_plan::reset_target = true;
        reset_calls = 0;
    }
    void TearDown() override {
        open_plan::fail = false;
        open_plan::reset_target = false;
    }
};

TEST_F(IconvstrPrivateState, failed_open_leaves_the_lengths_alone) {
    open_plan::fail = true;
    const str_outcome r = iconvstr("abc", 8, 0);
    EXPECT_EQ(r.result, FAILED);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(r.in_len, 3u);
    EXPECT_EQ(r.out_len, 8u);
}

TEST_F(IconvstrPrivateState, flush_writes_after_the_text) {
    const str_outcome r = iconvstr("ab\xC3\xA9", 5, 0);
    EXPECT_EQ(r.output, "ab?#!");
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.in_len, 0u);
    EXPECT_EQ(reset_calls, 1);
}

TEST_F(IconvstrPrivateState, flush_without_room_fails_the_call) {
    const str_outcome r = iconvstr("ab", 3, 0);
    EXPECT_EQ(r.output, "ab");
    EXPECT_EQ(r.result, FAILED);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.in_len, 0u);
}

TEST_F(IconvstrPrivateState, flush_after_a_stop_at_nul) {
    const str_outcome r = iconvstr(std::string("ab\0c", 4), 8, 0);
    EXPECT_EQ(r.output, "ab#!");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.in_len, 2u);
}

TEST_F(IconvstrPrivateState, conversion_error_survives_a_failing_flush) {
    /* One byte of room is left after 'a': too little for the reset. */
    const str_outcome illegal = iconvstr("a\x80", 2, 0);
    EXPECT_EQ(illegal.output, "a");
    EXPECT_EQ(illegal.result, FAILED);
    EXPECT_EQ(illegal.error, EILSEQ);
    EXPECT_EQ(illegal.in_len, 1u);
    EXPECT_EQ(reset_calls, 1);

    const str_outcome incomplete = iconvstr("a\xC3", 2, 0);
    EXPECT_EQ(incomplete.result, FAILED);
    EXPECT_EQ(incomplete.error, EINVAL);
    EXPECT_EQ(incomplete.in_len, 1u);
    EXPECT_EQ(reset_calls, 2);
}

TEST_F(IconvstrPrivateState, conversion_error_is_still_flushed) {
    const str_outcome r = iconvstr("a\x80", 8, 0);
    EXPECT_EQ(r.output, "a#!");
    EXPECT_EQ(r.result, FAILED);
    EXPECT_EQ(r.error, EILSEQ);
}

TEST_F(IconvstrPrivateState, no_flush_after_running_out_of_room) {
    const str_outcome r = iconvstr("abc", 2, 0);
    EXPECT_EQ(r.output, "ab");
    EXPECT_EQ(r.result, FAILED);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.in_len, 1u);
    EXPECT_EQ(reset_calls, 0);
}

}  // namespace
