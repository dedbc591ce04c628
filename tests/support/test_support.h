/*
 * What the tests share: a conversion handle (a module core linked into the
 * test, a module loaded with dlopen, or an engine state over two
 * descriptors), calls that report what the caller sees, a loop that feeds
 * input in pieces as a host would, and small helpers for bytes and files.
 *
 * Input and output of a call live in heap blocks of exactly the given
 * size, so that a read or write past either end shows up under
 * AddressSanitizer.
 */
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H
#define TESTS_SUPPORT_TEST_SUPPORT_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace test_support {

inline constexpr size_t FAILED = static_cast<size_t>(-1);
/* errno before every call, so that a call that leaves errno alone shows. */
inline constexpr int ERRNO_BEFORE = EDOM;
inline void *const OPEN_FAILED = reinterpret_cast<void *>(-1);

/* Every flag bit that the module gives a meaning. */
inline constexpr int DEFINED_FLAGS = SKIP_NUL | SUBST_INVALID | ILLEGAL_SKIP | ILLEGAL_TO_HEX |
                                     ILLEGAL_FROM_HEX | NON_ID_SKIP | NON_ID_TO_HEX |
                                     NON_ID_FROM_HEX | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP;

/*
 * Flag words under which two conversion calls are compared: none, each
 * bit alone, and mixes, one with a bit that has no meaning.
 */
inline constexpr int FLAG_WORDS[] = {
    0,
    SKIP_NUL,
    SUBST_INVALID,
    ILLEGAL_SKIP,
    ILLEGAL_TO_HEX,
    ILLEGAL_FROM_HEX,
    NON_ID_SKIP,
    NON_ID_TO_HEX,
    NON_ID_FROM_HEX,
    NON_ID_TRANSLIT,
    NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP,
    ILLEGAL_TO_HEX | NON_ID_TO_HEX,
    ILLEGAL_FROM_HEX | NON_ID_FROM_HEX | SUBST_INVALID,
    ILLEGAL_SKIP | NON_ID_SKIP | 0x10000,
};

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

/*
 * Escapes and their fragments that the restoring flags must tell apart:
 * whole, with a bad digit, in lower case, after a stray letter, cut off.
 * The texts of the agreement tests carry them.
 */
inline constexpr char AWKWARD_ESCAPES[] = "IL--41 NI--C3 IL--4G IIL--e9 ";
inline constexpr char CUT_ESCAPE[] = "IL-";

/* The cuts under which a conversion call is compared with the generic
   loop: {bytes offered per call, output room}. */
inline constexpr std::pair<size_t, size_t> AGREEMENT_SHAPES[] = {
    {1 << 16, 1 << 16}, {1, 64}, {7, 5}, {64, 2}, {3, 25}, {2, 3}};

/* The whole file; a file that cannot be opened fails the test. */
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/*
 * A directory of the test's own under TMPDIR (or the system's temporary
 * directory), mode 0700, removed with all it holds at the end of the scope.
 */
class temporary_directory {
  public:
    explicit temporary_directory(const std::string &prefix = "icv_test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        EXPECT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
        path_ = tmpl;
    }
    temporary_directory(const temporary_directory &) = delete;
    temporary_directory &operator=(const temporary_directory &) = delete;
    ~temporary_directory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

/* Bytes as hex, "C3 A9", for readable failure messages. */
inline std::string hex(std::string_view bytes) {
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty())
            s += ' ';
        s += HEX_DIGITS[b >> 4];
        s += HEX_DIGITS[b & 0xF];
    }
    return s;
}

/* The UTF-8 form of the code point `cp`. */
inline std::string utf8(unsigned cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

/*
 * `got` equals `want`; a failure names `what` and the first byte that
 * differs instead of printing both, which may be large.
 */
inline void expect_same_bytes(const std::string &got, const std::string &want,
                              const std::string &what) {
    EXPECT_EQ(got.size(), want.size()) << what;
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(diff.first == got.end() && diff.second == want.end())
        << what << ": first difference at byte " << (diff.first - got.begin());
}

/* Test names may hold only letters, digits and underscores. */
inline std::string test_name(std::string_view name) {
    std::string s(name);
    for (char &c : s)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

/*
 * The name generator of a parameterised test over a table whose rows
 * have a `name`.
 */
inline constexpr auto case_name = [](const auto &info) { return test_name(info.param.name); };

/* The entry points a conversion test drives. */
struct entry_points {
    std::function<void *(int flags)> open; /* OPEN_FAILED on failure */
    std::function<size_t(void *, char **, size_t *, char **, size_t *)> convert;
    std::function<void(void *)> close;
};

/* The module core linked into the test binary. */
inline entry_points linked_module() {
    return {[](int flags) { return _icv_open_attr(flags, nullptr); }, _icv_iconv, _icv_close};
}

/* The linked module core with `call` as its conversion call. */
inline entry_points linked_module(decltype(entry_points::convert) call) {
    entry_points e = linked_module();
    e.convert = std::move(call);
    return e;
}

/* A module loaded with dlopen, unloaded when the last user is gone. */
class loaded_module {
  public:
    explicit loaded_module(const std::string &path)
        : lib_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), [](void *h) {
              if (h != nullptr)
                  dlclose(h);
          }) {
        EXPECT_NE(lib_.get(), nullptr) << dlerror();
    }
    bool is_loaded() const { return lib_ != nullptr; }

    /* A symbol of the module, or null (the test fails). */
    template <class T>
    T *symbol(const char *name) const {
        void *p = lib_ ? dlsym(lib_.get(), name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T *>(p);
    }

    entry_points entries() const {
        auto open = symbol<void *(int, void *)>("_icv_open_attr");
        auto convert = symbol<size_t(void *, char **, size_t *, char **, size_t *)>("_icv_iconv");
        auto close = symbol<void(void *)>("_icv_close");
        auto keep = lib_;
        return {[open, keep](int flags) { return open ? open(flags, nullptr) : OPEN_FAILED; },
                [convert, keep](void *cd, char **in, size_t *il, char **out, size_t *ol) {
                    return convert(cd, in, il, out, ol);
                },
                [close, keep](void *cd) { close(cd); }};
    }

  private:
    std::shared_ptr<void> lib_;
};

/* The engine itself over two descriptors; the flag word is set after open. */
inline entry_points engine(const encoding_desc *from, const encoding_desc *to) {
    return {[from, to](int flags) -> void * {
                auto *st =
                    static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
                st->from_enc = from;
                st->to_enc = to;
                const int opened = _generic_iconv_open(st);
                st->flags = flags;
                if (opened == 1)
                    return st;
                _generic_iconv_close(st);
                free(st);
                return OPEN_FAILED;
            },
            [](void *cd, char **in, size_t *il, char **out, size_t *ol) {
                return _generic_iconv(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
            },
            [](void *cd) {
                _generic_iconv_close(static_cast<generic_iconv_state *>(cd));
                free(cd);
            }};
}

/* One open conversion, closed at the end of the scope. */
class handle {
  public:
    /* The linked module core with the flag word `flags`. */
    explicit handle(int flags = 0) : handle(linked_module(), flags) {}
    handle(entry_points entries, int flags = 0)
        : entries_(std::move(entries)), cd_(entries_.open(flags)) {}
    /* An engine state over two descriptors. */
    handle(const encoding_desc *from, const encoding_desc *to, int flags = 0)
        : handle(engine(from, to), flags) {}
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    ~handle() {
        if (is_open())
            entries_.close(cd_);
    }

    bool is_open() const { return cd_ != OPEN_FAILED; }
    void *cd() const { return cd_; }
    generic_iconv_state *state() const { return static_cast<generic_iconv_state *>(cd_); }
    generic_iconv_state *operator->() const { return state(); }

    /* The conversion call itself, arguments as the caller passes them. */
    size_t call(char **in, size_t *in_left, char **out, size_t *out_left) const {
        return entries_.convert(cd_, in, in_left, out, out_left);
    }

  private:
    entry_points entries_;
    void *cd_;
};

/* A heap block of exactly n bytes (at least one, so the pointer is never null). */
inline std::unique_ptr<char[]> exact_block(std::string_view bytes, size_t n) {
    std::unique_ptr<char[]> block(new char[n == 0 ? 1 : n]);
    memset(block.get(), 0xEE, n == 0 ? 1 : n);
    if (!bytes.empty())
        memcpy(block.get(), bytes.data(), std::min(bytes.size(), n));
    return block;
}

/* What a call (or a run of calls) did, as its caller sees it. */
struct call_outcome {
    size_t result;
    int error;          /* errno after the call */
    std::string output; /* bytes written */
    size_t consumed;    /* input bytes that the cursor moved over */
    size_t out_left;
    bool operator==(const call_outcome &) const = default;
};

/* A conversion call over `in_left` bytes at `in` into `room` bytes at `out`. */
inline call_outcome convert_at(const handle &h, char *in, size_t in_left, char *out, size_t room) {
    char *inp = in;
    const size_t offered = in_left;
    char *outp = out;
    size_t out_left = room;
    errno = ERRNO_BEFORE;
    const size_t result = h.call(&inp, &in_left, &outp, &out_left);
    const int error = errno;
    const size_t consumed = static_cast<size_t>(inp - in);
    const size_t written = static_cast<size_t>(outp - out);
    /* Cursors and counts must move together. */
    EXPECT_EQ(consumed + in_left, offered);
    EXPECT_EQ(written + out_left, room);
    return {result, error, std::string(out, written), consumed, out_left};
}

/* A conversion call with `input` and `room` bytes of output room. */
inline call_outcome convert(const handle &h, std::string_view input, size_t room) {
    auto in = exact_block(input, input.size());
    auto out = exact_block({}, room);
    return convert_at(h, in.get(), input.size(), out.get(), room);
}

/* A flush call with `room` bytes of output room. */
inline call_outcome flush(const handle &h, size_t room) {
    auto out = exact_block({}, room);
    char *outp = out.get();
    size_t out_left = room;
    size_t in_left = 7; /* a flush must not look at it */
    errno = ERRNO_BEFORE;
    const size_t result = h.call(nullptr, &in_left, &outp, &out_left);
    const int error = errno;
    EXPECT_EQ(in_left, 7u);
    const size_t written = static_cast<size_t>(outp - out.get());
    EXPECT_EQ(written + out_left, room);
    return {result, error, std::string(out.get(), written), 0, out_left};
}

/* A flush call without an output buffer. */
inline size_t flush_without_output(const handle &h) {
    return h.call(nullptr, nullptr, nullptr, nullptr);
}

/*
 * A whole-string call of the linked module core with `input` and `room`
 * bytes of output room; `consumed` is what the input count went down by.
 */
inline call_outcome convert_string(std::string_view input, size_t room, int flag) {
    auto in = exact_block(input, input.size());
    auto out = exact_block({}, room);
    size_t in_left = input.size();
    size_t out_left = room;
    errno = ERRNO_BEFORE;
    const size_t result = _icv_iconvstr(in.get(), &in_left, out.get(), &out_left, flag);
    const int error = errno;
    EXPECT_LE(in_left, input.size());
    EXPECT_LE(out_left, room);
    return {result, error, std::string(out.get(), room - std::min(out_left, room)),
            input.size() - std::min(in_left, input.size()), out_left};
}

/* A row of a table of single conversion calls and what each must give. */
struct call_case {
    const char *name;
    int flags;
    std::string input;
    std::string output;
    size_t result;
    int error; /* 0: the call succeeds */
    size_t consumed;
    size_t room = 64;
};

/* Failure messages name the case instead of dumping its bytes. */
inline void PrintTo(const call_case &c, std::ostream *os) {
    *os << c.name;
}

/* What a single call gave against its row. */
inline void expect_as_the_row_says(const call_outcome &r, const call_case &c) {
    EXPECT_EQ(hex(r.output), hex(c.output));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.consumed, c.consumed);
}

/* A row of a table of whole-string calls and what each must give. */
struct string_case {
    const char *name;
    int flag;
    std::string input;
    size_t room;
    std::string output;
    size_t result;
    int error;
    size_t in_left; /* input bytes left unconverted */
};

/* Failure messages name the case instead of dumping its bytes. */
inline void PrintTo(const string_case &c, std::ostream *os) {
    *os << c.name;
}

/* How feed_in_pieces cuts the input and what it does on the way. */
struct feeding {
    size_t piece;                                             /* bytes offered per piece */
    size_t room;                                              /* output room per call */
    bool step_over_illegal = false;                           /* on EILSEQ, skip a byte and go on */
    std::function<void(const call_outcome &)> each_call = {}; /* sees every call, the flush too */
    std::vector<size_t> cuts = {}; /* if given: pieces end at these increasing offsets instead */
    size_t flush_room = 64; /* room of each flush call; the flush is repeated while it writes */
};

/*
 * Feeds `input` in pieces as a host with small buffers would: on E2BIG it
 * drains and calls again (with one byte more room while a call makes no
 * progress), on EINVAL it offers the next piece; at the end, or after a
 * call that stops the run, it flushes.
 * The outcome: all output; the sum of the successful calls' results, or
 * FAILED when a call stopped the run (its errno in `error`); the input
 * consumed.
 */
inline call_outcome feed_in_pieces(const handle &h, std::string_view input, const feeding &f) {
    constexpr size_t MORE_ROOM = 16; /* the most a call without progress gets */
    auto in = exact_block(input, input.size());
    auto out = exact_block({}, f.room + MORE_ROOM);
    call_outcome all{0, 0, {}, 0, 0};
    /* Where the piece after one ending at `end` ends. */
    const auto next_end = [&](size_t end) {
        if (f.cuts.empty())
            return std::min(end + f.piece, input.size());
        for (size_t cut : f.cuts)
            if (cut > end && cut < input.size())
                return cut;
        return input.size();
    };
    size_t fed = next_end(0);
    size_t room = f.room;
    for (;;) {
        const call_outcome r =
            convert_at(h, in.get() + all.consumed, fed - all.consumed, out.get(), room);
        if (f.each_call)
            f.each_call(r);
        all.output += r.output;
        all.consumed += r.consumed;
        const bool progress = r.consumed > 0 || !r.output.empty();
        if (r.result != FAILED) {
            all.result += r.result;
            if (all.consumed == input.size())
                break;
            if (all.consumed == fed)
                fed = next_end(fed);
            room = f.room;
            continue;
        }
        if (r.error == E2BIG && (progress || room < f.room + MORE_ROOM)) {
            room = progress ? f.room : room + 1;
            continue;
        }
        room = f.room;
        if (r.error == EINVAL && fed < input.size()) {
            fed = next_end(fed);
            continue;
        }
        if (r.error == EILSEQ && f.step_over_illegal) {
            ++all.consumed;
            fed = std::max(fed, f.cuts.empty() ? std::min(all.consumed + f.piece, input.size())
                                               : next_end(all.consumed));
            if (all.consumed == input.size())
                break;
            continue;
        }
        all.result = FAILED;
        all.error = r.error;
        break;
    }
    for (;;) {
        const call_outcome last = flush(h, f.flush_room);
        if (f.each_call)
            f.each_call(last);
        all.output += last.output;
        if (last.result != FAILED || last.output.empty()) {
            EXPECT_EQ(last.result, 0u) << "flush";
            break;
        }
    }
    return all;
}

/*
 * Every call that feed_in_pieces makes, the flush too, with `piece` bytes
 * offered at a time and `room` bytes of output room; illegal bytes are
 * stepped over.
 */
inline std::vector<call_outcome> calls_in_pieces(const handle &h, std::string_view input,
                                                 size_t piece, size_t room) {
    std::vector<call_outcome> calls;
    feeding f{piece, room, true, [&](const call_outcome &c) { calls.push_back(c); }};
    feed_in_pieces(h, input, f);
    return calls;
}

}  // namespace test_support

#endif
