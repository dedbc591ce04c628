// Opening, converting and closing again and again leaves nothing behind,
// with the transliteration library present and absent: the heap in use
// must not grow, as the C library's allocator counts it or, under a
// sanitizer, as the sanitizer's allocator does. AddressSanitizer's leak
// checker at exit judges besides.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <malloc.h>
#include <string>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"

#ifndef ICV_LEAK_TRANSLIT_PRESENT
#error "ICV_LEAK_TRANSLIT_PRESENT must say whether the library is there"
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ICV_HEAP_MEASURABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ICV_HEAP_MEASURABLE 0
#endif
#endif
#ifndef ICV_HEAP_MEASURABLE
#define ICV_HEAP_MEASURABLE 1
#endif

#if !ICV_HEAP_MEASURABLE
// The sanitizers' allocator statistics (their runtime's interface; not
// every compiler ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds from the allocator in use.
size_t heap_in_use() {
#if ICV_HEAP_MEASURABLE
    return mallinfo2().uordblks;
#else
    return __sanitizer_get_current_allocated_bytes();
#endif
}

constexpr size_t FAILED = static_cast<size_t>(-1);

// Text that takes every path that could hold on to something: Big5
// characters, characters without a Big5 code (transliterated, escaped or
// replaced), an illegal byte, and an escape left unfinished at the end.
const std::string TEXT = "ab \xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 5\xE2\x82\xAC \x80 IL--41 IL-";

const int FLAG_WORDS[] = {
    0,
    NON_ID_TRANSLIT | ILLEGAL_SKIP,
    ILLEGAL_TO_HEX | NON_ID_TO_HEX,
    ILLEGAL_FROM_HEX | SUBST_INVALID,
};

// One open, a conversion in two calls, perhaps a flush, and a close.
void open_convert_close(int flags, bool flush) {
    void *h = _icv_open_attr(flags, nullptr);
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    ASSERT_EQ(generic_load_transliterator(static_cast<generic_iconv_state *>(h)) != nullptr,
              ICV_LEAK_TRANSLIT_PRESENT != 0);
    char out[256];
    char *in = const_cast<char *>(TEXT.data());
    size_t inleft = TEXT.size();
    for (int call = 0; call < 2 && inleft > 0; ++call) {
        char *op = out;
        size_t outleft = call == 0 ? 7 : sizeof out;
        if (_icv_iconv(h, &in, &inleft, &op, &outleft) == FAILED && errno == EILSEQ) {
            ++in;  // step over the illegal byte
            --inleft;
        }
    }
    if (flush) {
        char *op = out;
        size_t outleft = sizeof out;
        _icv_iconv(h, nullptr, nullptr, &op, &outleft);
    }
    _icv_close(h);
}

void one_round() {
    for (int flags : FLAG_WORDS) {
        open_convert_close(flags, true);
        open_convert_close(flags, false);
    }
    char out[256];
    size_t inleft = TEXT.size();
    size_t outleft = sizeof out;
    _icv_iconvstr(const_cast<char *>(TEXT.data()), &inleft, out, &outleft, SUBST_INVALID);
}

TEST(Leak, OpenConvertCloseKeepsTheHeapFlat) {
    // The first rounds may fill caches of the loader and the C library.
    for (int i = 0; i < 50; ++i)
        one_round();
    const size_t before = heap_in_use();
    for (int i = 0; i < 500; ++i)
        one_round();
    const size_t after = heap_in_use();
    // Nine opens a round: one block lost per open would show as 4500
    // blocks, at least 16 bytes each, some 70 KiB. After the warm-up
    // rounds nothing in the loop allocates for good, and the allocator's
    // own bookkeeping moves by far less than 1 KiB.
    EXPECT_LE(after, before + 1024) << "heap in use grew from " << before << " to " << after;
}

}  // namespace
