// Simplified to Traditional Chinese ahead of the conversion module
// (icvconv --to-traditional): a phrase-level converter, and a stream reader
// that hands the module the converted text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/stream_driver.h"

namespace icvconv {

// Converts pieces of valid UTF-8 text without NUL bytes. A piece ends at a
// line or sentence end, so no phrase is cut.
class TraditionalConverter {
public:
    virtual ~TraditionalConverter() = default;
    // Appends the converted piece to *out; false, with *error, on failure.
    virtual bool convert(std::string_view piece, std::string *out, std::string *error) = 0;
};

// The phrase-level converter of a variant: "tw" (Taiwan standard forms),
// "hk" (Hong Kong forms) or "plain" (Traditional forms as such). Null,
// with *error, when it cannot be opened.
std::unique_ptr<TraditionalConverter> open_traditional_converter(std::string_view variant,
                                                                 std::string *error);

// The UTF-8 form of a code point.
std::string utf8_of(char32_t cp);

// Yields the UTF-8 text of `source` with every Simplified line converted.
//
// The text is taken a line at a time (a line longer than max_piece is cut
// after a sentence end, a space or at least a character within its first
// max_piece bytes), so the result does not depend on how `source` cuts it.
// A line counts as Simplified when it holds a character that the target
// code set lacks (`target_lacks`) and that `signs` changes on its own, the
// way 们 or 发 are changed: lines of Traditional text, with none of them,
// pass untouched. Invalid UTF-8 and NUL bytes pass as they are, cutting
// the text around them. Memory stays within a few times max_piece.
//
// When a conversion fails, what came before the failed piece is yielded,
// then read() returns -1 with errno EIO and error() says why.
class TraditionalReader {
public:
    TraditionalReader(icv::StreamReader source, TraditionalConverter &converter,
                      TraditionalConverter &signs, std::function<bool(char32_t)> target_lacks,
                      std::size_t max_piece = 256 * 1024, std::size_t block_size = 64 * 1024);

    std::ptrdiff_t read(std::span<char> out);
    const std::string &error() const { return error_; }

private:
    bool refill();
    bool fill_pending();
    std::size_t next_unit(std::size_t from) const;
    bool is_simplified(std::string_view unit);
    bool is_sign(char32_t c);
    bool convert_run(std::string_view run, std::string *out);

    icv::StreamReader source_;
    TraditionalConverter &converter_;
    TraditionalConverter &signs_;
    std::function<bool(char32_t)> target_lacks_;
    std::size_t max_piece_;
    std::size_t block_size_;
    std::string pending_;     // input not yet taken, starting at a unit boundary
    std::string out_;         // converted text not yet handed out
    std::size_t out_pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int source_errno_ = 0;    // the source's failure, handed on after the text before it
    std::string error_;
    std::vector<signed char> sign_cache_;  // per code point: -1 unknown, 0 no, 1 yes
};

// Adapts a TraditionalReader to the stream driver; the reader must outlive it.
inline icv::StreamReader as_stream_reader(TraditionalReader &reader)
{
    return [&reader](std::span<char> out) { return reader.read(out); };
}

}  // namespace icvconv
