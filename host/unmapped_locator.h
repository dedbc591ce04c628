// Finds which characters of a converted piece had no identical equivalent,
// and how long an illegal sequence is, by asking the module itself on a
// private conversion of its own. The stream's conversion only says how many
// bytes of a call were non-identical; this turns that into characters and
// offsets, at a cost paid only for pieces that had some.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/conversion.h"

namespace icv {

struct UnmappedFinding {
    std::size_t chars = 0;  // characters without an identical equivalent
    std::size_t bytes = 0;  // their source bytes
    std::optional<std::size_t> first;  // offset of the first in the piece
    std::size_t first_length = 0;      // and its length in bytes
};

class UnmappedLocator {
public:
    // `utf8_source`: character boundaries are found from the bytes;
    // otherwise the module is asked where each character ends.
    UnmappedLocator(std::shared_ptr<const Module> module, bool utf8_source);

    // Looks through `piece`, which must start at a character boundary.
    // `known`: its count of non-identical bytes, if the caller has it. With
    // `first_only` it stops at the first character found.
    UnmappedFinding find(std::string_view piece, std::optional<std::size_t> known, bool first_only);

    // The number of non-identical characters in `piece` (UTF-8 only), known
    // to hold `bytes` non-identical bytes: one conversion of the piece that
    // writes those bytes as NI--XX escapes, whose lead bytes are counted.
    // Empty when that cannot be told apart from the text (other sources, the
    // text itself holds "NI--", escapes that do not add up).
    std::optional<std::size_t> count(std::string_view piece, std::size_t bytes);

    // Length of the illegal or incomplete sequence at the start of `rest`:
    // the shortest prefix that the module rejects, or all of `rest` when
    // every prefix is only incomplete.
    std::size_t illegal_length(std::string_view rest);

private:
    struct Probe {
        bool ok = false;
        int error = 0;
        std::size_t non_identical = 0;
    };
    // One call on the private conversion, then a flush that resets it.
    Probe probe(std::string_view text);
    std::size_t char_length(std::string_view rest);
    std::size_t boundary_near(std::string_view piece, std::size_t begin, std::size_t end);
    void search(std::string_view piece, std::size_t begin, std::size_t end, std::optional<std::size_t> known,
                bool first_only, UnmappedFinding &found);
    void walk(std::string_view piece, std::size_t begin, std::size_t end, bool first_only,
              UnmappedFinding &found);
    void record(UnmappedFinding &found, std::size_t at, std::size_t length);

    std::shared_ptr<const Module> module_;
    bool utf8_source_;
    std::optional<Conversion> conversion_;  // opened on first use
    std::optional<Conversion> escaping_;    // the same with NON_ID_TO_HEX, for count()
    bool escaping_failed_ = false;
    bool open_failed_ = false;
    std::vector<char> scratch_;
};

}  // namespace icv
