/*
 * Converts one input with each converter in turn and compares the bytes with the output of
 * converters[0]. A module path that differs turns the result false, while a differing peer is
 * examined further: the input is cut into pieces, each distinct piece is converted alone by both
 * sides, and the mismatches are counted with a few examples. Both comparisons go through run(),
 * which turns a failure into empty output and a false flag. The same converter objects are called
 * again and again, so one convert() call must not affect the next.
 */
#include "output_check.h"

#include <map>

namespace {

constexpr size_t EXAMPLES_SHOWN = 6;

// The buffer allows two output bytes for each input byte plus 64, so a 3-byte piece gets 70. On
// failure the string is cut to nothing, which keeps CONVERSION_FAILED from being used as a length.
std::string run(converter &conv, const std::string &in, bool *ok) {
    std::string out(2 * in.size() + 64, '\0');
    const size_t n = conv.convert(in.data(), in.size(), out.data(), out.size());
    *ok = n != CONVERSION_FAILED;
    out.resize(*ok ? n : 0);
    return out;
}

// The pieces the module reads: a lead byte and as many continuation
// bytes as it announces and finds; anything else is one stray byte.
size_t piece_length(const std::string &s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t want = b < 0xC0   ? 1
                        : b < 0xE0 ? 2
                        : b < 0xF0 ? 3
                        : b < 0xF8 ? 4
                        : b < 0xFC ? 5
                        : b < 0xFE ? 6
                                   : 1;
    // The length starts at 1, so the caller's scan always moves forward. For E4 B8 41 the lead
    // announces 3 bytes but only B8 continues it: the piece is 2 bytes long and 41 starts the next
    // one.
    size_t len = 1;
    while (len < want && i + len < s.size() &&
           (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80)
        ++len;
    return len;
}

std::string describe_piece(const std::string &piece) {
    char buf[32];
    const unsigned char b = static_cast<unsigned char>(piece[0]);
    // A lone byte from 0x80 up has no code point to show, so it is named by its value.
    if (piece.size() == 1 && b >= 0x80) {
        std::snprintf(buf, sizeof buf, "byte %02X", b);
        return buf;
    }
    // The shift leaves the payload bits of the lead byte of a complete piece. For E4 B8 AD the
    // mask is 0x7F >> 3 = 0x0F, which gives 4, then 0x138, then U+4E2D.
    unsigned cp = piece.size() == 1 ? b : b & (0x7Fu >> piece.size());
    for (size_t i = 1; i < piece.size(); ++i)
        cp = (cp << 6) | (piece[i] & 0x3Fu);
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

// The two words keep a rejected piece apart from one that was accepted but produced no output.
std::string hex(const std::string &bytes, bool ok) {
    if (!ok)
        return "(fails)";
    if (bytes.empty())
        return "(nothing)";
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

struct differences {
    size_t characters = 0;  // occurrences in the input
    size_t distinct = 0;
    size_t output_bytes = 0;  // of the reference's output
    std::vector<std::string> examples;
};

// Converts every distinct piece of the input alone through both
// converters and compares.
differences by_character(const std::string &input, converter &reference, converter &peer) {
    // Counting first means each distinct piece is converted just once by each side, however often
    // it occurs.
    std::map<std::string, size_t> occurrences;
    for (size_t i = 0; i < input.size();) {
        const size_t len = piece_length(input, i);
        ++occurrences[input.substr(i, len)];
        i += len;
    }
    differences d;
    for (const auto &[piece, count] : occurrences) {
        bool ok_ref, ok_peer;
        const std::string ours = run(reference, piece, &ok_ref);
        const std::string theirs = run(peer, piece, &ok_peer);
        // Two failures count as agreement, since run() returns an empty string for both.
        if (ok_ref == ok_peer && ours == theirs)
            continue;
        d.characters += count;
        ++d.distinct;
        // Weighted by frequency: a piece seen 5 times with 2 reference bytes adds 10.
        d.output_bytes += count * ours.size();
        if (d.examples.size() < EXAMPLES_SHOWN)
            d.examples.push_back(describe_piece(piece) + " " + hex(ours, ok_ref) + "/" +
                                 hex(theirs, ok_peer) + " x" + std::to_string(count));
    }
    return d;
}

}  // namespace

// The list must hold at least the reference, which is read before any look at the size.
bool check_outputs(const bench_input &input, const std::vector<checked_converter> &converters,
                   std::FILE *report) {
    bool ok_ref;
    const std::string reference = run(*converters[0].conv, input.utf8, &ok_ref);
    std::fprintf(report, "  %-6s %-28s %s, %zu bytes in, %zu out\n", input.name.c_str(),
                 converters[0].name.c_str(), ok_ref ? "converts" : "FAILS", input.utf8.size(),
                 reference.size());
    if (!ok_ref)
        return false;

    bool sound = true;
    for (size_t k = 1; k < converters.size(); ++k) {
        const checked_converter &c = converters[k];
        bool ok;
        const std::string out = run(*c.conv, input.utf8, &ok);
        std::fprintf(report, "  %-6s %-28s ", "", c.name.c_str());
        if (ok && out == reference) {
            std::fprintf(report, "identical\n");
            continue;
        }
        if (c.module_path) {
            std::fprintf(report, "DIFFERS from the module in one call (%s, %zu bytes)\n",
                         ok ? "converts" : "fails", out.size());
            // The loop goes on after a failure so that the report still covers the remaining
            // converters.
            sound = false;
            continue;
        }
        const differences d = by_character(input.utf8, *converters[0].conv, *c.conv);
        if (!ok)
            std::fprintf(report, "fails on the whole input; ");
        // The whole outputs differ although each piece alone gives the same result, so the
        // difference depends on what surrounds a piece.
        if (d.characters == 0) {
            std::fprintf(report, "differs only in context (%zu bytes out)\n", out.size());
            continue;
        }
        std::fprintf(report, "%zu characters (%zu distinct) map differently, %zu module bytes\n",
                     d.characters, d.distinct, d.output_bytes);
        std::string line;
        for (const std::string &e : d.examples)
            line += "  " + e;
        std::fprintf(report, "  %-6s %-28s  module/peer:%s\n", "", "", line.c_str());
    }
    return sound;
}
