#include "host/stream_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "host/unmapped_locator.h"
#include "host/utf8_length.h"

namespace icv {

namespace {

// A sequence cut off at a block end is carried into the next block; no
// character of any sane encoding comes near this length.
constexpr std::size_t max_carry = 256;
// One character's output never needs more room than this.
constexpr std::size_t max_output_size = 1 << 20;
// Characters converted one per call, while counting, after one without an
// identical equivalent: dense stretches cost one call per character instead
// of a second look at every piece.
constexpr std::size_t single_stretch = 32;
// Longest piece while counting characters.
constexpr std::size_t counted_piece = 4096;
// Bytes of an offending sequence kept for the message.
constexpr std::size_t longest_shown = 8;
// No character yields more than 8 bytes per source byte (hex escapes
// yield 6); held characters written ahead of a piece take at most this.
constexpr std::size_t bytes_per_byte = 8;
constexpr std::size_t held_output = 64;
// The input just before a piece that the locator reads first: enough for
// any composition or escape the module may hold.
constexpr std::size_t context_size = 32;
// Where a piece of a source other than UTF-8 may end early: after a byte
// below 0x40, which ends a character in the Big5 family (and in UTF-8), so
// that a call seldom stops inside a character with its count lost.
constexpr unsigned char below_every_trail = 0x40;
constexpr std::size_t trail_search = 256;

class Driver {
  public:
    Driver(Conversion &conversion, const StreamReader &read, const StreamWriter &write,
           const StreamOptions &options)
        : conversion_(conversion),
          read_(read),
          write_(write),
          block_size_(std::max<std::size_t>(options.block_size, 1)),
          input_(block_size_ + max_carry),
          output_(std::max<std::size_t>(options.output_size, 1)),
          utf8_source_(options.utf8_source),
          counting_(options.count_characters),
          finding_first_(options.find_first_unmapped || options.count_characters),
          one_char_(options.stop_at_unmapped),
          cut_off_end_(options.cut_off_end),
          locator_(conversion.shared_module(), options.utf8_source, conversion.behavior()) {
        report_.chars_counted = counting_;
    }

    StreamReport run() {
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
                report_.offending.assign(input_.data(), longest_shown);
                return finish_after_error();
            }
            if (!drain())
                return report_;
        }
        if (carry > 0 && cut_off_end_ == CutOffEnd::stop) {
            report_.status = StreamStatus::incomplete_input;
            report_.offset = base_;
            report_.offending.assign(input_.data(), std::min(carry, longest_shown));
            return finish_after_error();
        }
        // What the module holds came before the cut-off end.
        if (!flush())
            return report_;
        if (carry > 0 && !treat_cut_off_end(std::string_view(input_.data(), carry)))
            return report_;
        drain();
        return report_;
    }

  private:
    // The input for the next module call, at most `avail` bytes at `p`.
    std::size_t next_piece(const unsigned char *p, std::size_t avail) const {
        // One character per call; elsewhere than in UTF-8 a byte, widened
        // until the module has a whole character.
        if (one_char_ || single_left_ > 0)
            return utf8_source_ ? utf8_reader_unit_length(p, avail) : 1;
        // Keep the call's output within the room left, so that it succeeds
        // and reports its count: no character yields more than 8 bytes per
        // source byte (hex escapes yield 6).
        std::size_t room = output_.size() - used_;
        std::size_t fits = room > held_output ? (room - held_output) / bytes_per_byte : 0;
        std::size_t piece = std::min(avail, std::max<std::size_t>(fits, 1));
        // Shorter pieces when each with an unmapped character is looked
        // through again: the second look costs about one piece.
        if (counting_)
            piece = std::min(piece, counted_piece);
        if (utf8_source_) {
            std::size_t whole = utf8_prefix(p, piece);
            piece = whole > 0 ? whole : std::min(avail, utf8_reader_unit_length(p, avail));
        } else if (piece > 1) {
            for (std::size_t k = piece; k > 1 && piece - k < trail_search; --k) {
                if (p[k - 1] < below_every_trail) {
                    piece = k;
                    break;
                }
            }
        }
        return piece;
    }

    // Converts input_[pos, len). Returns false when conversion must stop
    // (report_ says why); otherwise pos ends where a cut-off sequence begins.
    bool convert_block(std::size_t len, std::size_t &pos) {
        std::size_t piece = 0;
        while (pos < len) {
            // Write out early rather than give the module little room.
            if (used_ > 0 && output_.size() - used_ < output_.size() / 4 && !drain())
                return false;
            std::size_t avail = len - pos;
            const auto *p = reinterpret_cast<const unsigned char *>(input_.data() + pos);
            piece = std::max(piece, next_piece(p, avail));
            Step step = conversion_.convert(
                std::string_view(input_.data() + pos, piece),
                std::span<char>(output_.data() + used_, output_.size() - used_));
            const std::size_t start = pos;
            pos += step.consumed;
            used_ += step.produced;
            if (step.ok()) {
                const bool single = one_char_ || single_left_ > 0;
                if (step.non_identical > 0 &&
                    !unmapped_in(start, step.consumed, step.non_identical, nullptr, single))
                    return false;
                if (single_left_ > 0 && step.non_identical == 0)
                    --single_left_;
                if (step.consumed == 0 && step.produced == 0)
                    return fail_bool(StreamStatus::conversion_failed, EIO);
                remember_context(start, step.consumed);
                piece = 0;
                continue;
            }
            // A call that fails reports no count for what it converted: the
            // locator counts that part again.
            if (step.consumed > 0) {
                std::optional<std::size_t> lost = locator_.non_identical(
                    context_, std::string_view(input_.data() + start, step.consumed));
                if (!lost) {
                    report_.non_identical_exact = false;
                    report_.chars_exact = false;
                } else if (*lost > 0 && !unmapped_in(start, step.consumed, *lost, nullptr)) {
                    return false;
                }
                remember_context(start, step.consumed);
            }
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
                case EILSEQ: {
                    report_.status = StreamStatus::illegal_input;
                    report_.offset = base_ + pos;
                    std::string_view rest(input_.data() + pos, len - pos);
                    report_.offending.assign(rest.substr(0, locator_.illegal_length(rest)));
                    return false;
                }
                default:
                    return fail_bool(StreamStatus::conversion_failed, step.error);
            }
        }
        return true;
    }

    // Takes note of `bytes` non-identical source bytes in the `consumed`
    // bytes converted from input_[start]. Returns false to stop there.
    bool unmapped_in(std::size_t start, std::size_t consumed, std::size_t bytes,
                     const UnmappedFinding *known = nullptr, bool single = false) {
        std::string_view converted(input_.data() + start, consumed);
        report_.non_identical_bytes += bytes;
        if (one_char_) {
            report_.status = StreamStatus::unmapped_input;
            report_.offset = base_ + start;
            report_.offending.assign(converted);
            report_.non_identical_chars += 1;
            return false;
        }
        const bool want_first = finding_first_ && !report_.first_unmapped_found;
        if (!counting_ && !want_first)
            return true;
        // Where one such character was, more are likely near: counting goes
        // one character per call for a while, which needs no second look.
        if (counting_)
            single_left_ = single_stretch;
        UnmappedFinding one{1, consumed, 0, consumed};
        if (single)
            known = &one;
        // Counting needs no positions: one escaping conversion of the piece
        // tells how many characters, where it can be read.
        std::optional<std::size_t> counted;
        if (counting_ && known == nullptr)
            counted = locator_.count(context_, converted, bytes);
        UnmappedFinding found;
        if (known != nullptr)
            found = *known;
        else if (want_first || !counted)
            found = locator_.find(context_, converted, bytes, counted.has_value() || !counting_);
        if (counting_) {
            report_.non_identical_chars += counted ? *counted : found.chars;
            if (!counted && found.bytes != bytes)
                report_.chars_exact = false;
        }
        if (found.first && !report_.first_unmapped_found) {
            report_.first_unmapped_found = true;
            report_.first_unmapped_offset = base_ + start + *found.first;
            report_.first_unmapped.assign(converted.substr(*found.first, found.first_length));
        }
        return true;
    }

    // Keeps the last bytes converted, from a character boundary, for the locator.
    void remember_context(std::size_t start, std::size_t consumed) {
        if (!utf8_source_ || consumed == 0)
            return;
        if (consumed >= context_size)
            context_.assign(input_.data() + start + consumed - context_size, context_size);
        else
            context_.append(input_.data() + start, consumed);
        std::size_t cut = context_.size() > context_size ? context_.size() - context_size : 0;
        while (cut < context_.size() && (static_cast<unsigned char>(context_[cut]) & 0xC0) == 0x80)
            ++cut;
        context_.erase(0, cut);
    }

    // The end of the input is cut off inside a sequence: it is dropped,
    // replaced or escaped as illegal input would be, after all else.
    bool treat_cut_off_end(std::string_view tail) {
        report_.cut_off_end_treated = true;
        report_.cut_off_offset = base_;
        report_.cut_off_bytes.assign(tail.substr(0, longest_shown));
        if (cut_off_end_ == CutOffEnd::skip)
            return true;
        std::string text;
        int flag = 0;
        if (cut_off_end_ == CutOffEnd::replace) {
            // On its own, as a whole string, the tail is illegal input.
            text.assign(tail);
            flag = SUBST_INVALID;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            for (unsigned char byte : tail)
                text.append("IL--").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        }
        StringConversion written = convert_whole_string(conversion_.module(), text, flag);
        if (!written.step.ok() || written.step.consumed != text.size())
            return fail_bool(StreamStatus::conversion_failed,
                             written.step.ok() ? EILSEQ : written.step.error);
        if (output_.size() - used_ < written.text.size() && !drain())
            return false;
        if (output_.size() - used_ < written.text.size())
            output_.resize(used_ + written.text.size());
        std::memcpy(output_.data() + used_, written.text.data(), written.text.size());
        used_ += written.text.size();
        return true;
    }

    // Room for at least one more character: write out what is there, or,
    // if a single character's output does not fit the empty buffer, enlarge it.
    bool make_room() {
        if (used_ > 0)
            return drain();
        if (output_.size() >= max_output_size)
            return fail_bool(StreamStatus::conversion_failed, E2BIG);
        output_.resize(std::min(output_.size() * 2, max_output_size));
        return true;
    }

    bool drain() {
        if (used_ == 0)
            return true;
        if (!write_(std::span<const char>(output_.data(), used_)))
            return fail_bool(StreamStatus::write_failed, errno);
        report_.bytes_written += used_;
        used_ = 0;
        return true;
    }

    bool flush() {
        for (;;) {
            Step step =
                conversion_.flush(std::span<char>(output_.data() + used_, output_.size() - used_));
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
    StreamReport finish_after_error() {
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

    StreamReport fail(StreamStatus status, int error) {
        fail_bool(status, error);
        return finish_after_error();
    }

    bool fail_bool(StreamStatus status, int error) {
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
    bool finding_first_;
    bool one_char_;
    CutOffEnd cut_off_end_;
    std::string context_;          // the last bytes converted (UTF-8 sources)
    std::size_t single_left_ = 0;  // clean characters still to convert one per call
    UnmappedLocator locator_;
    StreamReport report_;
};

}  // namespace

StreamReport convert_stream(Conversion &conversion, const StreamReader &read,
                            const StreamWriter &write, const StreamOptions &options) {
    return Driver(conversion, read, write, options).run();
}

}  // namespace icv
