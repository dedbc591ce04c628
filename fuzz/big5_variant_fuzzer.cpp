// One module of the Big5 family (CP950, Big5-HKSCS either way; Big5 to
// UTF-8), chosen at build time: ICV_FUZZ_FROM and ICV_FUZZ_TO name its
// descriptors, and for a writer ICV_FUZZ_VARIANTS and
// ICV_FUZZ_VARIANT_COUNT its priority list of variants. Driven with a flag
// word and the input fed in pieces with little output room:
//  - every call of the module's conversion call gives what the engine's
//    generic call gives on a twin state fed the same way; for a writer,
//    the input's length picks the module's own call or one of its
//    instruction-set variants that this machine runs, forced, and also
//    whether one call in string mode is compared as well;
//  - the pieces together give what one call with ample room gives;
//  - text without literal escapes, taken as UTF-8, comes back exactly after
//    writing with the hex escapes and reading back with restoration (for
//    a module that reads, the module's own call reads it back).
//
// Input layout: flag word (2 bytes), piece size (1 byte), room (1 byte),
// then the text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "encodings/big5.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "fuzz/exact_buffer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/module_binding.h"
#include "modules/utf8_to_big5_family_variants.h"
#include "simd/cpu_features.h"

namespace {

const encoding_desc *const FROM = &ICV_FUZZ_FROM, *const TO = &ICV_FUZZ_TO;
// A code set with characters that compose (Big5-HKSCS, either way):
// ICV_FUZZ_COMPOSITIONS names its table, which the module installs.
#ifdef ICV_FUZZ_COMPOSITIONS
const compose_record *const COMPOSITIONS = ICV_FUZZ_COMPOSITIONS;
constexpr unsigned COMPOSITIONS_LEN = std::size(ICV_FUZZ_COMPOSITIONS);
constexpr bool HKSCS = true;
#else
const compose_record *const COMPOSITIONS = nullptr;
constexpr unsigned COMPOSITIONS_LEN = 0;
constexpr bool HKSCS = false;
#endif
constexpr size_t FAILED = static_cast<size_t>(-1);

using convert_fn = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

struct call {
    size_t result;
    int err;
    size_t consumed;
    std::string out;
    bool operator==(const call &) const = default;
};

// A state as the module's open makes it.
generic_iconv_state *open_module(int flags) {
    void *h = _icv_open_attr(flags, nullptr);
    FUZZ_CHECK(h != reinterpret_cast<void *>(-1));
    auto *st = static_cast<generic_iconv_state *>(h);
    FUZZ_CHECK(st->from_enc == FROM && st->to_enc == TO);
    FUZZ_CHECK((st->compose_table != nullptr) == HKSCS);
    return st;
}

call one(convert_fn fn, generic_iconv_state *st, const uint8_t *in, size_t n, size_t room) {
    exact_buffer input(std::span(in, n)), output(room);
    char *ip = input.data(), *op = output.data();
    size_t il = n, ol = room;
    errno = 0;
    const size_t r = fn(st, &ip, &il, &op, &ol);
    const int err = r == FAILED ? errno : 0;
    FUZZ_CHECK(il <= n && ol <= room);
    FUZZ_CHECK(r != FAILED || err == E2BIG || err == EILSEQ || err == EINVAL);
    return {r, err, n - il, std::string(output.data(), room - ol)};
}

// Feeds the text in pieces, stepping over a byte after EILSEQ, then
// flushes; returns every call.
std::vector<call> drive(convert_fn fn, int flags, const std::vector<uint8_t> &text, size_t piece,
                        size_t room) {
    generic_iconv_state *st = open_module(flags);
    std::vector<call> calls;
    size_t pos = 0, fed = 0;
    int stuck = 0;
    while (pos < text.size() && stuck < 3) {
        fed = std::min(text.size(), std::max(fed, pos) + piece);
        const call c = one(fn, st, text.data() + pos, fed - pos, room);
        calls.push_back(c);
        pos += c.consumed;
        if (c.err == EILSEQ)
            ++pos;
        if (c.err == EINVAL && fed == text.size())
            break;
        stuck = c.consumed == 0 && c.out.empty() && c.err == E2BIG ? stuck + 1 : 0;
    }
    for (size_t flush_room = room;; flush_room += 8) {
        exact_buffer output(flush_room);
        char *op = output.data();
        size_t ol = flush_room;
        const size_t r = fn(st, nullptr, nullptr, &op, &ol);
        calls.push_back(
            {r, r == FAILED ? errno : 0, 0, std::string(output.data(), flush_room - ol)});
        if (r != FAILED)
            break;
    }
    _icv_close(st);
    return calls;
}

std::string joined(const std::vector<call> &calls) {
    std::string s;
    for (const call &c : calls)
        s += c.out;
    return s;
}

bool stuck_on_room(const std::vector<call> &calls) {
    for (const call &c : calls)
        if (c.err == E2BIG && c.consumed == 0 && c.out.empty())
            return true;
    return false;
}

bool has_literal_escape(const std::vector<uint8_t> &text) {
    const std::string s(text.begin(), text.end());
    return s.find("IL--") != std::string::npos || s.find("NI--") != std::string::npos;
}

// UTF-8 text written with both escapes, read back with both restorations
// through a state of the opposite direction on the same engine.
void check_round_trip(const std::vector<uint8_t> &text) {
    generic_iconv_state *fwd = open_module(ILLEGAL_TO_HEX | NON_ID_TO_HEX);
    call w = one(_generic_iconv, fwd, text.data(), text.size(), 6 * text.size() + 16);
    // A first character of a pair at the end is held until the flush.
    char held[8];
    char *op = held;
    size_t ol = sizeof held;
    FUZZ_CHECK(_generic_iconv(fwd, nullptr, nullptr, &op, &ol) == 0);
    w.out.append(held, sizeof held - ol);
    _icv_close(fwd);
    FUZZ_CHECK(w.err == 0 || w.err == EINVAL);

    generic_iconv_state back{};
    back.from_enc = TO;
    back.to_enc = FROM;
    if (HKSCS) {
        back.compose_table = COMPOSITIONS;
        back.compose_table_len = COMPOSITIONS_LEN;
        back.compose_dir = 1;
    }
    FUZZ_CHECK(_generic_iconv_open(&back) != 0);
    back.flags = ILLEGAL_FROM_HEX | NON_ID_FROM_HEX;
    const auto *variant = reinterpret_cast<const uint8_t *>(w.out.data());
    call r = one(_generic_iconv, &back, variant, w.out.size(), text.size() + 16);
    // The beginning of what may be an escape is held until the flush.
    char pending[16];
    op = pending;
    ol = sizeof pending;
    FUZZ_CHECK(_generic_iconv(&back, nullptr, nullptr, &op, &ol) == 0);
    r.out.append(pending, sizeof pending - ol);
    _generic_iconv_close(&back);
    FUZZ_CHECK(r.err == 0);
    FUZZ_CHECK(r.out == std::string(text.begin(), text.begin() + static_cast<long>(w.consumed)));
}

size_t module_call(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) {
    return _icv_iconv(st, in, il, out, ol);
}

// The module's own call, then each variant of a writer that the machine runs.
const std::vector<convert_fn> &calls_under_test() {
    static const std::vector<convert_fn> calls = [] {
        std::vector<convert_fn> c{module_call};
#ifdef ICV_FUZZ_VARIANTS
        const module_call_variant *v = ICV_FUZZ_VARIANTS;
        const size_t n = ICV_FUZZ_VARIANT_COUNT;
#else
        const module_call_variant *v = nullptr;
        const size_t n = 0;
#endif
        const unsigned cpu = cpu_features();
        for (size_t i = 0; i < n; ++i)
            if (variant_runs_here(v[i], cpu))
                c.push_back(v[i].call);
        return c;
    }();
    return calls;
}

// One call in string mode (the text stops at a NUL), with the room given
// and with ample room, against the generic call.
void check_string_mode(convert_fn fn, int flags, const std::vector<uint8_t> &text, size_t room) {
    for (size_t r : {room, 2 * text.size() + 16}) {
        generic_iconv_state *a = open_module(flags), *b = open_module(flags);
        a->via_iconvstr = b->via_iconvstr = 1;
        FUZZ_CHECK(one(fn, a, text.data(), text.size(), r) ==
                   one(_generic_iconv, b, text.data(), text.size(), r));
        _icv_close(a);
        _icv_close(b);
    }
}

// For a module that reads into UTF-8: UTF-8 text written by the engine with
// both escapes, read back by the module's own call with both restorations,
// in one call and in pieces.
void check_round_trip_through_module(const std::vector<uint8_t> &text, size_t piece, size_t room) {
    generic_iconv_state fwd{};
    fwd.from_enc = TO;
    fwd.to_enc = FROM;
    FUZZ_CHECK(_generic_iconv_open(&fwd) != 0);
    fwd.flags = ILLEGAL_TO_HEX | NON_ID_TO_HEX;
    const call w = one(_generic_iconv, &fwd, text.data(), text.size(), 6 * text.size() + 16);
    _generic_iconv_close(&fwd);
    FUZZ_CHECK(w.err == 0 || w.err == EINVAL);
    const std::string original(text.begin(), text.begin() + static_cast<long>(w.consumed));

    const std::vector<uint8_t> written(w.out.begin(), w.out.end());
    const int flags = ILLEGAL_FROM_HEX | NON_ID_FROM_HEX;
    const auto whole = drive(module_call, flags, written, written.size() + 1, written.size() + 16);
    FUZZ_CHECK(joined(whole) == original);
    // Room for the longest character of UTF-8 output, a restored byte or a
    // held escape written as text.
    const auto cut = drive(module_call, flags, written, piece, 6 + room);
    FUZZ_CHECK(joined(cut) == original);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in(data, size);
    const int flags = in.u16() & 0xFFFF;
    const size_t piece = 1 + in.byte() % 16;
    const size_t room = 1 + in.byte() % 12;
    const auto rest = in.rest();
    const std::vector<uint8_t> text(rest.begin(), rest.end());
    if (text.size() > 4096 || (flags & NON_ID_TRANSLIT))
        return 0;

    const std::vector<convert_fn> &calls = calls_under_test();
    const convert_fn under_test = calls[text.size() % calls.size()];
    const auto by_module = drive(under_test, flags, text, piece, room);
    FUZZ_CHECK(by_module == drive(_generic_iconv, flags, text, piece, room));
    if (FROM == &utf8_desc && text.size() / calls.size() % 2 == 1)
        check_string_mode(under_test, flags, text, room);
    const auto whole = drive(under_test, flags, text, text.size() + 1, 8 * text.size() + 64);
    if (!stuck_on_room(by_module))
        FUZZ_CHECK(joined(by_module) == joined(whole));
    if (FROM == &utf8_desc && !has_literal_escape(text))
        check_round_trip(text);
    if (!HKSCS && TO == &utf8_desc && !has_literal_escape(text))
        check_round_trip_through_module(text, piece, room);
    return 0;
}
