// Opening and closing a conversion: the fresh record, the flag word, and
// every failure path of open, with an allocator that fails on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"

// The test binary links with --wrap=malloc,--wrap=calloc: allocations made
// by the module's code come here and can be made to fail. The compiler may
// turn malloc plus memset into calloc, so both count as one sequence.
extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
static int allocations_until_failure = -1;  // -1: never fail
static bool allocation_fails() {
    if (allocations_until_failure < 0)
        return false;
    return allocations_until_failure-- == 0;
}
void *__wrap_malloc(size_t n) {
    return allocation_fails() ? nullptr : __real_malloc(n);
}
void *__wrap_calloc(size_t n, size_t m) {
    return allocation_fails() ? nullptr : __real_calloc(n, m);
}
}

namespace {

void *const OPEN_FAILED = reinterpret_cast<void *>(-1);

TEST(Lifecycle, LibVersionIsOne) {
    EXPECT_EQ(_lib_version, 1);
}

TEST(Lifecycle, FreshRecordHasOnlyTheBoundFieldsSet) {
    void *cd = _icv_open();
    ASSERT_NE(cd, OPEN_FAILED);
    generic_iconv_state *st = static_cast<generic_iconv_state *>(cd);
    EXPECT_EQ(st->from_enc, &utf8_desc);
    EXPECT_EQ(st->to_enc, &big5_desc);
    EXPECT_NE(st->from_enc_udata, nullptr);
    EXPECT_EQ(st->to_enc_udata, nullptr);  // Big5 has no private data

    // Everything else is zero: the transliteration library is loaded by
    // the first conversion that asks for it, never by the open.
    generic_iconv_state expected{};
    expected.from_enc = st->from_enc;
    expected.to_enc = st->to_enc;
    expected.from_enc_udata = st->from_enc_udata;
    EXPECT_EQ(memcmp(st, &expected, sizeof expected), 0);
    _icv_close(cd);
}

TEST(Lifecycle, OpenAttrStoresTheWholeFlagWord) {
    int reserved = 0;
    for (int flag : {0, 0x0001, 0x8001, 0x7FFF, -1, static_cast<int>(0x80000000u)}) {
        for (void *r : {static_cast<void *>(nullptr), static_cast<void *>(&reserved)}) {
            void *cd = _icv_open_attr(flag, r);
            ASSERT_NE(cd, OPEN_FAILED);
            int got = 12345;
            EXPECT_EQ(_icv_iconvctl(cd, CTL_GET_BEHAVIOR, &got), 0);
            EXPECT_EQ(got, flag);
            _icv_close(cd);
        }
    }
}

TEST(Lifecycle, CloseOfNullIsEbadf) {
    errno = 0;
    _icv_close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

TEST(Lifecycle, RecordAllocationFailure) {
    allocations_until_failure = 0;
    errno = 0;
    EXPECT_EQ(_icv_open(), OPEN_FAILED);
    EXPECT_EQ(errno, ENOMEM);
    allocations_until_failure = 0;
    EXPECT_EQ(_icv_open_attr(0x100, nullptr), OPEN_FAILED);
    EXPECT_EQ(errno, ENOMEM);
}

TEST(Lifecycle, PrivateDataAllocationFailureReleasesEverything) {
    allocations_until_failure = 1;  // the record, then the private data
    errno = 0;
    EXPECT_EQ(_icv_open(), OPEN_FAILED);  // LeakSanitizer checks the rest
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(allocations_until_failure, -1);
}

TEST(Lifecycle, StringConversionReportsOpenFailure) {
    char in[] = "abc";
    char out[8];
    size_t il = 3, ol = sizeof out;
    allocations_until_failure = 0;
    errno = 0;
    EXPECT_EQ(_icv_iconvstr(in, &il, out, &ol, 0), static_cast<size_t>(-1));
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(il, 3u);
    EXPECT_EQ(ol, sizeof out);
}

// A source whose private data cannot be made: the target's is never tried.
int failing_init(void **) {
    errno = ENOMEM;
    return 0;
}
int target_init_calls = 0;
int counting_init(void **udata) {
    ++target_init_calls;
    return init_unicode_udata(udata);
}

TEST(Lifecycle, EngineOpenStopsAtTheFirstFailingSide) {
    encoding_desc failing = utf8_desc;
    failing.init_udata = failing_init;
    encoding_desc counting = utf8_desc;
    counting.init_udata = counting_init;
    generic_iconv_state st{};
    st.from_enc = &failing;
    st.to_enc = &counting;
    EXPECT_EQ(_generic_iconv_open(&st), 0);
    EXPECT_EQ(target_init_calls, 0);
    _generic_iconv_close(&st);
    EXPECT_EQ(st.translit_handle, nullptr);

    generic_iconv_state ok{};
    ok.from_enc = &utf8_desc;
    ok.to_enc = &counting;
    EXPECT_EQ(_generic_iconv_open(&ok), 1);
    EXPECT_EQ(target_init_calls, 1);
    _generic_iconv_close(&ok);
    EXPECT_EQ(ok.from_enc_udata, nullptr);
    EXPECT_EQ(ok.to_enc_udata, nullptr);
}

}  // namespace
