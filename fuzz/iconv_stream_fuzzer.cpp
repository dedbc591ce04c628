// Drives an open conversion the way a host framework may: a flag word,
// the input fed in pieces, output room of nothing, one byte, a few bytes
// or plenty, control requests and flush calls in between. Every call is
// checked on its own (cursors, room, error position), and the pieces
// together must give what the whole input gives in one call, for every
// flag word (a flush that writes ends the text there, so the whole input
// is flushed at the same places). The pieces go through the module's
// conversion call (or one of its instruction-set variants, forced), the
// whole input through the engine's generic one, so that the two loops are
// checked against each other too.
//
// Input layout: flag word (2 bytes, little-endian), step count n (1 byte),
// n steps of 2 bytes (operation, argument), then the text.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/exact_buffer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/module_variant.h"
#include "fuzz/utf8_sequence_model.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr int ILLEGAL_POLICIES = ILLEGAL_SKIP | SUBST_INVALID | ILLEGAL_TO_HEX;
constexpr int SKIP_PAIR = ILLEGAL_SKIP | NON_ID_SKIP;
// An errno value that no call of the module sets.
constexpr int ERRNO_SENTINEL = EDOM;

// Enough for any input: six bytes of escape per input byte, plus the
// characters of an escape that earlier calls held back.
size_t ample_room(size_t input_len) {
    return 6 * input_len + 16;
}

// One conversion, driven step by step, with what it has produced so far.
class conversion {
  public:
    conversion(const std::vector<uint8_t> &text, int flags, bool generic_engine)
        : text_(text),
          generic_engine_(generic_engine),
          module_call_(pick_module_call(text.size())),
          initial_flags_(flags),
          model_flags_(flags) {
        void *h = flags == 0 ? _icv_open() : _icv_open_attr(flags, nullptr);
        FUZZ_CHECK(h != reinterpret_cast<void *>(-1));
        st_ = static_cast<generic_iconv_state *>(h);
        FUZZ_CHECK(st_->flags == flags && st_->via_iconvstr == 0);
        mark_utf8_boundaries(text_, 0, boundary_);
    }
    conversion(const conversion &) = delete;
    conversion &operator=(const conversion &) = delete;
    ~conversion() { _icv_close(st_); }

    size_t consumed() const { return consumed_; }
    const std::string &output() const { return output_; }
    size_t non_id_total() const { return non_id_total_; }
    bool any_e2big() const { return any_e2big_; }
    const std::vector<size_t> &skipped() const { return skipped_; }
    bool flags_ever_changed() const { return flags_ever_changed_; }
    // Input positions at which a flush call with an output buffer succeeded.
    const std::vector<size_t> &flush_points() const { return flush_points_; }

    // One conversion call over text[consumed .. end) with `room` bytes of
    // output; returns the error (0 on success).
    int convert(size_t end, size_t room) {
        FUZZ_CHECK(consumed_ <= end && end <= text_.size());
        exact_buffer in(std::span(text_.data() + consumed_, end - consumed_));
        exact_buffer out(room);
        char *ip = in.data();
        size_t il = in.size();
        char *op = out.data();
        size_t ol = room;
        errno = ERRNO_SENTINEL;
        const size_t r = call(&ip, &il, &op, &ol);
        const int err = errno;

        // Cursors move forward only, stay inside the buffers and agree
        // with the counts.
        FUZZ_CHECK(ip >= in.data() && ip <= in.end());
        FUZZ_CHECK(static_cast<size_t>(ip - in.data()) + il == in.size());
        FUZZ_CHECK(op >= out.data() && op <= out.end());
        FUZZ_CHECK(static_cast<size_t>(op - out.data()) + ol == room);

        const size_t at = consumed_ + static_cast<size_t>(ip - in.data());
        FUZZ_CHECK(boundary_[at]);
        output_.append(out.data(), static_cast<size_t>(op - out.data()));
        consumed_ = at;
        FUZZ_CHECK(st_->flags == model_flags_);

        if (r != FAILED) {
            FUZZ_CHECK(err == 0);
            FUZZ_CHECK(st_->_errno == 0);
            FUZZ_CHECK(il == 0);
            FUZZ_CHECK(r == st_->non_id_count);
            non_id_total_ += r;
            return 0;
        }
        FUZZ_CHECK(err == E2BIG || err == EILSEQ || err == EINVAL);
        FUZZ_CHECK(st_->_errno == err);
        FUZZ_CHECK(il > 0);
        // Characters converted before the stop are counted in the state.
        non_id_total_ += st_->non_id_count;
        const utf8_sequence s = classify_utf8(text_.data() + at, end - at);
        switch (err) {
            case E2BIG:
                any_e2big_ = true;
                break;
            case EILSEQ:
                // At the first byte of the illegal sequence, and only when no
                // policy would have taken it.
                FUZZ_CHECK(s.kind == utf8_kind::illegal);
                FUZZ_CHECK((model_flags_ & ILLEGAL_POLICIES) == 0);
                break;
            case EINVAL:
                // At the first byte of a character that the input cuts off.
                FUZZ_CHECK(s.kind == utf8_kind::incomplete && s.length == end - at);
                break;
        }
        return err;
    }

    // What a caller does after EILSEQ when it wants the rest: step over
    // one byte and read on from there.
    void skip_illegal_byte() {
        skipped_.push_back(consumed_);
        ++consumed_;
        mark_utf8_boundaries(text_, consumed_, boundary_);
    }

    // Converts the text up to `end` (all of it by default) with plenty of room.
    void drain() { drain_to(text_.size()); }
    void drain_to(size_t end) {
        while (consumed_ < end) {
            const int err = convert(end, ample_room(end - consumed_));
            if (err == EILSEQ) {
                skip_illegal_byte();
                continue;
            }
            FUZZ_CHECK(err != E2BIG);
            if (err == EINVAL)
                break;  // the text ends inside a character
            FUZZ_CHECK(consumed_ == end);
        }
    }

    // A flush call, with an output buffer of `room` bytes or without one.
    // `null_pointer` picks the second spelling of each: *inbuf null
    // instead of inbuf null, *outbuf null instead of outbuf null.
    void flush(bool with_output, size_t room, bool null_pointer) {
        const int held = st_->hex_len;
        FUZZ_CHECK(held >= 0 && held <= 5);
        char *no_input = nullptr;
        size_t il = 7;
        char **inbuf = null_pointer ? &no_input : nullptr;
        size_t *inleft = null_pointer ? &il : nullptr;
        errno = ERRNO_SENTINEL;
        if (!with_output) {
            char *no_output = nullptr;
            size_t ol = room;
            const size_t r = null_pointer ? call(inbuf, inleft, &no_output, &ol)
                                          : call(inbuf, inleft, nullptr, nullptr);
            FUZZ_CHECK(r == 0 && errno == ERRNO_SENTINEL);
            FUZZ_CHECK(ol == room && no_output == nullptr && il == 7);
            // Held escape characters wait for a flush that can write them.
            FUZZ_CHECK(st_->hex_len == held);
            FUZZ_CHECK(st_->_errno == 0);
            return;
        }
        exact_buffer out(room);
        char *op = out.data();
        size_t ol = room;
        const size_t r = call(inbuf, inleft, &op, &ol);
        FUZZ_CHECK(op >= out.data() && op <= out.end());
        FUZZ_CHECK(static_cast<size_t>(op - out.data()) + ol == room);
        FUZZ_CHECK(il == 7);
        const size_t written = static_cast<size_t>(op - out.data());
        if (r == FAILED) {
            // Only held characters can fail to fit, and they stay held.
            FUZZ_CHECK(errno == E2BIG && held > 0);
            FUZZ_CHECK(written == 0 && st_->hex_len == held);
            FUZZ_CHECK(room < static_cast<size_t>(held));
            any_e2big_ = true;
            return;
        }
        FUZZ_CHECK(r == 0 && errno == ERRNO_SENTINEL);
        // Each held character is ASCII and takes one byte.
        FUZZ_CHECK(written == static_cast<size_t>(held));
        FUZZ_CHECK(st_->hex_len == 0 && st_->_errno == 0);
        output_.append(out.data(), written);
        flush_points_.push_back(consumed_);
    }

    void final_flush() {
        flush(true, ample_room(0), false);
        FUZZ_CHECK(st_->hex_len == 0);
    }

    // A control request, checked against a model of the flag word.
    void control(int request, int value) {
        constexpr int UNTOUCHED = 0x5A5A5A5A;
        const bool sets = request >= CTL_SET_BEHAVIOR && request <= CTL_SET_TRANSLIT;
        int arg = sets ? value : UNTOUCHED;
        errno = ERRNO_SENTINEL;
        const int r = _icv_iconvctl(st_, request, &arg);
        switch (request) {
            case CTL_GET_BEHAVIOR:
                FUZZ_CHECK(arg == model_flags_);
                break;
            case CTL_GET_SKIP_INVALID:
                FUZZ_CHECK(arg == ((model_flags_ & SKIP_PAIR) != 0));
                break;
            case CTL_GET_TRANSLIT:
                FUZZ_CHECK(arg == ((model_flags_ & NON_ID_TRANSLIT) != 0));
                break;
            case CTL_SET_BEHAVIOR:
                model_flags_ = value;
                break;
            case CTL_SET_SKIP_INVALID:
                model_flags_ = value ? model_flags_ | SKIP_PAIR : model_flags_ & ~SKIP_PAIR;
                break;
            case CTL_SET_TRANSLIT:
                model_flags_ =
                    value ? model_flags_ | NON_ID_TRANSLIT : model_flags_ & ~NON_ID_TRANSLIT;
                break;
            case CTL_TRIVIAL:
                FUZZ_CHECK(arg == 0);
                break;
            default:
                FUZZ_CHECK(r == -1 && errno == ENOTSUP && arg == UNTOUCHED);
                break;
        }
        if (request >= CTL_GET_BEHAVIOR && request <= CTL_TRIVIAL)
            FUZZ_CHECK(r == 0);
        if (sets)
            FUZZ_CHECK(arg == value);
        FUZZ_CHECK(st_->flags == model_flags_);
        if (model_flags_ != initial_flags_)
            flags_ever_changed_ = true;
    }

  private:
    size_t call(char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
        return generic_engine_ ? _generic_iconv(st_, inbuf, inleft, outbuf, outleft)
                               : module_call_(st_, inbuf, inleft, outbuf, outleft);
    }

    const std::vector<uint8_t> &text_;
    const bool generic_engine_;
    const module_call module_call_;
    generic_iconv_state *st_ = nullptr;
    std::vector<bool> boundary_;
    size_t consumed_ = 0;
    std::string output_;
    size_t non_id_total_ = 0;
    bool any_e2big_ = false;
    std::vector<size_t> skipped_;
    const int initial_flags_;
    int model_flags_;
    bool flags_ever_changed_ = false;
    std::vector<size_t> flush_points_;
};

// Output room from two bits of a step: none, one byte, a few, plenty.
size_t room_of(uint8_t op, size_t piece_len) {
    switch ((op >> 3) & 3) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 2 + (op >> 5);
        default:
            return ample_room(piece_len);
    }
}

int request_of(uint8_t arg) {
    return static_cast<int>(arg % 11) - 1;
}

int control_value_of(uint8_t op, int flags) {
    const int values[16] = {
        0,
        1,
        2,
        -1,
        flags,
        flags ^ SKIP_NUL,
        flags ^ SUBST_INVALID,
        flags ^ ILLEGAL_SKIP,
        flags ^ ILLEGAL_TO_HEX,
        flags ^ ILLEGAL_FROM_HEX,
        flags ^ NON_ID_SKIP,
        flags ^ NON_ID_TO_HEX,
        flags ^ NON_ID_FROM_HEX,
        flags ^ NON_ID_TRANSLIT,
        0x8001,
        INT_MIN,
    };
    return values[(op >> 3) & 15];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in(data, size);
    const int flags = in.u16();
    const size_t steps = in.byte();
    const std::span<const uint8_t> plan = in.take(2 * steps);
    const std::span<const uint8_t> rest = in.rest();
    const std::vector<uint8_t> text(rest.begin(), rest.end());

    conversion pieces(text, flags, false);
    size_t fed = 0;
    for (size_t i = 0; i + 1 < plan.size(); i += 2) {
        const uint8_t op = plan[i];
        const uint8_t arg = plan[i + 1];
        switch (op & 7) {
            case 4:
                pieces.control(request_of(arg), control_value_of(op, flags));
                break;
            case 5:
                pieces.flush(true, room_of(op, 0), arg & 1);
                break;
            case 6:
                pieces.flush(false, room_of(op, 0), arg & 1);
                break;
            default: {
                // A piece of `arg` more bytes; a cut-off character carries over.
                fed = std::min(text.size(), std::max(fed, pieces.consumed()) + arg);
                const int err = pieces.convert(fed, room_of(op, fed - pieces.consumed()));
                if (err == EILSEQ) {
                    pieces.skip_illegal_byte();
                    fed = std::max(fed, pieces.consumed());
                }
                break;
            }
        }
    }
    pieces.drain();
    pieces.final_flush();

    // The whole text in one call (a new call after each skipped byte),
    // flushed where the pieces were.
    conversion whole(text, flags, true);
    for (const size_t at : pieces.flush_points()) {
        whole.drain_to(at);
        whole.flush(true, ample_room(0), false);
    }
    whole.drain();
    whole.final_flush();

    if (!pieces.flags_ever_changed()) {
        FUZZ_CHECK(pieces.output() == whole.output());
        FUZZ_CHECK(pieces.consumed() == whole.consumed());
        FUZZ_CHECK(pieces.skipped() == whole.skipped());
        // A character whose output did not fit is counted twice.
        if (!pieces.any_e2big())
            FUZZ_CHECK(pieces.non_id_total() == whole.non_id_total());
    }
    return 0;
}
