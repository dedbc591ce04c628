#include "host/stream_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace icv {

namespace {

// A sequence cut off at a block end is carried into the next block; no
// character of any sane encoding comes near this length.
constexpr std::size_t max_carry = 256;
// One character's output never needs more room than this.
constexpr std::size_t max_output_size = 1 << 20;

// Length of the UTF-8 character at b[0, n): the whole sequence if it is
// valid, as much of it as is there if it is valid so far but cut off, and
// 1 if it is not valid.
std::size_t utf8_char_length(const unsigned char *b, std::size_t n)
{
    unsigned char lead = b[0];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead < 0x80)
        return 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else
        return 1;
    for (std::size_t k = 1; k < len; ++k) {
        if (k >= n)
            return n;
        unsigned char c = b[k];
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
            return 1;
    }
    return len;
}

// The longest prefix of b[0, n) that does not end inside a UTF-8 sequence.
std::size_t utf8_prefix(const unsigned char *b, std::size_t n)
{
    std::size_t j = n;
    while (j > 0 && n - j < 3 && (b[j - 1] & 0xC0) == 0x80)
        --j;
    if (j == 0)
        return n;
    std::size_t lead = j - 1;
    if (utf8_char_length(b + lead, n - lead) == n - lead && (b[lead] & 0xC0) == 0xC0) {
        // A valid sequence reaches the end: complete, or cut off there.
        std::size_t full = b[lead] >= 0xF0 ? 4 : b[lead] >= 0xE0 ? 3 : 2;
        return n - lead < full ? lead : n;
    }
    return n;
}

class Driver {
public:
    Driver(Conversion &conversion, const StreamReader &read, const StreamWriter &write,
           const StreamOptions &options)
        : conversion_(conversion), read_(read), write_(write),
          block_size_(std::max<std::size_t>(options.block_size, 1)),
          input_(block_size_ + max_carry),
          output_(std::max<std::size_t>(options.output_size, 1)),
          utf8_source_(options.utf8_source),
          counting_(options.utf8_source && options.count_characters)
    {
        report_.chars_counted = counting_;
    }

    StreamReport run()
    {
        std::size_t carry = 0;
        for (;;) {
            std::ptrdiff_t n = read_(std::span<char>(input_.data() + carry, block_size_));
            if (n < 0)
                return fail(StreamStatus::read_failed, errno);
            if (n == 0)
                break;
            report_.bytes_read += static_cast<std::uint64_t>(n);
            std::size_t len = carry + static_cast<std::size_t>(n);
            std::size_t pos = 0;
            if (!convert_block(len, pos))
                return finish_after_error();
            carry = len - pos;
            std::memmove(input_.data(), input_.data() + pos, carry);
            base_ += pos;
            if (carry > max_carry) {
                report_.status = StreamStatus::incomplete_input;
                report_.offset = base_;
                return finish_after_error();
            }
            if (!drain())
                return report_;
        }
        if (carry > 0) {
            report_.status = StreamStatus::incomplete_input;
            report_.offset = base_;
            return finish_after_error();
        }
        if (flush())
            drain();
        return report_;
    }

private:
    // The input for the next module call, at most `avail` bytes at `p`.
    std::size_t next_piece(const unsigned char *p, std::size_t avail) const
    {
        if (counting_)
            return utf8_char_length(p, avail);
        // Keep the call's output within the room left, so that it succeeds
        // and reports its count: no character yields more than 8 bytes per
        // source byte (hex escapes yield 6).
        std::size_t room = output_.size() - used_;
        std::size_t piece = std::min(avail, std::max<std::size_t>(room / 8, 1));
        if (utf8_source_) {
            std::size_t whole = utf8_prefix(p, piece);
            piece = whole > 0 ? whole : std::min(avail, utf8_char_length(p, avail));
        }
        return piece;
    }

    // Converts input_[pos, len). Returns false when conversion must stop
    // (report_ says why); otherwise pos ends where a cut-off sequence begins.
    bool convert_block(std::size_t len, std::size_t &pos)
    {
        std::size_t piece = 0;
        while (pos < len) {
            // Write out early rather than give the module little room.
            if (used_ > 0 && output_.size() - used_ < output_.size() / 4 && !drain())
                return false;
            std::size_t avail = len - pos;
            const auto *p = reinterpret_cast<const unsigned char *>(input_.data() + pos);
            piece = std::max(piece, next_piece(p, avail));
            Step step = conversion_.convert(std::string_view(input_.data() + pos, piece),
                                            std::span<char>(output_.data() + used_, output_.size() - used_));
            pos += step.consumed;
            used_ += step.produced;
            if (step.ok()) {
                report_.non_identical_bytes += step.non_identical;
                if (counting_ && step.non_identical > 0)
                    ++report_.non_identical_chars;
                if (step.consumed == 0 && step.produced == 0)
                    return fail_bool(StreamStatus::conversion_failed, EIO);
                piece = 0;
                continue;
            }
            // A one-character call that fails has converted nothing; any
            // other call may have converted uncounted characters.
            if (step.consumed > 0 && !counting_)
                report_.non_identical_exact = false;
            switch (step.error) {
            case E2BIG:
                if (!make_room())
                    return false;
                piece = 0;
                break;
            case EINVAL:
                if (step.consumed == 0 && piece < avail) {
                    // The module needs more than the piece held: widen it.
                    ++piece;
                    break;
                }
                if (step.consumed > 0) {
                    piece = 0;
                    break;  // the piece ended inside a sequence; the block may not
                }
                return true;
            case EILSEQ:
                report_.status = StreamStatus::illegal_input;
                report_.offset = base_ + pos;
                return false;
            default:
                return fail_bool(StreamStatus::conversion_failed, step.error);
            }
        }
        return true;
    }

    // Room for at least one more character: write out what is there, or,
    // if a single character's output does not fit the empty buffer, enlarge it.
    bool make_room()
    {
        if (used_ > 0)
            return drain();
        if (output_.size() >= max_output_size)
            return fail_bool(StreamStatus::conversion_failed, E2BIG);
        output_.resize(std::min(output_.size() * 2, max_output_size));
        return true;
    }

    bool drain()
    {
        if (used_ == 0)
            return true;
        if (!write_(std::span<const char>(output_.data(), used_)))
            return fail_bool(StreamStatus::write_failed, errno);
        report_.bytes_written += used_;
        used_ = 0;
        return true;
    }

    bool flush()
    {
        for (;;) {
            Step step = conversion_.flush(std::span<char>(output_.data() + used_, output_.size() - used_));
            used_ += step.produced;
            if (step.ok())
                return true;
            if (step.error != E2BIG)
                return fail_bool(StreamStatus::conversion_failed, step.error);
            if (!make_room())
                return false;
        }
    }

    // Keeps the first error but still writes out everything converted before
    // it, pending output of the module included. Only losing output outranks it.
    StreamReport finish_after_error()
    {
        if (report_.status == StreamStatus::write_failed)
            return report_;
        StreamReport stopped = report_;
        report_.status = StreamStatus::done;
        report_.error = 0;
        if (!(drain() && flush() && drain()) && report_.status == StreamStatus::write_failed)
            return report_;
        stopped.bytes_written = report_.bytes_written;
        return stopped;
    }

    StreamReport fail(StreamStatus status, int error)
    {
        fail_bool(status, error);
        return finish_after_error();
    }

    bool fail_bool(StreamStatus status, int error)
    {
        report_.status = status;
        report_.error = error;
        return false;
    }

    Conversion &conversion_;
    const StreamReader &read_;
    const StreamWriter &write_;
    std::size_t block_size_;
    std::vector<char> input_;
    std::vector<char> output_;
    std::size_t used_ = 0;
    std::uint64_t base_ = 0;  // absolute input offset of input_[0]
    bool utf8_source_;
    bool counting_;
    StreamReport report_;
};

}  // namespace

StreamReport convert_stream(Conversion &conversion, const StreamReader &read,
                            const StreamWriter &write, const StreamOptions &options)
{
    return Driver(conversion, read, write, options).run();
}

}  // namespace icv
