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

// The converter the other way, Traditional to Simplified, which tells the
// characters that only Traditional text uses. Null, with *error, when it
// cannot be opened.
std::unique_ptr<TraditionalConverter> open_simplified_converter(std::string *error);

// The UTF-8 form of a code point.
std::string utf8_of(char32_t cp);

// Yields the UTF-8 text of `source` with its Simplified text converted.
//
// The text is decided a window at a time: the whole lines that first reach
// window_bytes, or sooner the paragraphs (up to an empty line) that reach
// a quarter of it (a line longer than max_piece is cut after a sentence
// end, a space or at least a character within its first max_piece bytes).
// Windows end where the text says, so the result does not depend on how
// `source` cuts it.
//
// In a window, the characters that only Simplified text uses (the target
// code set lacks them, `target_lacks`, and `signs` changes them on their
// own: 们, 发) are counted against those that only Traditional text uses
// (`simplified` changes them on their own and `signs` leaves them: 們,
// 後). A window with more of the second is Traditional: it passes
// untouched, but for its characters of the first kind, each converted on
// its own. Any other window, one without evidence either way included, is
// Simplified and converted, as the user asked: so 以后 or 干部 become 以後,
// 幹部 in Simplified text. A line with a majority of its own follows it
// rather than its window's (a Simplified line quoted in Traditional text).
// Without `simplified` only the first kind counts.
//
// Invalid UTF-8 and NUL bytes pass as they are, cutting the text around
// them. Memory stays within a few times max_piece plus window_bytes.
//
// When a conversion fails, what came before the failed window is yielded,
// then read() returns -1 with errno EIO and error() says why.
class TraditionalReader {
  public:
    TraditionalReader(icv::StreamReader source, TraditionalConverter &converter,
                      TraditionalConverter &signs, TraditionalConverter *simplified,
                      std::function<bool(char32_t)> target_lacks,
                      std::size_t max_piece = 256 * 1024, std::size_t block_size = 64 * 1024,
                      std::size_t window_bytes = 4096);

    std::ptrdiff_t read(std::span<char> out);
    const std::string &error() const { return error_; }

  private:
    bool refill();
    bool fill_pending();
    std::size_t next_unit(std::size_t from) const;
    std::size_t next_window(std::size_t from) const;
    bool convert_window(std::size_t from, std::size_t size);
    int evidence(std::string_view text);
    bool is_sign(char32_t c);
    bool is_traditional_sign(char32_t c);
    bool changes_alone(TraditionalConverter &converter, char32_t c);
    bool convert_run(std::string_view run, std::string *out);
    bool convert_signs(std::string_view window, std::string *out);

    icv::StreamReader source_;
    TraditionalConverter &converter_;
    TraditionalConverter &signs_;
    TraditionalConverter *simplified_;
    std::function<bool(char32_t)> target_lacks_;
    std::size_t max_piece_;
    std::size_t block_size_;
    std::size_t window_bytes_;
    std::string pending_;  // input not yet taken, starting at a unit boundary
    std::string out_;      // converted text not yet handed out
    std::size_t out_pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int source_errno_ = 0;  // the source's failure, handed on after the text before it
    std::string error_;
    // Per code point: -1 unknown, else bit 0 a Simplified sign, bit 1 a
    // Traditional one.
    std::vector<signed char> sign_cache_;
};

// Adapts a TraditionalReader to the stream driver; the reader must outlive it.
inline icv::StreamReader as_stream_reader(TraditionalReader &reader) {
    return [&reader](std::span<char> out) { return reader.read(out); };
}

}  // namespace icvconv
