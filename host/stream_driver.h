// Converts a byte stream of any length in fixed-size blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/conversion.h"

namespace icv {

// Reads up to span.size() bytes; returns the count, 0 at the end, -1 with errno.
using StreamReader = std::function<std::ptrdiff_t(std::span<char>)>;
// Writes all of the bytes; returns false with errno on failure.
using StreamWriter = std::function<bool(std::span<const char>)>;

// What becomes of a sequence cut off by the end of the input.
enum class CutOffEnd {
    stop,     // an error (incomplete_input)
    skip,     // dropped
    replace,  // the module's replacement for illegal input
    hex,      // IL--XX escapes, one per byte
};

struct StreamOptions {
    std::size_t block_size = 64 * 1024;   // input bytes read at a time
    std::size_t output_size = 64 * 1024;  // output buffer; grows only if one character does not fit
    // The source is UTF-8: pieces handed to the module end at character
    // boundaries, so that no call fails on a character cut by a block end.
    bool utf8_source = false;
    // Count the characters without an identical equivalent, not only their
    // bytes. The pieces that had some are looked through again on a private
    // conversion; the others cost nothing.
    bool count_characters = false;
    // Find the first character without an identical equivalent and its offset.
    bool find_first_unmapped = false;
    // Stop in front of the first character without an identical equivalent
    // (status unmapped_input). The input goes to the module one character
    // per call; a conversion that drops such characters (NON_ID_SKIP) leaves
    // nothing of it in the output.
    bool stop_at_unmapped = false;
    CutOffEnd cut_off_end = CutOffEnd::stop;
};

enum class StreamStatus {
    done,
    illegal_input,      // EILSEQ at `offset`
    incomplete_input,   // the input ends inside the sequence starting at `offset`
    read_failed,        // `error` from the reader
    write_failed,       // `error` from the writer
    conversion_failed,  // the module failed otherwise (`error`)
    unmapped_input,     // stop_at_unmapped: the character at `offset` has no identical equivalent
};

struct StreamReport {
    StreamStatus status = StreamStatus::done;
    int error = 0;
    std::uint64_t offset = 0;  // absolute input offset of the offending sequence
    std::string offending;     // its bytes (for illegal, incomplete and unmapped input)
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_written = 0;
    // Source bytes (and characters, if counted) converted non-identically,
    // the same for every block and buffer size. A failed module call
    // reports no count, so the driver arranges calls that succeed; when one
    // fails after converting part of its piece, that part is counted again
    // on a private conversion, and only if that fails too does
    // non_identical_exact become false.
    std::uint64_t non_identical_bytes = 0;
    std::uint64_t non_identical_chars = 0;
    bool chars_counted = false;
    bool non_identical_exact = true;
    // The characters found agree with the module's byte count.
    bool chars_exact = true;
    // find_first_unmapped: where the first such character was, and its bytes.
    bool first_unmapped_found = false;
    std::uint64_t first_unmapped_offset = 0;
    std::string first_unmapped;
    // A cut-off end treated by cut_off_end: where it was, and its bytes.
    bool cut_off_end_treated = false;
    std::uint64_t cut_off_offset = 0;
    std::string cut_off_bytes;
    bool ok() const { return status == StreamStatus::done; }
};

// Converts everything `read` yields and writes the result through `write`,
// ending with the flush call. On any stop, the output of all input before
// the offending byte has been written. Memory use is bounded by the block
// and buffer sizes, whatever the length of the input.
StreamReport convert_stream(Conversion &conversion, const StreamReader &read,
                            const StreamWriter &write, const StreamOptions &options = {});

}  // namespace icv
