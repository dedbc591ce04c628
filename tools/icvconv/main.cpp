// icvconv: converts files or standard input through a conversion module.
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/codeset_names.h"
#include "host/conversion.h"
#include "host/fd_stream.h"
#include "host/module_search.h"
#include "host/stream_driver.h"
#include "host/unmapped_locator.h"
#include "host/utf8_length.h"
#include "tools/icvconv/options.h"
#include "tools/icvconv/progress.h"
#include "simd/cpu_features.h"
#ifdef ICVCONV_HAVE_OPENCC
#include "tools/icvconv/to_traditional.h"
#endif
#include "tools/icvconv/output_file.h"
#include "tools/icvconv/quoting.h"
#include "tools/icvconv/standard_streams.h"
#include "tools/icvconv/whole_input.h"
#include "tools/icvconv/folder_run.h"

namespace {

using icvconv::Options;
using icvconv::UnmappedPolicy;

// The codes grow with severity, so std::max can merge the results of several inputs: after one
// input that ended in a conversion error (1) and one that could not be read (2), the run ends with
// 2. A new code has to keep that order.
constexpr int exit_ok = 0;
constexpr int exit_conversion_error = 1;
constexpr int exit_trouble = 2;  // usage, unknown conversion, unreadable or unwritable file

// A folder run may have a progress line standing on the terminal, so it is cleared first and the
// message starts on a clean line. Messages carry file names and option values, which is why the
// whole text passes through without_controls.
void say(const std::string &message) {
    icvconv::clear_folder_progress();
    std::fprintf(stderr, "icvconv: %s\n", icvconv::without_controls(message).c_str());
}

// The result is meant for messages. Opening a file needs the path itself, because quoting may
// change the text.
std::string display_name(const std::string &input) {
    return input == "-" ? std::string("(standard input)") : icvconv::quoted_name(input);
}

// The canonical names are compared, so an alias that canonicalizes to UTF-8 counts as well.
bool is_utf8(std::string_view name) {
    return icv::canonical_code_set_name(name) == "UTF-8";
}

// "C3 41"
std::string hex_bytes(std::string_view bytes) {
    std::string text;
    // The element type is unsigned because a plain char may be signed: C3 would then be extended
    // to a negative int and print as FFFFFFC3.
    for (unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text.append(digits);
    }
    // No bytes means that nothing was left at the reported offset, and the message says so instead
    // of showing empty parentheses.
    return text.empty() ? std::string("end of input") : text;
}

// One whole, valid UTF-8 character.
bool decode_utf8(std::string_view bytes, std::uint32_t &code) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    // The length found for the first character has to equal the whole view, so an empty view, a
    // character with bytes missing and a character followed by more bytes are all refused, and
    // code stays untouched.
    if (bytes.empty() || icv::utf8_char_length(b, bytes.size()) != bytes.size())
        return false;
    std::size_t n = bytes.size();
    // A lead byte of an n-byte character carries its payload in the low bits that 0x7F >> n keeps:
    // 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9 this gives 3, and the loop then
    // makes (3 << 6) | 0x29 = 0xE9.
    code = n == 1 ? b[0] : b[0] & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i)
        code = (code << 6) | (b[i] & 0x3F);
    return true;
}

// Ends the --stats sentence built in summarize(). With the error policy nothing was replaced or
// dropped on purpose, so the character is merely "found". There is no default label, which lets a
// compiler's switch warning point at a policy added later.
const char *unmapped_verb(UnmappedPolicy policy) {
    switch (policy) {
        case UnmappedPolicy::skip:
            return "dropped";
        case UnmappedPolicy::hex:
            return "written as hex escapes";
        case UnmappedPolicy::translit:
            return "transliterated or replaced";
        case UnmappedPolicy::error:
            return "found";
        case UnmappedPolicy::replace:
            break;
    }
    return "replaced";
}

bool same_file(int a, int b) {
    struct stat sa {
    }, sb{};
    // Device and inode number together identify a file, whatever name or descriptor leads to it.
    // If either fstat fails, the two count as different.
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The progress line goes to standard error when asked for, but never into
// the output: not when standard error is the output file or pipe too
// (2>&1), unless that is a terminal, where the line is cleared in place.
bool shows_progress(icvconv::ProgressMode mode, int out_fd) {
    const bool terminal = ::isatty(2);
    if (mode == icvconv::ProgressMode::never ||
        (mode == icvconv::ProgressMode::on_terminal && !terminal))
        return false;
    // With the mode "always" and both descriptors sent to one log file, the device and inode match
    // and the line stays off; with standard error on a terminal the comparison is not even made.
    return terminal || !same_file(2, out_fd);
}

// The stream driver deals with a character cut off by the end of the input, so it needs the
// illegal-input policy in its own terms. Options::flags() hands the same policy to the module.
icv::CutOffEnd cut_off_end_of(icvconv::IllegalPolicy policy) {
    switch (policy) {
        case icvconv::IllegalPolicy::skip:
            return icv::CutOffEnd::skip;
        case icvconv::IllegalPolicy::replace:
            return icv::CutOffEnd::replace;
        case icvconv::IllegalPolicy::hex:
            return icv::CutOffEnd::hex;
        case icvconv::IllegalPolicy::stop:
            break;
    }
    return icv::CutOffEnd::stop;
}

// Completes the warning about a treated cut-off end. The replace policy is served by the default
// branch.
const char *cut_off_verb(icvconv::IllegalPolicy policy) {
    switch (policy) {
        case icvconv::IllegalPolicy::skip:
            return "dropped";
        case icvconv::IllegalPolicy::hex:
            return "written as hex escapes";
        default:
            return "replaced";
    }
}

// Converts all inputs under one set of options. Control goes from all_inputs() through one_input()
// or FolderRun::in_place() to one_fd(), which stores the conversion, source name, consumed bytes
// and target of the file at hand in members; the convert_ methods, writer() and converted() read
// them from there, so they depend on one_fd() having run. The options, the output and the folder
// run are held by reference and must outlive this object.
class Run {
  public:
    // This run's own progress line is turned on only if the folder run shows none, so that two
    // lines do not overwrite each other.
    Run(const Options &options, icv::Conversion *conversion, icvconv::OutputFile &output,
        icvconv::FolderRun &folders)
        : o_(options),
          conversion_(conversion),
          from_(options.from),
          output_(output),
          out_name_(output.name()),
          folders_(folders),
          progress_(!folders.shows_progress() && shows_progress(options.progress, output.fd()),
                    ::isatty(2)) {}

    // Where an input's text comes from: its descriptor, unless a filter
    // (--to-traditional) stands between; filter_error says why one failed.
    std::function<icv::StreamReader(int)> input_reader = icv::fd_reader;
    // The empty default makes a failed read fall back to the error number in the stream report.
    std::function<std::string()> filter_error = [] { return std::string(); };

    // Converts every input in turn; a conversion error stops the run, an
    // unreadable file is reported and skipped. In place, every file is tried.
    int all_inputs() {
        // Starts from the status of the folder walk, so trouble met while collecting the inputs
        // still shows in the exit status when every conversion succeeds.
        int status = folders_.walk_status();
        for (const icvconv::WalkedInput &input : folders_.inputs()) {
            std::string name = display_name(input.path);
            folders_.start(name);
            int result = o_.folders.in_place
                             ? folders_.in_place(input.path, name,
                                                 [&](int in_fd, int out_fd) {
                                                     return one_fd(in_fd, out_fd, input, name);
                                                 })
                             : one_input(input, name);
            // The worst result so far is kept; a later success does not hide an earlier failure.
            status = std::max(status, result);
            // An unreadable input and a failed write both return exit_trouble, and write_failed_
            // tells them apart: the first lets the loop go on, the second ends it, since the next
            // input would go to the same output.
            if (!o_.folders.in_place && (result == exit_conversion_error || write_failed_))
                break;
        }
        return std::max(status, folders_.finish());
    }

  private:
    // Where converted text goes: the converted copy in place, else the
    // output, whose old contents give way only to output.
    icv::StreamWriter writer() {
        // The target is picked when writer() is called, not when bytes arrive, so in_place_fd_ has
        // to be set beforehand.
        if (in_place_fd_ >= 0)
            return icv::fd_writer(in_place_fd_);
        return [this](std::span<const char> bytes) { return output_.write(bytes); };
    }
    // An input was converted whole into the output: even empty, it replaces
    // what the output file held.
    void converted() {
        if (in_place_fd_ < 0)
            output_.converted();
    }

    int one_input(const icvconv::WalkedInput &input, const std::string &name) {
        // Descriptor 0 stands for standard input and is left open at the end. Telling it from an
        // opened file by number works because open() returns the lowest free descriptor, which
        // cannot be 0 while standard input is open.
        int fd = 0;
        if (input.path != "-") {
            fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                say(name + ": " + std::strerror(errno));
                return exit_trouble;
            }
        }
        int status = one_fd(fd, -1, input, name);
        if (fd != 0)
            ::close(fd);
        // leave_as_it_is is a signal for the in-place path and no exit status; here a skipped
        // input counts as success.
        return status == icvconv::leave_as_it_is ? exit_ok : status;
    }

    // Converts `fd` through the conversion its code set needs, into `out`
    // (the converted copy, in place) or, when `out` is -1, into the output.
    int one_fd(int fd, int out, const icvconv::WalkedInput &input, const std::string &name) {
        // Finding the code set may take bytes from a pipe that cannot be read again. They come
        // back in choice.consumed, and both the copy and the conversion below have to put them
        // before the rest of the input.
        icvconv::SourceChoice choice = folders_.choose(fd, input.named, name);
        switch (choice.action) {
            case icvconv::SourceChoice::Action::skip:
                return icvconv::leave_as_it_is;
            case icvconv::SourceChoice::Action::fail:
                say(choice.message);
                return choice.status;
            case icvconv::SourceChoice::Action::copy:
                if (!o_.silent)
                    say(choice.message +
                        (o_.folders.in_place ? "; left as it is" : "; copied as it is"));
                if (o_.folders.in_place)
                    return icvconv::leave_as_it_is;
                // The in-place case has returned above, so in_place_fd_ is still -1 and writer()
                // leads to the common output.
                if (!folders_.copy(fd, writer(), choice.consumed, name, out_name_))
                    return exit_trouble;
                converted();
                return exit_ok;
            case icvconv::SourceChoice::Action::convert:
                break;
        }
        conversion_ = choice.conversion;
        from_ = choice.from;
        consumed_ = std::move(choice.consumed);
        // writer() and converted() look at this member to tell a converted copy from the common
        // output. It holds the copy for the length of one conversion and goes back to -1
        // afterwards, so that a later input does not inherit it.
        in_place_fd_ = out;
        int status = o_.string_mode ? convert_as_string(fd, name) : convert_as_stream(fd, name);
        in_place_fd_ = -1;
        if (o_.folders.in_place)
            write_failed_ = false;  // that copy is dropped; the next file has its own
        return status;
    }

    // Wraps the reader to drive the progress counts, lets icv::convert_stream do the work, then
    // turns its report into three things in this order: a message for the status, the summary of
    // bytes, and the exit status.
    int convert_as_stream(int fd, const std::string &name) {
        icv::StreamOptions stream;
        stream.block_size = o_.block_size;
        stream.output_size = o_.output_size;
        stream.utf8_source = is_utf8(from_);
        stream.count_characters = o_.stats;
        // Set when no policy was chosen and -s is absent, the case in which the warning names the
        // first replaced character and its offset.
        stream.find_first_unmapped = warns_of_unmapped();
        // The module has no flag for stopping at an unmapped character: Options::flags() makes it
        // drop them for this policy, and the stop itself is left to the stream driver.
        stream.stop_at_unmapped = o_.unmapped_policy() == UnmappedPolicy::error;
        stream.cut_off_end = cut_off_end_of(o_.illegal_policy());
        struct stat st {};
        std::optional<std::uint64_t> size;
        // st_size is a length just for regular files. For a pipe or a terminal size stays empty,
        // and progress has no total to count towards.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            size = static_cast<std::uint64_t>(st.st_size);
        progress_.start(name, size);
        // The consumed start of a pipe passes through the same wrapper as the rest, so it is
        // counted too.
        icv::StreamReader read = [this, inner = icvconv::after_consumed(
                                            consumed_, input_reader(fd))](std::span<char> buffer) {
            std::ptrdiff_t n = inner(buffer);
            // Zero and negative results are passed on uncounted; a negative one cast to an
            // unsigned type would add an enormous number to the progress.
            if (n > 0) {
                progress_.advance(static_cast<std::uint64_t>(n));
                folders_.advance(static_cast<std::uint64_t>(n));
            }
            return n;
        };
        icv::StreamReport report = icv::convert_stream(*conversion_, read, writer(), stream);
        // say() clears the folder run's line but not this one, so it has to go before the first
        // message below.
        progress_.clear();

        switch (report.status) {
            case icv::StreamStatus::done:
                // Called for this status alone: after a failed conversion the output is not marked
                // as converted.
                converted();
                // The end was cut off but the policy dealt with it, so the status is still done
                // and a warning is enough, such as "incomplete input sequence at byte 10 (C3) at
                // the end of the input replaced".
                if (report.cut_off_end_treated && !o_.silent)
                    say(name + ": warning: incomplete input sequence at byte " +
                        std::to_string(report.cut_off_offset) + " (" +
                        hex_bytes(report.cut_off_bytes) + ") at the end of the input " +
                        cut_off_verb(o_.illegal_policy()));
                break;
            case icv::StreamStatus::illegal_input:
                say(name + ": illegal input sequence at byte " + std::to_string(report.offset) +
                    " (" + hex_bytes(report.offending) + ")");
                break;
            case icv::StreamStatus::incomplete_input:
                say(name + ": incomplete input sequence at byte " + std::to_string(report.offset) +
                    " (" + hex_bytes(report.offending) + ")");
                break;
            case icv::StreamStatus::unmapped_input:
                say(name + ": cannot convert " + character_name(report.offending) + " at byte " +
                    std::to_string(report.offset));
                break;
            case icv::StreamStatus::read_failed:
                // When the filter failed, its own text explains more than the error number does.
                if (std::string why = filter_error(); !why.empty())
                    say(name + ": " + why);
                else
                    say(name + ": read error: " + std::strerror(report.error));
                break;
            case icv::StreamStatus::write_failed:
                // Lets all_inputs() stop the run; exit_trouble alone would look like an unreadable
                // input.
                write_failed_ = true;
                say((o_.folders.in_place ? name + ": cannot write the converted copy after byte " +
                                               std::to_string(report.bytes_read)
                                         : out_name_) +
                    ": write error: " + std::strerror(report.error));
                break;
            case icv::StreamStatus::conversion_failed:
                say(name + ": conversion failed: " + std::strerror(report.error));
                break;
        }
        // Both conversion modes fill the same Summary, so summarize() need not know which one ran.
        // It is printed after a failure as well, with the counts reached by then.
        Summary summary;
        summary.in = report.bytes_read;
        summary.out = report.bytes_written;
        summary.bytes = report.non_identical_bytes;
        summary.bytes_exact = report.non_identical_exact;
        summary.chars_counted = report.chars_counted;
        summary.chars = report.non_identical_chars;
        summary.chars_exact = report.chars_exact;
        if (report.first_unmapped_found)
            summary.first = character_name(report.first_unmapped) + ", at byte " +
                            std::to_string(report.first_unmapped_offset);
        summarize(name, summary);

        switch (report.status) {
            case icv::StreamStatus::done:
                return exit_ok;
            case icv::StreamStatus::read_failed:
            case icv::StreamStatus::write_failed:
                return exit_trouble;
            // Illegal, incomplete and unmapped input and a failing module all give 1; trouble with
            // reading or writing gives 2.
            default:
                return exit_conversion_error;
        }
    }

    // Whole inputs can be large, so running out of memory is caught for each input: it gives
    // exit_trouble without write_failed_, and all_inputs() goes on to the next one.
    int convert_as_string(int fd, const std::string &name) {
        try {
            return convert_whole(fd, name);
        } catch (const std::bad_alloc &) {
            say(name + ": out of memory");
            return exit_trouble;
        }
    }

    // Reads the input whole, converts it in one call and writes the result in one piece. Writing
    // comes before the error checks, so the text converted ahead of an illegal sequence still
    // reaches the writer.
    int convert_whole(int fd, const std::string &name) {
        // Room for as many output bytes as there are input bytes first: most
        // outputs are no longer. Reserved before the input is read, and
        // untouched until written, it costs only the output's own size.
        struct stat st {};
        // The size is a hint. A pipe gives 0, and the buffer then grows to the real size in the
        // loop below.
        const std::size_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                                         ? static_cast<std::size_t>(st.st_size)
                                         : 0;
        icvconv::Pages output;
        if (!output.reserve(expected + 16)) {
            say(name + ": out of memory");
            return exit_trouble;
        }
        icvconv::WholeInput whole(fd, expected);
        if (!whole.is_open()) {
            say(name + (whole.error() == ENOMEM ? ": out of memory" : ": read error: ") +
                (whole.error() == ENOMEM ? "" : std::strerror(whole.error())));
            return exit_trouble;
        }
        // A view into whole, which therefore has to live as long as input and rest are used.
        const std::string_view input = whole.bytes();
        // One-shot conversion cannot resume: on E2BIG it starts over with
        // more room. The limit only stops a module that never fits.
        const std::size_t limit = 64 * input.size() + (1u << 20);
        // An input of 1000 bytes starts with room for 1016 and has a limit of 64000 + 1048576 =
        // 1112576 bytes. The extra 16 bytes also give an empty input a buffer that is not empty.
        std::size_t room = input.size() + 16;
        icv::Step step;
        for (;;) {
            if (!output.reserve(room)) {
                say(name + ": out of memory");
                return exit_trouble;
            }
            // The span is taken anew in every round, because reserve() has just changed what it
            // should cover.
            step = icv::convert_string(conversion_->module(), input, output.span(), o_.flags());
            // Any result but E2BIG is final. At the limit E2BIG itself stays in step.error and is
            // reported below as a failed conversion.
            if (step.error != E2BIG || output.size() >= limit)
                break;
            room = std::min(output.size() * 2, limit);
        }
        icv::StringConversion result;
        result.step = step;
        // Success with input left over has one meaning here: the module took a NUL byte for the
        // end of the string.
        result.stopped_at_nul = step.ok() && step.consumed < input.size();
        const std::string_view text(output.data(), step.produced);
        if (!writer()(text)) {
            write_failed_ = true;
            say((o_.folders.in_place ? name + ": cannot write the converted copy" : out_name_) +
                ": write error: " + std::strerror(errno));
            return exit_trouble;
        }
        int status = exit_ok;
        if (result.stopped_at_nul) {
            // The string ends at a NUL: the rest would be lost without a word.
            say(name + ": NUL byte at byte " + std::to_string(result.step.consumed) +
                " ends the string; the rest is not converted (see --skip-nul)");
            status = exit_conversion_error;
        } else if (result.step.error == EILSEQ || result.step.error == EINVAL) {
            // The rest begins at the first byte that was not converted. The locator measures how
            // many bytes belong to the bad sequence, so the message shows those and not the whole
            // remainder.
            std::string_view rest = std::string_view(input).substr(result.step.consumed);
            icv::UnmappedLocator locator(conversion_->shared_module(), is_utf8(from_));
            say(name + (result.step.error == EILSEQ ? ": illegal" : ": incomplete") +
                " input sequence at byte " + std::to_string(result.step.consumed) + " (" +
                hex_bytes(rest.substr(0, locator.illegal_length(rest))) + ")");
            status = exit_conversion_error;
        } else if (result.step.error != 0) {
            say(name + ": conversion failed: " + std::strerror(result.step.error));
            status = exit_conversion_error;
        }
        // As in the stream mode, the output is marked as converted after a complete success.
        if (status == exit_ok)
            converted();
        // A failed one-shot call reports no count.
        Summary summary;
        summary.in = input.size();
        summary.out = text.size();
        summary.bytes = result.step.non_identical;
        // After an error the count is a lower bound, and the summary then says "at least".
        // chars_counted stays false in this mode, so bytes are reported without characters.
        summary.bytes_exact = result.step.ok();
        summarize(name, summary);
        return status;
    }

    // Without a chosen policy or -s, silently replaced characters earn a warning.
    bool warns_of_unmapped() const {
        // The optional is tested besides the resolved policy because an explicit
        // --unmapped=replace shows that the user knows of the replacement. -c, //IGNORE and
        // //TRANSLIT resolve to other policies and so fail the second test.
        return !o_.silent && !o_.unmapped && o_.unmapped_policy() == UnmappedPolicy::replace;
    }

    // "U+00E9" for a UTF-8 source, the bytes in hexadecimal for others.
    std::string character_name(const std::string &bytes) const {
        std::uint32_t code = 0;
        // from_ is the source of the file at hand, which can change between inputs with -f auto.
        // Bytes that are not exactly one character fall through to hexadecimal.
        if (is_utf8(from_) && decode_utf8(bytes, code)) {
            char text[16];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
            return text;
        }
        return "the character " + hex_bytes(bytes);
    }

    // The counts of one input, from either mode. A false "exact" member marks its count as a lower
    // bound.
    struct Summary {
        std::uint64_t in = 0, out = 0;
        std::uint64_t bytes = 0;  // source bytes without an identical equivalent
        bool bytes_exact = true;
        bool chars_counted = false;
        std::uint64_t chars = 0;
        bool chars_exact = true;
        std::string first;  // the first of them and where, if known
    };

    // --stats reports every input; the warning only replaced characters.
    void summarize(const std::string &name, const Summary &s) {
        // For eight ASCII letters and one two-byte character that BIG5 lacks, --stats prints "10
        // bytes read, 9 bytes written; 1 character (2 bytes) without a BIG5 equivalent replaced".
        std::string what;
        if (s.chars_counted)
            what = std::string(s.chars_exact ? "" : "at least ") + plural(s.chars, "character") +
                   " (" + (s.bytes_exact ? "" : "at least ") + plural(s.bytes, "byte") + ")";
        else
            what = std::string(s.bytes_exact ? "" : "at least ") + plural(s.bytes, "byte") +
                   " of input";
        what += " without a " + o_.to + " equivalent ";
        std::string first = s.first.empty() ? std::string() : "; the first is " + s.first;
        // --stats takes precedence over the warning and is printed even when the count is zero, so
        // one input does not get both lines.
        if (o_.stats) {
            say(name + ": " + plural(s.in, "byte") + " read, " + plural(s.out, "byte") +
                " written; " + what + unmapped_verb(o_.unmapped_policy()) + first);
        } else if (s.bytes > 0 && warns_of_unmapped()) {
            say(name + ": warning: " + what + "replaced by '?'" + first +
                " (see --unmapped; -s silences this)");
        }
    }

    static std::string plural(std::uint64_t n, const char *noun) {
        return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
    }

    const Options &o_;
    icv::Conversion *conversion_;  // -f auto: the one of the file at hand
    std::string from_;
    std::string consumed_;  // -f auto: the start of a pipe, already read
    icvconv::OutputFile &output_;
    int in_place_fd_ = -1;  // --in-place: the converted copy of the file at hand
    std::string out_name_;
    bool write_failed_ = false;
    icvconv::FolderRun &folders_;
    icvconv::Progress progress_;
};

// Shared objects in the process.
std::size_t loaded_objects() {
    std::size_t count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *, std::size_t, void *data) {
            // The callback runs once for each loaded object. It has to return 0, since any other
            // value ends the iteration early.
            ++*static_cast<std::size_t *>(data);
            return 0;
        },
        &count);
    return count;
}

// A code set name followed by its aliases, as in "BIG5, BIG-5, BIGFIVE".
std::string with_aliases(const std::string &canonical) {
    std::string names = canonical;
    for (std::string_view alias : icv::code_set_aliases(canonical))
        names.append(", ").append(alias);
    return names;
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// One line per installed conversion: "FROM, ALIAS... -> TO, ALIAS...<TAB>PATH".
int list_modules(const std::vector<std::string> &dirs, bool silent) {
    // Finding no module, or none that loads, is not an error: the status is 0 either way.
    std::vector<icv::ModuleListing> modules = icv::list_modules(dirs);
    for (const icv::ModuleListing &m : modules) {
        // Only what would load is listed; the rest is named with the reason.
        icv::LoadResult loaded = icv::Module::load_file(m.path);
        if (!loaded) {
            if (!silent)
                say("warning: " + loaded.error.message + " (not listed)");
            continue;
        }
        std::printf("%s -> %s\t%s\n", with_aliases(m.from).c_str(), with_aliases(m.to).c_str(),
                    m.path.c_str());
    }
    // Tests the files found, not the lines printed. Where files exist but none loads, the warnings
    // above have already told why.
    if (modules.empty() && !silent)
        say("no conversion modules found in " + joined(dirs));
    return exit_ok;
}

// After an unknown pair: what would have worked.
void say_what_exists(const std::vector<std::string> &dirs) {
    // The pairs come from the listing alone; unlike list_modules(), nothing is loaded here to see
    // whether it works.
    std::vector<std::string> pairs;
    for (const icv::ModuleListing &m : icv::list_modules(dirs))
        pairs.push_back(m.from + " to " + m.to);
    if (pairs.empty())
        say("no conversion modules are installed in " + joined(dirs));
    else
        say("available conversions: " + joined(pairs) + " (icvconv -l lists their aliases)");
}

// Goes from the cheap steps to the ones with effects: options that just print, then the folder
// run, the module, the filter and the output. An unknown conversion thus ends the command before
// the output is opened.
int run_command(int argc, char **argv) {
    icvconv::ParseResult parsed = icvconv::parse_options(argc, argv);
    if (!parsed.error.empty()) {
        say(parsed.error);
        std::fprintf(stderr, "Try 'icvconv --help' for more information.\n");
        return exit_trouble;
    }
    // A copy, because the code set names are replaced by their canonical forms below. Run keeps a
    // reference to it, so it has to live until all_inputs() has returned.
    Options o = parsed.options;
    if (o.help) {
        std::fputs(icvconv::help_text(), stdout);
        return exit_ok;
    }
    if (o.usage) {
        std::fputs(icvconv::usage_text(), stdout);
        return exit_ok;
    }
    if (o.version) {
        std::printf("icvconv %s (module interface version %d)\n", ICVCONV_VERSION,
                    icv::supported_module_version);
        // The modules choose their variants from the same features.
        std::printf("conversion code: %s\n", cpu_tier_name(cpu_features()));
        return exit_ok;
    }

    // --module-dir replaces the default directories and does not add to them.
    std::vector<std::string> dirs =
        o.module_dir ? std::vector<std::string>{*o.module_dir} : icv::default_module_dirs();
    if (o.list)
        return list_modules(dirs, o.silent);
    icvconv::FolderRun folders(o, dirs, say);
    if (!folders.ready())
        return exit_trouble;
    // Detection converts nothing, so it ends here without a module or an output.
    if (o.folders.detect)
        return folders.detect_all();

    // -f NAME: its conversion; -f auto opens one for each code set found.
    icv::OpenResult opened;
    // Stays null with -f auto. The filter below still gets a loaded module, because the option
    // parser refuses --to-traditional unless -f is UTF-8.
    std::shared_ptr<const icv::Module> module;
    if (!folders.auto_source()) {
        icv::LoadResult loaded = icv::find_module(dirs, o.from, o.to);
        if (!loaded) {
            say(loaded.error.message);
            // The list of pairs helps when no module matches; for a module that was found but does
            // not load, the error message itself is the answer.
            if (loaded.error.kind == icv::LoadErrorKind::not_found)
                say_what_exists(dirs);
            return exit_trouble;
        }
        module = loaded.module;
        // Messages name the code sets as the module files do.
        o.from = icv::canonical_code_set_name(o.from);
        // A module loads its transliteration library when a conversion first
        // needs it; when asking for it loads nothing new, "transliterated" would
        // silently mean "replaced".
        const std::size_t objects_before = loaded_objects();
        const bool translit_needed = o.unmapped_policy() == UnmappedPolicy::translit &&
                                     loaded.module->ask_for_transliteration();
        opened = icv::Conversion::open(loaded.module, o.flags());
        // The count is taken before the request and compared after the opening, since either step
        // may load the library. Both have to stay between the two counts.
        if (opened && translit_needed && !o.silent && loaded_objects() == objects_before)
            say("warning: no transliteration library could be loaded (this build's modules look "
                "for " ICV_TRANSLIT_PATH "): characters without a " +
                icv::canonical_code_set_name(o.to) + " equivalent become '?' (-s silences this)");
        if (!opened) {
            say("cannot open conversion from " + o.from + " to " +
                icv::canonical_code_set_name(o.to) + ": " + std::strerror(opened.error));
            return exit_trouble;
        }
    }
    o.to = icv::canonical_code_set_name(o.to);
#ifdef ICVCONV_HAVE_OPENCC
    // Declared before run, so it is destroyed after it: the two functions set below hold a
    // reference to it.
    std::unique_ptr<icvconv::ToTraditional> traditional;
    if (o.to_traditional) {
        std::string error;
        traditional = icvconv::ToTraditional::open(*o.to_traditional, module, &error);
        if (!traditional) {
            say(error);
            return exit_trouble;
        }
    }
#endif

    icvconv::OutputFile output = icvconv::OutputFile::open(o.output, o.inputs);
    if (!output.error().empty()) {
        say(output.error());
        return exit_trouble;
    }

    // Points into opened, which lasts to the end of the function. With -f auto it is null, and
    // one_fd() takes the conversion from folders_.choose() before any use.
    icv::Conversion *fixed = opened ? &*opened.conversion : nullptr;
    // Has to come before all_inputs(), where choose() starts handing out conversions.
    folders.use(fixed, o.from, o.to, o.flags());
    Run run(o, fixed, output, folders);
#ifdef ICVCONV_HAVE_OPENCC
    if (traditional) {
        run.input_reader = [&traditional](int fd) { return traditional->reader(fd); };
        run.filter_error = [&traditional] { return traditional->error(); };
    }
#endif
    int status = run.all_inputs();
    // Some write errors appear only when the output is completed, so a run whose conversions all
    // succeeded can still end with 2.
    if (std::string closing = output.finish(); !closing.empty()) {
        say(closing);
        status = exit_trouble;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // Before anything else is opened: a file that took descriptor 2 would
    // receive the messages.
    if (!icvconv::open_closed_standard_descriptors())
        return exit_trouble;
    // Starts as trouble, so an exception that leaves run_command() early ends with 2 without
    // further assignments.
    int status = exit_trouble;
    try {
        status = run_command(argc, argv);
    } catch (const std::bad_alloc &) {
        // Caught ahead of its base class std::exception, whose handler would print the library's
        // what() text instead of a plain message.
        say("out of memory");
    } catch (const std::exception &e) {
        say(e.what());
    }
    // Listing, help and version write through stdio: their write errors
    // show only now.
    std::string closing = icvconv::close_standard_output();
    if (!closing.empty()) {
        say(closing);
        status = std::max(status, exit_trouble);
    }
    return status;
}
