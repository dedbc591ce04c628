// The Big5 side on arbitrary bytes: the dense wide-character functions,
// the readers and writers reached through big5_desc, and the engine
// converting between the byte form and the wide form with Big5 on both
// sides. Every result is checked against an independent account of the
// Big5 byte form and of the dense numbering.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>
#include <wchar.h>

#include "encodings/big5.h"
#include "fuzz/exact_buffer.h"
#include "fuzz/fuzz_check.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr int ERRNO_SENTINEL = EDOM;
constexpr size_t FAILED = static_cast<size_t>(-1);

enum class big5_kind { character, illegal, incomplete };

struct big5_sequence {
    big5_kind kind;
    size_t length;
};

bool is_lead(unsigned b) {
    return b >= 0xA1 && b <= 0xFE;
}
bool is_trail(unsigned b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

big5_sequence classify_big5(const uint8_t *p, size_t n) {
    if (p[0] < 0x80)
        return {big5_kind::character, 1};
    if (!is_lead(p[0]))
        return {big5_kind::illegal, 1};
    if (n < 2)
        return {big5_kind::incomplete, 1};
    if (!is_trail(p[1]))
        return {big5_kind::illegal, 2};
    return {big5_kind::character, 2};
}

// The codes with an ASCII trail byte that Big5 reads as nothing: the
// rows C840..C87E and FA40..FE7E.
bool is_unread_ascii_trail_code(unsigned lead, unsigned trail) {
    return trail >= 0x40 && trail <= 0x7E && (lead == 0xC8 || (lead >= 0xFA && lead <= 0xFE));
}

// The byte form as the byte reader takes it: a code with an ASCII trail
// that reads as nothing is illegal too (the reader names its lead alone).
big5_sequence classify_big5_reading(const uint8_t *p, size_t n) {
    const big5_sequence seq = classify_big5(p, n);
    if (seq.kind == big5_kind::character && seq.length == 2 &&
        is_unread_ascii_trail_code(p[0], p[1]))
        return {big5_kind::illegal, 2};
    return seq;
}

// The dense number of a two-byte code, in the closed form of the locale.
unsigned dense_of(unsigned lead, unsigned trail) {
    return trail <= 0x7E ? 157 * lead + trail - 25085 : 157 * lead + trail - 25119;
}

bool is_dense(uint32_t v) {
    return v < 0x80 || (v >= 0x100 && v <= 0x3AA5);
}

// __mbtowc_dense_big5 on the first n bytes at p, with and without pwc.
void check_mbtowc(const uint8_t *p, size_t n) {
    exact_buffer s(std::span(p, n));
    wchar_t wc = static_cast<wchar_t>(0x12345678);
    errno = ERRNO_SENTINEL;
    const int r = __mbtowc_dense_big5(nullptr, &wc, s.data(), n);
    const int err = errno;
    errno = ERRNO_SENTINEL;
    FUZZ_CHECK(__mbtowc_dense_big5(nullptr, nullptr, s.data(), n) == r);
    FUZZ_CHECK(errno == err);

    if (n == 0) {
        FUZZ_CHECK(r == -1 && err == ERRNO_SENTINEL);
        return;
    }
    const big5_sequence seq = classify_big5(p, n);
    switch (seq.kind) {
        case big5_kind::incomplete:
            FUZZ_CHECK(r == -1 && err == ERRNO_SENTINEL);
            FUZZ_CHECK(wc == static_cast<wchar_t>(0x12345678));
            return;
        case big5_kind::illegal:
            FUZZ_CHECK(r == -1 && err == EILSEQ);
            FUZZ_CHECK(wc == static_cast<wchar_t>(0x12345678));
            return;
        case big5_kind::character:
            break;
    }
    FUZZ_CHECK(err == ERRNO_SENTINEL);
    if (seq.length == 1) {
        FUZZ_CHECK(r == (p[0] == 0 ? 0 : 1));
        FUZZ_CHECK(static_cast<uint32_t>(wc) == p[0]);
    } else {
        FUZZ_CHECK(r == 2);
        FUZZ_CHECK(static_cast<uint32_t>(wc) == dense_of(p[0], p[1]));
    }
    // And back again, into room of exactly the character's length.
    exact_buffer back(seq.length);
    FUZZ_CHECK(__wctomb_dense_big5(nullptr, back.data(), wc) == static_cast<int>(seq.length));
    FUZZ_CHECK(std::memcmp(back.data(), p, seq.length) == 0);
}

// __wctomb_dense_big5 on any 32-bit value.
void check_wctomb(uint32_t v) {
    exact_buffer s(2);
    std::memset(s.data(), 0x55, 2);
    errno = ERRNO_SENTINEL;
    const int r = __wctomb_dense_big5(nullptr, s.data(), static_cast<wchar_t>(v));
    FUZZ_CHECK(errno == ERRNO_SENTINEL);
    FUZZ_CHECK(__wctomb_dense_big5(nullptr, nullptr, static_cast<wchar_t>(v)) == 0);
    if (!is_dense(v)) {
        FUZZ_CHECK(r == -1);
        FUZZ_CHECK(static_cast<unsigned char>(s.data()[0]) == 0x55 &&
                   static_cast<unsigned char>(s.data()[1]) == 0x55);
        return;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(s.data());
    if (v < 0x80) {
        FUZZ_CHECK(r == 1 && b[0] == v && b[1] == 0x55);
    } else {
        FUZZ_CHECK(r == 2 && is_lead(b[0]) && is_trail(b[1]));
        FUZZ_CHECK(dense_of(b[0], b[1]) == v);
    }
    wchar_t wc = 0;
    FUZZ_CHECK(__mbtowc_dense_big5(nullptr, &wc, s.data(), static_cast<size_t>(r)) ==
               (v == 0 ? 0 : r));
    FUZZ_CHECK(static_cast<uint32_t>(wc) == v);
}

// The byte reader and writer through the descriptor, on the bytes at p.
void check_byte_reader(const uint8_t *p, size_t n) {
    generic_iconv_state st{};
    exact_buffer in(std::span(p, n));
    unsigned inc = 0xDEADBEEF;
    const int r =
        big5_desc.read_char(&st, reinterpret_cast<const unsigned char *>(in.data()), n, &inc);
    const big5_sequence seq = classify_big5_reading(p, n);
    switch (seq.kind) {
        case big5_kind::incomplete:
            FUZZ_CHECK(r == 0 && st._errno == EINVAL && inc == 0xDEADBEEF);
            return;
        case big5_kind::illegal: {
            // The reader leaves an ASCII byte after a lead out of the sequence.
            const size_t len = seq.length == 2 && p[1] < 0x80 ? 1 : seq.length;
            FUZZ_CHECK(r == static_cast<int>(len) && st._errno == EILSEQ);
            return;
        }
        case big5_kind::character:
            break;
    }
    FUZZ_CHECK(r == static_cast<int>(seq.length) && st._errno == 0);
    FUZZ_CHECK(inc == (seq.length == 1 ? p[0] : (static_cast<unsigned>(p[0]) << 8) | p[1]));

    // The writer gives the same bytes back, in room of exactly that size,
    // and refuses room one byte short without touching it.
    exact_buffer out(seq.length);
    FUZZ_CHECK(big5_desc.output_char(&st, inc, reinterpret_cast<unsigned char *>(out.data()),
                                     out.size()) == r);
    FUZZ_CHECK(std::memcmp(out.data(), p, seq.length) == 0);
    exact_buffer short_out(seq.length - 1);
    FUZZ_CHECK(big5_desc.output_char(&st, inc, reinterpret_cast<unsigned char *>(short_out.data()),
                                     short_out.size()) == 0);
    FUZZ_CHECK(st._errno == E2BIG);
    st._errno = 0;

    // The wide writer gives the dense unit, which the wide reader takes back.
    exact_buffer unit(4);
    FUZZ_CHECK(
        big5_desc.output_wchar(&st, inc, reinterpret_cast<unsigned char *>(unit.data()), 4) == 4);
    uint32_t v;
    std::memcpy(&v, unit.data(), 4);
    FUZZ_CHECK(v == (seq.length == 1 ? p[0] : dense_of(p[0], p[1])));
    unsigned back = 0xDEADBEEF;
    FUZZ_CHECK(big5_desc.read_wchar(&st, reinterpret_cast<const unsigned char *>(unit.data()), 4,
                                    &back) == 4);
    FUZZ_CHECK(st._errno == 0 && back == inc);
    exact_buffer three(3);
    FUZZ_CHECK(
        big5_desc.output_wchar(&st, inc, reinterpret_cast<unsigned char *>(three.data()), 3) == 0);
    FUZZ_CHECK(st._errno == E2BIG);
}

// The wide reader through the descriptor, on the bytes at p.
void check_wide_reader(const uint8_t *p, size_t n) {
    generic_iconv_state st{};
    exact_buffer in(std::span(p, n));
    unsigned inc = 0xDEADBEEF;
    const int r =
        big5_desc.read_wchar(&st, reinterpret_cast<const unsigned char *>(in.data()), n, &inc);
    if (n < 4) {
        FUZZ_CHECK(r == 0 && st._errno == EINVAL && inc == 0xDEADBEEF);
        return;
    }
    FUZZ_CHECK(r == 4);
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (!is_dense(v)) {
        FUZZ_CHECK(st._errno == EILSEQ && inc == 0xDEADBEEF);
        return;
    }
    FUZZ_CHECK(st._errno == 0);
    if (v < 0x80) {
        FUZZ_CHECK(inc == v);
    } else {
        FUZZ_CHECK(inc >> 8 >= 0xA1 && inc >> 8 <= 0xFE && is_trail(inc & 0xFF));
        FUZZ_CHECK(dense_of(inc >> 8, inc & 0xFF) == v);
    }
}

// The engine with Big5 on both sides, one side in the wide form.
class big5_conversion {
  public:
    explicit big5_conversion(bool from_wide) {
        st_ = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
        FUZZ_CHECK(st_ != nullptr);
        st_->from_enc = &big5_desc;
        st_->to_enc = &big5_desc;
        st_->from_wchar = from_wide;
        st_->to_wchar = !from_wide;
        FUZZ_CHECK(_generic_iconv_open(st_) == 1);
    }
    big5_conversion(const big5_conversion &) = delete;
    big5_conversion &operator=(const big5_conversion &) = delete;
    ~big5_conversion() {
        _generic_iconv_close(st_);
        std::free(st_);
    }

    // Converts all of `input`, stepping over what the reader rejects (the
    // bytes it names), and stopping at a cut-off character at the end.
    std::string convert(const std::string &input, size_t unit) {
        std::string output;
        size_t at = 0;
        while (at < input.size()) {
            exact_buffer in(
                std::span(reinterpret_cast<const uint8_t *>(input.data()) + at, input.size() - at));
            exact_buffer out(4 * in.size() + 4);
            char *ip = in.data();
            size_t il = in.size();
            char *op = out.data();
            size_t ol = out.size();
            const size_t r = _generic_iconv(st_, &ip, &il, &op, &ol);
            FUZZ_CHECK(ip >= in.data() && static_cast<size_t>(ip - in.data()) + il == in.size());
            FUZZ_CHECK(op >= out.data() && static_cast<size_t>(op - out.data()) + ol == out.size());
            FUZZ_CHECK((ip - in.data()) % static_cast<std::ptrdiff_t>(unit) == 0 || unit == 1);
            output.append(out.data(), static_cast<size_t>(op - out.data()));
            at += static_cast<size_t>(ip - in.data());
            if (r != FAILED) {
                FUZZ_CHECK(r == 0 && il == 0);
                break;
            }
            FUZZ_CHECK(errno == EILSEQ || errno == EINVAL);
            if (errno == EINVAL)
                break;
            at += unit == 4
                      ? 4
                      : classify_big5_reading(reinterpret_cast<const uint8_t *>(input.data()) + at,
                                              input.size() - at)
                            .length;
        }
        return output;
    }

  private:
    generic_iconv_state *st_;
};

// Big5 bytes to dense units and back: the units are what __mbtowc gives
// for each character, and the bytes come back without the rejected ones.
void check_engine(std::span<const uint8_t> bytes) {
    std::string valid;
    std::string units;
    for (size_t p = 0; p < bytes.size();) {
        const big5_sequence seq = classify_big5_reading(bytes.data() + p, bytes.size() - p);
        if (seq.kind == big5_kind::incomplete)
            break;
        if (seq.kind == big5_kind::character) {
            valid.append(reinterpret_cast<const char *>(bytes.data() + p), seq.length);
            const uint32_t v = seq.length == 1 ? bytes[p] : dense_of(bytes[p], bytes[p + 1]);
            units.append(reinterpret_cast<const char *>(&v), 4);
        }
        p += seq.length;
    }
    const std::string input(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    big5_conversion to_wide(false);
    FUZZ_CHECK(to_wide.convert(input, 1) == units);
    big5_conversion from_wide(true);
    FUZZ_CHECK(from_wide.convert(units, 4) == valid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const size_t left = size - i;
        check_mbtowc(data + i, 0);
        check_mbtowc(data + i, 1);
        if (left >= 2)
            check_mbtowc(data + i, 2);
        check_byte_reader(data + i, left < 2 ? left : 2);
        check_byte_reader(data + i, 1);
        check_wide_reader(data + i, left < 4 ? left : 4);
        uint32_t v = 0;
        std::memcpy(&v, data + i, left < 4 ? left : 4);
        check_wctomb(v);
        // Values near the dense range, where the edges are.
        check_wctomb(v % 0x3C00);
    }
    // Any unit as wide input, stepped over when it is no character.
    std::string raw(reinterpret_cast<const char *>(data), size);
    big5_conversion from_wide(true);
    from_wide.convert(raw, 4);
    check_engine(std::span(data, size));
    return 0;
}
