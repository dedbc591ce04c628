// Finds which characters of a converted piece had no identical equivalent,
// and how long an illegal sequence is, by asking the module itself on
// private conversions of its own. The stream's conversion only says how
// many bytes of a call were non-identical; this turns that into characters
// and offsets, at a cost paid only for pieces that had some.
//
// A piece is looked at after the input that came just before it (its
// context), so that what the stream's conversion held at the piece's start
// (a composition begun, part of an escape) is held here too, and the
// counts agree with the stream's whatever the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/conversion.h"

namespace icv {

struct UnmappedFinding {
    std::size_t chars = 0;             // characters without an identical equivalent
    std::size_t bytes = 0;             // their source bytes
    std::optional<std::size_t> first;  // offset of the first in the piece
    std::size_t first_length = 0;      // and its length in bytes
};

class UnmappedLocator {
  public:
    // `utf8_source`: character boundaries are found from the bytes;
    // otherwise the module is asked where each character ends. `flags`:
    // the stream's flag word, so that illegal input and escapes are read
    // as the stream reads them.
    UnmappedLocator(std::shared_ptr<const Module> module, bool utf8_source, int flags = 0);

    // Looks through `piece`, which must start at a character boundary, after
    // `context`. `known`: its count of non-identical bytes, if the caller has
    // it. With `first_only` it stops at the first character found.
    UnmappedFinding find(std::string_view context, std::string_view piece,
                         std::optional<std::size_t> known, bool first_only);

    // The non-identical bytes of `piece` after `context`; empty when the
    // module does not convert them whole.
    std::optional<std::size_t> non_identical(std::string_view context, std::string_view piece);

    // The number of non-identical characters in `piece` (UTF-8 only), known
    // to hold `bytes` non-identical bytes: one conversion of the piece that
    // writes those bytes as NI--XX escapes, whose lead bytes are counted.
    // Empty when that cannot be told apart from the text (other sources, the
    // text itself holds "NI--", escapes that do not add up).
    std::optional<std::size_t> count(std::string_view context, std::string_view piece,
                                     std::size_t bytes);

    // Length of the illegal or incomplete sequence at the start of `rest`:
    // the shortest prefix that the module rejects, or all of `rest` when
    // every prefix is only incomplete.
    std::size_t illegal_length(std::string_view rest);

  private:
    struct Probe {
        bool ok = false;
        int error = 0;
        std::size_t non_identical = 0;
        std::size_t consumed = 0;
    };
    struct Lazy {
        int flags = 0;
        std::optional<Conversion> conversion;
        bool failed = false;
    };
    Conversion *opened(Lazy &lazy);
    std::string_view without_cut_end(std::string_view text) const;
    // One call on a private conversion, then a flush that resets it.
    Probe probe(Lazy &lazy, std::string_view text);
    // The escaped output of `text`, or empty.
    std::optional<std::string_view> escaped(std::string_view text);
    std::size_t char_length(std::string_view rest);
    std::size_t boundary_near(std::string_view text, std::size_t begin, std::size_t end);
    // Non-identical bytes of joined_[0, end), less those of the context.
    std::optional<std::size_t> prefix_count(std::size_t end);
    void bisect(std::size_t begin, std::size_t end, std::size_t before, std::size_t through,
                bool first_only, UnmappedFinding &found);
    void walk(std::string_view piece, std::size_t begin, std::size_t end, bool first_only,
              UnmappedFinding &found);
    void record(UnmappedFinding &found, std::size_t at, std::size_t length, std::size_t bytes);

    std::shared_ptr<const Module> module_;
    bool utf8_source_;
    Lazy strict_;  // no flags: illegal input stops the call
    Lazy like_;    // the stream's flags
    Lazy
        escaping_;  // the stream's flags with NON_ID_TO_HEX as the only treatment of such characters
    std::vector<char> scratch_;
    // The context and the piece being looked through, and the context's own count.
    std::string joined_;
    std::size_t context_size_ = 0;
    std::size_t context_count_ = 0;
};

}  // namespace icv
