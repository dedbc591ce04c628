/*
 * Decides whether a run of bytes is ASCII, UTF-8 or a member of the Big5 family, and words the
 * reason for the answer. Detector::open loads four conversions; detect runs the bytes through them
 * with scan, which records where each reading fails, and two tables of statistics settle what
 * validity leaves open. The checks go from narrow to wide and return as soon as one decides: NUL
 * byte, ASCII, UTF-8, plain Big5, then the two extensions. The conversions are shared by all calls
 * on one Detector, although detect is const, so scan flushes each one when it is done.
 */
#include "tools/icvconv/detect.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include "host/conversion.h"
#include "host/module_search.h"
#include "host/utf8_length.h"
#include "tools/icvconv/generated/big5_or_gbk.h"
#include "tools/icvconv/generated/char_cost.h"

namespace icvconv {

const char *code_set_label(CodeSet code_set) {
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // enumerator that is not handled here.
    switch (code_set) {
        case CodeSet::ascii:
            return "ASCII";
        case CodeSet::utf8:
            return "UTF-8";
        case CodeSet::big5:
            return "BIG5";
        case CodeSet::cp950:
            return "CP950";
        case CodeSet::big5hkscs:
            return "BIG5-HKSCS";
        case CodeSet::unknown:
            break;
    }
    return "not Big5 or UTF-8";
}

const char *code_set_module_name(CodeSet code_set) {
    switch (code_set) {
        case CodeSet::ascii:  // read as UTF-8, of which it is a part
        case CodeSet::utf8:
            return "UTF-8";
        case CodeSet::big5:
            return "BIG5";
        case CodeSet::cp950:
            return "CP950";
        case CodeSet::big5hkscs:
            return "BIG5-HKSCS";
        case CodeSet::unknown:
            break;
    }
    return nullptr;
}

std::optional<std::size_t> binary_byte(std::string_view head) {
    std::size_t nul = head.find('\0');
    if (nul == std::string_view::npos)
        return std::nullopt;
    return nul;
}

// Walks the bytes without decoding them: a pair inside the table adds its entry and is stepped
// over whole, anything else moves on by one byte. A lead in the last position has no partner and
// counts for nothing. A higher sum speaks for Big5, a lower one for GBK.
int big5_or_gbk_score(std::string_view bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    int score = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (b[i] >= big5_or_gbk_first_lead && i + 1 < bytes.size() &&
            b[i + 1] >= big5_or_gbk_first_trail &&
            b[i + 1] < big5_or_gbk_first_trail + big5_or_gbk_trails) {
            score += big5_or_gbk[b[i] - big5_or_gbk_first_lead][b[i + 1] - big5_or_gbk_first_trail];
            i += 2;
        } else {
            i += 1;
        }
    }
    return score;
}

double mean_char_cost(std::string_view text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    std::uint64_t sum = 0, count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = icv::utf8_char_length(b + i, text.size() - i);
        if (b[i] >= 0x80) {
            // The mask keeps the payload bits of the lead byte. For E4 B8 AD, n is 3 and 0x7F >> 3
            // is 0x0F, which leaves 4; adding six bits at a time gives 0x138 and then 0x4E2D.
            char32_t code = n == 1 ? b[i] : b[i] & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                code = (code << 6) | (b[i + k] & 0x3F);
            const CharCost *end = char_costs + char_cost_count;
            // The binary search needs char_costs sorted by ascending code. A character that is not
            // in the table costs unseen_char_cost.
            const CharCost *found = std::lower_bound(
                char_costs, end, code, [](const CharCost &c, char32_t v) { return c.code < v; });
            sum += found != end && found->code == code ? found->cost : unseen_char_cost;
            ++count;
        }
        i += n;
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

namespace {

// How much rarer, in bits, the characters of a UTF-8 reading must be than
// those of the Big5 reading of the same bytes for Big5 to win.
constexpr double utf8_doubt_margin = 3.0;
// Bounds the memory a long file in another code set can take. Failures past this number are still
// counted, but their offsets are not kept, so loops over the offsets see the first 64 at most.
constexpr std::size_t max_failures_kept = 64;
constexpr std::size_t offsets_named = 3;

bool big5_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

// Where a code set finds the bytes invalid, and what it reads elsewhere.
struct Scan {
    // The first failure is stored whatever the count becomes, so front() may be read whenever
    // valid() is false.
    std::vector<std::size_t> failures;  // offsets of the first max_failures_kept
    std::size_t failure_count = 0;
    std::string text;  // UTF-8: the reading of everything but the failures, when kept
    bool valid() const { return failure_count == 0; }
};

// Reads `bytes` through `conversion` to its end, going on past each invalid
// character (one byte, or a whole two-byte code of the Big5 family), or
// up to the `enough`th of them.
Scan scan(icv::Conversion &conversion, std::string_view bytes, bool whole, bool big5_family,
          bool keep_text, std::size_t enough = static_cast<std::size_t>(-1)) {
    Scan result;
    std::array<char, 16 * 1024> out;
    auto failed_at = [&](std::size_t at) {
        if (result.failures.size() < max_failures_kept)
            result.failures.push_back(at);
        ++result.failure_count;
    };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Each round starts at pos with an empty output buffer, so what was produced must be
        // appended before the next call overwrites it.
        icv::Step step = conversion.convert(bytes.substr(pos), out);
        if (keep_text)
            result.text.append(out.data(), step.produced);
        pos += step.consumed;
        // E2BIG means that the output buffer is full, not that the input is bad; the next round
        // goes on from the new pos.
        if (step.ok() || step.error == E2BIG)
            continue;
        if (step.error == EINVAL && !whole)
            break;  // a character cut by the end of the head
        // pos has already moved past what was consumed, so it is the offset of the first byte of
        // the bad character. A character cut short at the end of a whole file is counted here too.
        failed_at(pos);
        if (step.error != EILSEQ || result.failure_count >= enough)
            break;
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
        // A refused code is stepped over whole only if its second byte can be a trail. A3 E1 skips
        // two bytes; A3 0A skips one, so that the newline is read by itself.
        pos += big5_family && b[pos] >= 0x81 && pos + 1 < bytes.size() && big5_trail(b[pos + 1])
                   ? 2
                   : 1;
    }
    // The flush also comes after an early break, since later scans use the same conversion. Output
    // it still hands over belongs to the end of the reading.
    icv::Step end = conversion.flush(out);
    if (keep_text && end.ok())
        result.text.append(out.data(), end.produced);
    return result;
}

// Lists the first three offsets and counts the rest from `count`, which may be larger than the
// list. Offsets 120, 4410, 5000 and 6000 with a count of 100 give "bytes 120, 4410, 5000 and 97
// more".
std::string offsets(const std::vector<std::size_t> &at, std::size_t count) {
    std::string text = at.size() == 1 && count == 1 ? "byte " : "bytes ";
    for (std::size_t i = 0; i < at.size() && i < offsets_named; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(at[i]);
    if (count > offsets_named)
        text += " and " + std::to_string(count - offsets_named) + " more";
    return text;
}

// Call this only for a scan that is not valid: with no failures there is no front element to read.
std::string first_failure(const Scan &s) {
    return "byte " + std::to_string(s.failures.front());
}

std::string cost_text(double cost) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", cost);
    return text;
}

bool is_private_use(std::string_view utf8) {
    // U+E000..U+F8FF: EE 80 80 .. EF A3 BF.
    const auto *b = reinterpret_cast<const unsigned char *>(utf8.data());
    // Expects one well-formed character. Lead EE covers U+E000 to U+EFFF, and EF with a second
    // byte up to A3 goes on to U+F8FF; EF A4 80, which is U+F900, is refused. The size is tested
    // first, so that short or empty output is not indexed.
    return utf8.size() == 3 && (b[0] == 0xEE || (b[0] == 0xEF && b[1] <= 0xA3));
}

}  // namespace

struct Detector::Modules {
    icv::Conversion utf8;  // UTF-8 to BIG5: its reader tells valid UTF-8
    icv::Conversion big5;
    icv::Conversion cp950;
    icv::Conversion big5hkscs;
};

Detector::Detector(std::unique_ptr<Modules> modules) : modules_(std::move(modules)) {}
// Defined here because destroying the unique_ptr needs the complete Modules type, which the header
// only declares.
Detector::~Detector() = default;

std::unique_ptr<Detector> Detector::open(const std::vector<std::string> &dirs, std::string &error) {
    // Returns the opened conversion, or nullopt with `error` set. The first one that fails ends
    // open(), so the message names that pair.
    auto conversion = [&](const char *from, const char *to) -> std::optional<icv::Conversion> {
        icv::LoadResult loaded = icv::find_module(dirs, from, to);
        if (!loaded) {
            error = "detection needs the module " + std::string(from) + " to " + to + ": " +
                    loaded.error.message;
            return std::nullopt;
        }
        icv::OpenResult opened = icv::Conversion::open(loaded.module, 0);
        if (!opened) {
            error = "cannot open conversion from " + std::string(from) + " to " + to;
            return std::nullopt;
        }
        return std::move(opened.conversion);
    };
    auto utf8 = conversion("UTF-8", "BIG5");
    if (!utf8)
        return nullptr;
    auto big5 = conversion("BIG5", "UTF-8");
    if (!big5)
        return nullptr;
    auto cp950 = conversion("CP950", "UTF-8");
    if (!cp950)
        return nullptr;
    auto big5hkscs = conversion("BIG5-HKSCS", "UTF-8");
    if (!big5hkscs)
        return nullptr;
    // The constructor is private, so make_unique cannot call it. The four initializers must keep
    // the order of the members of Modules: they share one type, and a swap would still compile.
    return std::unique_ptr<Detector>(new Detector(std::make_unique<Modules>(
        Modules{std::move(*utf8), std::move(*big5), std::move(*cp950), std::move(*big5hkscs)})));
}

Detection Detector::detect(std::string_view bytes, bool whole) const {
    // This must come before the ASCII check, which a NUL byte would pass.
    if (std::optional<std::size_t> at = binary_byte(bytes))
        return {CodeSet::unknown, "looks binary: a NUL byte at byte " + std::to_string(*at), true};
    // all_of is true for an empty range, so empty input is reported as ASCII with the reason
    // "empty".
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {CodeSet::ascii, bytes.empty() ? "empty" : "only ASCII bytes"};

    Modules &m = *modules_;
    // One failure is enough, as only the first offset is quoted. The Big5 scan below goes on
    // through all failures when this one fails, because they are needed to tell CP950 from
    // Big5-HKSCS.
    Scan utf8 = scan(m.utf8, bytes, whole, false, false, 1);
    // Valid UTF-8 needs to know only whether it is valid Big5 too.
    Scan big5 =
        scan(m.big5, bytes, whole, true, true, utf8.valid() ? 1 : static_cast<std::size_t>(-1));
    // GBK text is often valid Big5: its codes tell.
    const int gbk_score = big5_or_gbk_score(bytes);
    const bool reads_as_chinese = gbk_score > big5_or_gbk_limit;
    const std::string rare =
        "its codes are those of GBK text (score " + std::to_string(gbk_score) + ")";

    if (utf8.valid()) {
        if (!big5.valid())
            return {CodeSet::utf8, "valid UTF-8; invalid as Big5 at " + first_failure(big5)};
        // Short Big5 text can be valid UTF-8 too: Big5 wins only when none
        // of the characters read as UTF-8 is ever seen in the text the
        // statistics come from and the Big5 reading is much commoner.
        const double utf8_cost = mean_char_cost(bytes);
        const double big5_cost = mean_char_cost(big5.text);
        // All three conditions must hold for Big5 to win. With a mean of 10.0 bits as Big5, the
        // UTF-8 mean must be above 13.0; at exactly 13.0 the answer stays UTF-8.
        if (reads_as_chinese && utf8_cost >= unseen_char_cost &&
            big5_cost + utf8_doubt_margin < utf8_cost)
            return {CodeSet::big5,
                    "valid as UTF-8 and as Big5; its characters are common as Big5 (mean rarity " +
                        cost_text(big5_cost) + " bits) and rare as UTF-8 (" + cost_text(utf8_cost) +
                        " bits)"};
        return {CodeSet::utf8,
                "valid UTF-8; also valid Big5, but its characters are common as UTF-8"};
    }
    const std::string not_utf8 = "invalid as UTF-8 at " + first_failure(utf8);
    if (big5.valid()) {
        if (!reads_as_chinese)
            return {CodeSet::unknown, not_utf8 + "; valid Big5, but " + rare};
        // Bytes that plain Big5 reads in full get this narrower name, and the two extensions are
        // not tried.
        return {CodeSet::big5, not_utf8 + "; valid Big5"};
    }

    Scan hkscs = scan(m.big5hkscs, bytes, whole, true, false);
    Scan cp950 = scan(m.cp950, bytes, whole, true, false);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    // Why CP950: the euro signs among the codes `beyond` names, then the rest.
    auto cp950_reason = [&](const Scan &beyond, const char *others_are, const char *others_note) {
        std::vector<std::size_t> euro, other;
        for (std::size_t at : beyond.failures) {
            bool is_euro = at + 1 < bytes.size() && b[at] == 0xA3 && b[at + 1] == 0xE1;
            (is_euro ? euro : other).push_back(at);
        }
        const std::size_t other_count = beyond.failure_count - euro.size();
        std::string why;
        if (!euro.empty())
            why = std::string(euro.size() == 1 ? "the euro sign" : "euro signs") + " at " +
                  offsets(euro, euro.size());
        if (other_count > 0)
            why += (why.empty() ? "" : "; ") + std::string(others_are) +
                   offsets(other, other_count) + others_note;
        return why;
    };
    if (hkscs.valid()) {
        // Codes beyond Big5 that CP950 leaves to its users are HKSCS
        // characters; those that CP950 reads alike say nothing.
        bool hkscs_only = !cp950.valid();
        // Reads each code that Big5 refused through CP950 by itself and stops at the first that
        // proves HKSCS. A private-use result such as EE 80 80 is proof; the euro sign, E2 82 AC,
        // is not. The flush after each code keeps one probe from affecting the next.
        for (std::size_t at : big5.failures) {
            if (hkscs_only || at + 2 > bytes.size())
                break;
            std::array<char, 16> out;
            icv::Step step = m.cp950.convert(bytes.substr(at, 2), out);
            m.cp950.flush(out);
            hkscs_only = step.ok() && is_private_use(std::string_view(out.data(), step.produced));
        }
        if (!reads_as_chinese)
            return {CodeSet::unknown, not_utf8 + "; valid Big5-HKSCS, but " + rare};
        if (hkscs_only)
            return {CodeSet::big5hkscs,
                    "HKSCS codes at " + offsets(big5.failures, big5.failure_count)};
        // Big5-HKSCS reads the euro sign A3E1 too, one way: it is CP950's.
        return {CodeSet::cp950, cp950_reason(big5, "codes beyond Big5 at ",
                                             ", read alike in CP950 and Big5-HKSCS")};
    }
    if (cp950.valid()) {
        if (!reads_as_chinese)
            return {CodeSet::unknown, not_utf8 + "; valid CP950, but " + rare};
        // Big5-HKSCS has failed by now, so its failures are the codes that speak for CP950.
        return {CodeSet::cp950, cp950_reason(hkscs, "CP950-only codes at ", "")};
    }
    // All the scans have failed at this point, so each has a first failure to quote.
    return {CodeSet::unknown, not_utf8 + ", as Big5 at " + first_failure(big5) + ", as CP950 at " +
                                  first_failure(cp950) + ", as Big5-HKSCS at " +
                                  first_failure(hkscs)};
}

}  // namespace icvconv
