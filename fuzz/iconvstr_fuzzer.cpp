// One-shot string conversion with a fuzzer-chosen flag argument and
// output room. Checks the counts and the stop position of every call,
// that only the two lowest flag bits matter, that a smaller room gives a
// prefix of the ample result stopped at a character, and that the ample
// result is what the conversion call gives character by character under
// the string-mode rules for NUL and for cut-off or illegal input.
//
// Input layout: flag argument (4 bytes, little-endian), room mode
// (1 byte), room (1 byte), then the text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/exact_buffer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/utf8_sequence_model.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr int ERRNO_SENTINEL = EDOM;

struct string_result {
    size_t result = 0;
    int err = 0;
    size_t consumed = 0;
    std::string output;

    bool operator==(const string_result &) const = default;
};

string_result convert_string(const std::vector<uint8_t> &text, size_t room, int flag) {
    exact_buffer in{std::span(text)};
    exact_buffer out(room);
    size_t inlen = text.size();
    size_t outlen = room;
    errno = ERRNO_SENTINEL;
    string_result r;
    r.result = _icv_iconvstr(in.data(), &inlen, out.data(), &outlen, flag);
    r.err = errno;
    FUZZ_CHECK(inlen <= text.size() && outlen <= room);
    r.consumed = text.size() - inlen;
    r.output.assign(out.data(), room - outlen);
    if (r.result == FAILED) {
        FUZZ_CHECK(r.err == E2BIG || r.err == EILSEQ || r.err == EINVAL);
        FUZZ_CHECK(inlen > 0);
    } else {
        // Success leaves errno as the conversion call set it at its start.
        FUZZ_CHECK(r.err == 0);
    }
    return r;
}

// One character of the string conversion as the conversion call gives it.
struct piece {
    size_t start;
    std::string output;
};

struct emulated {
    string_result whole;
    std::vector<piece> pieces;
};

// The string-mode rules applied by hand: characters through the engine's
// generic conversion call, NUL, illegal and cut-off input as the flags say.
emulated emulate(const std::vector<uint8_t> &text, int flag) {
    const bool skip_nul = flag & SKIP_NUL;
    const bool subst = flag & SUBST_INVALID;
    void *h = _icv_open();
    FUZZ_CHECK(h != reinterpret_cast<void *>(-1));
    emulated e;
    size_t p = 0;
    while (p < text.size()) {
        const utf8_sequence s = classify_utf8(text.data() + p, text.size() - p);
        if (s.kind == utf8_kind::character && s.value == 0) {
            if (!skip_nul)
                break;
            e.pieces.push_back({p, ""});
            p += 1;
            continue;
        }
        if (s.kind != utf8_kind::character) {
            if (!subst) {
                e.whole.err = s.kind == utf8_kind::illegal ? EILSEQ : EINVAL;
                break;
            }
            e.pieces.push_back({p, "?"});
            e.whole.output += '?';
            p += s.length;
            continue;
        }
        exact_buffer in(std::span(text.data() + p, s.length));
        exact_buffer out(8);
        char *ip = in.data();
        size_t il = in.size();
        char *op = out.data();
        size_t ol = out.size();
        const size_t r = _generic_iconv(static_cast<generic_iconv_state *>(h), &ip, &il, &op, &ol);
        FUZZ_CHECK(r != FAILED && il == 0);
        e.whole.result += r;
        e.pieces.push_back({p, std::string(out.data(), out.size() - ol)});
        e.whole.output += e.pieces.back().output;
        p += s.length;
    }
    _icv_close(h);
    e.whole.consumed = p;
    if (e.whole.err != 0)
        e.whole.result = FAILED;
    return e;
}

size_t ample_room(size_t input_len) {
    return 6 * input_len + 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in(data, size);
    const int flag = static_cast<int>(in.u32());
    const uint8_t room_mode = in.byte();
    const uint8_t room_byte = in.byte();
    const std::span<const uint8_t> rest = in.rest();
    const std::vector<uint8_t> text(rest.begin(), rest.end());
    const int low_bits = flag & (SKIP_NUL | SUBST_INVALID);

    const string_result ample = convert_string(text, ample_room(text.size()), flag);
    const emulated expected = emulate(text, low_bits);
    FUZZ_CHECK(ample == expected.whole);

    size_t room;
    switch (room_mode & 3) {
        case 0:
            room = 0;
            break;
        case 1:
            room = 1;
            break;
        case 2:
            room = room_byte;
            break;
        default:
            room = ample.output.size() - (room_byte % (ample.output.size() + 1));
            break;
    }
    const string_result tight = convert_string(text, room, flag);
    // Only the two lowest bits of the flag argument count.
    FUZZ_CHECK(tight == convert_string(text, room, low_bits));

    if (tight.result != FAILED || tight.err != E2BIG) {
        FUZZ_CHECK(tight == ample);
    } else {
        // Stopped for room in front of a character, all of whose
        // predecessors are complete in the output.
        FUZZ_CHECK(tight.output.size() <= room);
        FUZZ_CHECK(tight.consumed < text.size());
        FUZZ_CHECK(ample.output.compare(0, tight.output.size(), tight.output) == 0);
        size_t written = 0;
        size_t i = 0;
        while (i < expected.pieces.size() && expected.pieces[i].start < tight.consumed)
            written += expected.pieces[i++].output.size();
        FUZZ_CHECK(written == tight.output.size());
        if (i < expected.pieces.size()) {
            FUZZ_CHECK(expected.pieces[i].start == tight.consumed);
            // Either the room is used up or the next character does not fit.
            FUZZ_CHECK(written == room || written + expected.pieces[i].output.size() > room);
        } else {
            // Stopped where the ample conversion stopped too, out of room.
            FUZZ_CHECK(tight.consumed == ample.consumed && written == room);
        }
    }

    // A null input pointer makes the conversion a flush: nothing happens.
    if (!text.empty()) {
        exact_buffer out(4);
        size_t inlen = text.size();
        size_t outlen = out.size();
        errno = ERRNO_SENTINEL;
        FUZZ_CHECK(_icv_iconvstr(nullptr, &inlen, out.data(), &outlen, flag) == 0);
        FUZZ_CHECK(inlen == text.size() && outlen == out.size());
    }
    return 0;
}
