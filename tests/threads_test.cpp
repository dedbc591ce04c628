// Conversions on many threads at once, each thread with handles of its
// own, give exactly what the same conversions give on one thread; and
// opening and closing on many threads at once works every time. Built
// once with the transliteration library present and once without it;
// under ThreadSanitizer any shared mutable state shows as a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "encodings/big5.h"
#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

#ifndef ICV_THREADS_TRANSLIT_PRESENT
#error "ICV_THREADS_TRANSLIT_PRESENT must say whether the library is there"
#endif

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr int THREADS = 8;

// Characters from all over the Big5 table, with ASCII, characters
// without a Big5 code, illegal bytes, escapes and NULs among them, and a
// character cut off at the end.
std::string mixed_text() {
    std::string t;
    for (int i = 0; i < UNICODE_BIG5_TAB_LEN; i += 5) {
        if (unicode_big5_tab[i].key < 0x10000)
            t += test_support::utf8(unicode_big5_tab[i].key);
        if (i % 45 == 0)
            t += "abc ";
        if (i % 155 == 0)
            t += "caf\xC3\xA9 5\xE2\x82\xAC";
        if (i % 305 == 0)
            t += "IL--41NI--C3IL-";
        if (i % 505 == 0)
            t += '\x80';
        if (i % 1005 == 0)
            t += '\0';
    }
    return t + "\xE4\xB8";
}

const std::string &text() {
    static const std::string t = mixed_text();
    return t;
}

struct setup {
    int flags;
    size_t piece;  // input bytes added per call
    size_t room;   // output room per call
};

const setup SETUPS[] = {
    {0, 1 << 20, 1 << 20},
    {0, 7, 5},
    {ILLEGAL_SKIP | NON_ID_TRANSLIT, 64, 3},
    {SUBST_INVALID | NON_ID_SKIP, 3, 64},
    {ILLEGAL_TO_HEX | NON_ID_TO_HEX, 11, 18},  // room for the escape of a three-byte character
    {ILLEGAL_FROM_HEX | NON_ID_FROM_HEX, 5, 9},
    {NON_ID_TRANSLIT, 1, 3},  // room for "EUR"
};
constexpr size_t SETUP_COUNT = sizeof SETUPS / sizeof SETUPS[0];

struct outcome {
    std::string output;
    size_t non_id = 0;
    int skipped = 0;
    std::string trouble;  // the first thing that went wrong, if any

    bool operator==(const outcome &) const = default;
};

// Converts the whole text on one handle of its own, in pieces, stepping
// over illegal bytes, and flushes at the end.
outcome convert(const setup &s) {
    outcome o;
    void *h = _icv_open_attr(s.flags, nullptr);
    if (h == reinterpret_cast<void *>(-1)) {
        o.trouble = "open failed";
        return o;
    }
    const std::string &t = text();
    std::vector<char> out(s.room);
    size_t pos = 0;
    size_t fed = 0;
    while (pos < t.size()) {
        fed = std::min(t.size(), std::max(fed, pos) + s.piece);
        const size_t start = pos;
        char *ip = const_cast<char *>(t.data()) + pos;
        size_t il = fed - pos;
        char *op = out.data();
        size_t ol = out.size();
        const size_t r = _icv_iconv(h, &ip, &il, &op, &ol);
        const int err = errno;  // this thread's, whatever the others do
        o.output.append(out.data(), static_cast<size_t>(op - out.data()));
        pos = static_cast<size_t>(ip - t.data());
        if (r != FAILED) {
            if (err != 0 && o.trouble.empty())
                o.trouble = "errno set after success";
            o.non_id += r;
            continue;
        }
        // What the failed call converted before it stopped is counted too.
        o.non_id += static_cast<generic_iconv_state *>(h)->non_id_count;
        if (err == EILSEQ) {
            ++pos;
            ++o.skipped;
        } else if (err == EINVAL && fed == t.size()) {
            break;
        } else if (err == E2BIG && op == out.data() && pos == start) {
            // Nothing fits in this room: a caller would need a larger one.
            o.trouble = "no progress";
            break;
        } else if (err != E2BIG && err != EINVAL && o.trouble.empty()) {
            o.trouble = "unexpected errno " + std::to_string(err);
        }
    }
    char flushed[16];
    char *op = flushed;
    size_t ol = sizeof flushed;
    if (_icv_iconv(h, nullptr, nullptr, &op, &ol) != 0 && o.trouble.empty())
        o.trouble = "flush failed";
    o.output.append(flushed, static_cast<size_t>(op - flushed));
    _icv_close(h);
    return o;
}

outcome convert_string(int flag) {
    const std::string &t = text();
    std::vector<char> out(2 * t.size());
    size_t inleft = t.size();
    size_t outleft = out.size();
    outcome o;
    o.non_id = _icv_iconvstr(const_cast<char *>(t.data()), &inleft, out.data(), &outleft, flag);
    o.output.assign(out.data(), out.size() - outleft);
    o.skipped = static_cast<int>(inleft);  // bytes left unconverted
    return o;
}

// Runs body(thread index) on THREADS threads at once.
template <class Body>
void on_many_threads(Body body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back(body, i);
    for (std::thread &t : threads)
        t.join();
}

TEST(Threads, ConversionsAtOnceMatchOneThread) {
    std::vector<outcome> expected;
    for (const setup &s : SETUPS)
        expected.push_back(convert(s));
    const outcome expected_string = convert_string(SKIP_NUL | SUBST_INVALID);
    for (const outcome &e : expected)
        ASSERT_EQ(e.trouble, "");
    // The text reaches every kind of handling.
    ASSERT_GT(expected[0].skipped, 0);
    ASSERT_GT(expected[0].non_id, 0u);

    constexpr int ROUNDS = 3;
    std::vector<std::vector<outcome>> got(THREADS);
    on_many_threads([&](int t) {
        for (int round = 0; round < ROUNDS; ++round) {
            for (size_t k = 0; k < SETUP_COUNT; ++k)
                got[t].push_back(convert(SETUPS[(k + static_cast<size_t>(t)) % SETUP_COUNT]));
            got[t].push_back(convert_string(SKIP_NUL | SUBST_INVALID));
        }
    });

    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(got[t].size(), ROUNDS * (SETUP_COUNT + 1));
        for (size_t i = 0; i < got[t].size(); ++i) {
            const size_t k = i % (SETUP_COUNT + 1);
            const outcome &want = k == SETUP_COUNT
                                      ? expected_string
                                      : expected[(k + static_cast<size_t>(t)) % SETUP_COUNT];
            EXPECT_TRUE(got[t][i] == want)
                << "thread " << t << ", conversion " << i << ": " << got[t][i].trouble;
        }
    }
}

TEST(Threads, OpenAndCloseOnManyThreads) {
    // "中é" with the translation flag: Big5 A4 A4, then "e" or "?".
    const std::string input = "\xE4\xB8\xAD\xC3\xA9";
    const std::string want = ICV_THREADS_TRANSLIT_PRESENT ? "\xA4\xA4"
                                                            "e"
                                                          : "\xA4\xA4?";
    constexpr int LOOPS = 300;
    std::vector<int> failures(THREADS, 0);
    on_many_threads([&](int t) {
        for (int i = 0; i < LOOPS; ++i) {
            const int flags = (i + t) % 2 ? NON_ID_TRANSLIT : NON_ID_TRANSLIT | 0x10000;
            void *h = _icv_open_attr(flags, nullptr);
            if (h == reinterpret_cast<void *>(-1)) {
                ++failures[t];
                continue;
            }
            auto *st = static_cast<generic_iconv_state *>(h);
            int word = 0;
            if (_icv_iconvctl(h, CTL_GET_BEHAVIOR, &word) != 0 || word != flags)
                ++failures[t];
            // Every thread may be the first to ask: the library is loaded once.
            if ((generic_load_transliterator(st) != nullptr) != (ICV_THREADS_TRANSLIT_PRESENT != 0))
                ++failures[t];
            char out[8];
            char *ip = const_cast<char *>(input.data());
            size_t il = input.size();
            char *op = out;
            size_t ol = sizeof out;
            const size_t r = _icv_iconv(h, &ip, &il, &op, &ol);
            if (r != 2 || std::string(out, static_cast<size_t>(op - out)) != want)
                ++failures[t];
            _icv_close(h);
            _icv_close(nullptr);
            if (errno != EBADF)
                ++failures[t];
        }
    });
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
