// Every variant of the module's call reads nothing past the end of the
// input and writes nothing past its output cursor: the input ends at a
// page without access, the output is exactly as large as the room given
// and also ends at one, and without flags the bytes beyond the final
// output cursor must keep the marker they had. (An escape or replacement
// of several words that does not fit is written word by word and then
// taken back by the cycle, so with flags only the bounds are checked.)
// Results must equal the generic loop's. The same holds for every variant
// of the writers of CP950 and Big5-HKSCS (compositions' first characters
// and four-byte characters among the text).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encodings/big5.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_family_variants.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/ascii_prefix.h"
#include "simd/cpu_features.h"
#include "support/writer_variants.h"

namespace {

using namespace std::string_literals;

// n bytes that end where a page without access begins.
class guarded_bytes {
  public:
    explicit guarded_bytes(size_t n) : n_(n) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t body = (n + page - 1) / page * page;
        map_len_ = body + page;
        void *m =
            mmap(nullptr, map_len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(m, MAP_FAILED);
        base_ = static_cast<unsigned char *>(m);
        EXPECT_EQ(mprotect(base_ + body, page, PROT_NONE), 0);
        data_ = base_ + body - n;
    }
    ~guarded_bytes() { munmap(base_, map_len_); }
    guarded_bytes(const guarded_bytes &) = delete;
    guarded_bytes &operator=(const guarded_bytes &) = delete;
    unsigned char *data() { return data_; }
    size_t size() const { return n_; }

  private:
    size_t n_, map_len_;
    unsigned char *base_, *data_;
};

constexpr unsigned char kMarker = 0x80;  // never a byte of Big5 output

std::string utf8(unsigned cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

using test_support::every_writer_variant;
using test_support::writer;
using test_support::writer_variant;

// Text made of the pieces at which a run converter may stop or go on.
std::string random_text(std::mt19937 &rng, const writer &w) {
    static const std::string odd[] = {
        "\xE2\x82\xAC"s,      // unmapped three-byte
        "\xC3\xA9"s,          // unmapped two-byte
        "\xE0\xA0\x80"s,      // E0 lead, valid, unmapped
        "\xE0\x80\xAF"s,      // overlong
        "\xE0\x82\xA7"s,      // overlong form of U+00A7, which has a code
        "\xED\xA0\x80"s,      // surrogate
        "\xF0\x9F\x98\x80"s,  // four bytes
        "\x80"s,
        "\xFF"s,
        "\xC3\x41"s,
        "\xE4\xB8\x41"s,
        "\0"s,
    };
    auto big5_char = [&] { return utf8(w.chars[rng() % w.char_count].key); };
    auto odd_piece = [&] {
        const size_t n = sizeof odd / sizeof *odd, k = rng() % (n + w.own_odd.size());
        return k < n ? odd[k] : w.own_odd[k - n];
    };
    std::string t;
    const int pieces = static_cast<int>(rng() % 24);
    for (int p = 0; p < pieces; ++p) {
        const unsigned kind = rng() % 12;
        if (kind >= 10) {
            // Dense text: ASCII and characters with a code changing every
            // few bytes, now and then an odd piece, so that blocks of mixed
            // text end anywhere inside a character or at a stop.
            const int changes = 2 + static_cast<int>(rng() % 16);
            for (int c = 0; c < changes; ++c) {
                for (unsigned i = rng() % 4; i != 0; --i)
                    t += static_cast<char>(0x20 + rng() % 0x5F);
                for (unsigned i = 1 + rng() % 5; i != 0; --i)
                    t += big5_char();
                if (rng() % 8 == 0)
                    t += odd_piece();
            }
        } else if (kind < 3) {
            const size_t n = rng() % 80;
            for (size_t i = 0; i < n; ++i)
                t += static_cast<char>(0x20 + rng() % 0x5F);
        } else if (kind < 8) {
            // Short runs, and runs long enough for groups of characters.
            const size_t n = kind == 7 ? 8 + rng() % 40 : rng() % 12;
            for (size_t i = 0; i < n; ++i)
                t += big5_char();
        } else {
            t += odd_piece();
        }
    }
    return t;
}

struct outcome {
    size_t result;
    int err;
    size_t in_used;
    std::string out;
    bool operator==(const outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const outcome &o) {
    return os << "result " << o.result << " errno " << o.err << " in_used " << o.in_used << " out "
              << testing::PrintToString(o.out);
}

generic_iconv_state *open_state(const writer &w, int flags, bool string_mode) {
    auto *st = static_cast<generic_iconv_state *>(w.open());
    st->flags = flags;
    st->via_iconvstr = string_mode ? 1 : 0;
    return st;
}

outcome reference(const writer &w, const std::string &text, size_t room, int flags,
                  bool string_mode) {
    generic_iconv_state *st = open_state(w, flags, string_mode);
    std::string out(room, '\0');
    char *ip = const_cast<char *>(text.data());
    size_t il = text.size();
    char *op = out.data();
    size_t ol = room;
    errno = 0;
    const size_t r = _generic_iconv(st, &ip, &il, &op, &ol);
    outcome o{r, errno, text.size() - il, out.substr(0, room - ol)};
    _icv_close(st);
    return o;
}

outcome guarded_call(const writer &w, module_call call, const std::string &text, size_t room,
                     int flags, bool string_mode) {
    guarded_bytes in(text.size()), out(room);
    memcpy(in.data(), text.data(), text.size());
    memset(out.data(), kMarker, room);
    generic_iconv_state *st = open_state(w, flags, string_mode);
    char *ip = reinterpret_cast<char *>(in.data());
    size_t il = text.size();
    char *op = reinterpret_cast<char *>(out.data());
    size_t ol = room;
    errno = 0;
    const size_t r = call(st, &ip, &il, &op, &ol);
    outcome o{r, errno, text.size() - il,
              std::string(reinterpret_cast<char *>(out.data()), room - ol)};
    _icv_close(st);
    if (flags == 0) {
        for (size_t i = room - ol; i < room; ++i)
            EXPECT_EQ(out.data()[i], kMarker) << "written past the output cursor at " << i;
    }
    return o;
}

class FastPathBounds : public testing::TestWithParam<writer_variant> {};

TEST_P(FastPathBounds, StaysInsideBothBuffers) {
    ICV_SKIP_UNLESS_RUNS_HERE(GetParam());
    const writer &w = *GetParam().w;
    const module_call_variant *v = GetParam().v;
    const int flag_words[] = {0, ILLEGAL_SKIP | NON_ID_SKIP, NON_ID_TO_HEX | ILLEGAL_TO_HEX};
    {
        std::mt19937 rng(2026);
        for (int round = 0; round < 800; ++round) {
            const std::string full = random_text(rng, w);
            // Cut anywhere, also inside a character.
            const std::string text = full.substr(0, full.empty() ? 0 : rng() % (full.size() + 1));
            const int flags = flag_words[round % 3];
            const bool string_mode = round % 4 == 3;
            const size_t whole =
                reference(w, text, 2 * text.size() + 64, flags, string_mode).out.size();
            // Exactly enough and thereabouts, anything less, and plenty (so
            // that what stops a conversion early is met inside wide steps).
            const size_t rooms[] = {
                whole, whole + 1,           whole ? whole - 1 : 0, whole ? rng() % whole : 0,
                1,     2 * text.size() + 64};
            for (size_t room : rooms) {
                SCOPED_TRACE(testing::Message()
                             << w.name << " " << v->name << " round " << round << " room " << room
                             << " text " << testing::PrintToString(text));
                ASSERT_EQ(guarded_call(w, v->call, text, room, flags, string_mode),
                          reference(w, text, room, flags, string_mode));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, FastPathBounds, testing::ValuesIn(every_writer_variant()),
                         test_support::writer_variant_name);

// The ASCII kernels on their own: every length and stop position.
using ascii_kernel = size_t (*)(const unsigned char *, unsigned char *, size_t);
struct kernel_case {
    const char *name;
    unsigned cpu_needs;
    ascii_kernel plain, stop_at_nul;
};

TEST(AsciiPrefix, EveryKernelCopiesExactlyTheRun) {
    std::vector<kernel_case> kernels = {
        {"portable", 0, simd::ascii_prefix_portable<false>, simd::ascii_prefix_portable<true>},
#if ICV_HAVE_X86_VARIANTS
        {"sse2", 0, simd::ascii_prefix_sse2<false>, simd::ascii_prefix_sse2<true>},
        {"avx2", CPU_AVX2_BMI2, simd::ascii_prefix_avx2<false>, simd::ascii_prefix_avx2<true>},
        {"avx512bw", CPU_AVX512BW, simd::ascii_prefix_avx512bw<false>,
         simd::ascii_prefix_avx512bw<true>},
#endif
    };
    const unsigned cpu = cpu_features();
    for (const kernel_case &k : kernels) {
        if ((k.cpu_needs & cpu) != k.cpu_needs)
            continue;
        for (size_t n = 0; n <= 200; ++n) {
            guarded_bytes in(n), out(n);
            for (size_t stop = 0; stop <= n; ++stop) {
                for (unsigned char stopper : {0x80, 0xE4, 0xFF, 0x00}) {
                    for (size_t i = 0; i < n; ++i)
                        in.data()[i] = static_cast<unsigned char>('a' + i % 26);
                    if (stop < n)
                        in.data()[stop] = stopper;
                    for (bool nul : {false, true}) {
                        memset(out.data(), kMarker, n);
                        const size_t expect = stop < n && (stopper != 0 || nul) ? stop : n;
                        const size_t got =
                            (nul ? k.stop_at_nul : k.plain)(in.data(), out.data(), n);
                        ASSERT_EQ(got, expect) << k.name << " n " << n << " stop " << stop
                                               << " byte " << int{stopper} << " nul " << nul;
                        ASSERT_EQ(memcmp(out.data(), in.data(), got), 0) << k.name;
                        for (size_t i = got; i < n; ++i)
                            ASSERT_EQ(out.data()[i], kMarker) << k.name;
                    }
                }
            }
        }
    }
}

}  // namespace
