#include "host/unmapped_locator.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "generic_iconv/generic_iconv.h"

#include "host/utf8_length.h"

namespace icv {

namespace {

// Below this many bytes a range is walked character by character rather
// than halved: fewer calls where unmapped characters are dense.
constexpr std::size_t walk_below = 24;
// No character of any encoding the modules speak is longer.
constexpr std::size_t longest_char = 8;

}  // namespace

UnmappedLocator::UnmappedLocator(std::shared_ptr<const Module> module, bool utf8_source)
    : module_(std::move(module)), utf8_source_(utf8_source)
{
}

UnmappedLocator::Probe UnmappedLocator::probe(std::string_view text)
{
    if (!conversion_ && !open_failed_) {
        // No flag: illegal input stops the call, which the search relies on.
        OpenResult opened = Conversion::open(module_, 0);
        if (opened)
            conversion_ = std::move(opened.conversion);
        else
            open_failed_ = true;
    }
    if (!conversion_)
        return Probe{false, ENOMEM, 0};
    // A character yields at most 8 bytes per source byte.
    scratch_.resize(std::max(scratch_.size(), text.size() * 8 + 64));
    Step step = conversion_->convert(text, scratch_);
    while (step.error == E2BIG) {
        scratch_.resize(scratch_.size() * 2);
        conversion_->flush(scratch_);
        step = conversion_->convert(text, scratch_);
    }
    // Nothing may be carried into the next probe.
    conversion_->flush(scratch_);
    if (step.ok() && step.consumed != text.size())
        return Probe{false, EINVAL, 0};
    return Probe{step.ok(), step.error, step.non_identical};
}

std::size_t UnmappedLocator::char_length(std::string_view rest)
{
    if (utf8_source_)
        return utf8_char_length(reinterpret_cast<const unsigned char *>(rest.data()), rest.size());
    std::size_t most = std::min(rest.size(), longest_char);
    for (std::size_t n = 1; n < most; ++n) {
        if (probe(rest.substr(0, n)).error != EINVAL)
            return n;
    }
    return most;
}

std::size_t UnmappedLocator::illegal_length(std::string_view rest)
{
    std::size_t most = std::min(rest.size(), longest_char);
    for (std::size_t n = 1; n <= most; ++n) {
        if (probe(rest.substr(0, n)).error != EINVAL)
            return n;
    }
    return most;
}

// A character boundary of a UTF-8 piece near the middle of [begin, end),
// strictly inside it; `end` when there is none.
std::size_t UnmappedLocator::boundary_near(std::string_view piece, std::size_t begin, std::size_t end)
{
    std::size_t mid = begin + (end - begin) / 2;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(piece[i]) & 0xC0) == 0x80; };
    std::size_t back = mid;
    while (back > begin && continuation(back))
        --back;
    if (back > begin)
        return back;
    while (mid < end && continuation(mid))
        ++mid;
    return mid;
}

void UnmappedLocator::record(UnmappedFinding &found, std::size_t at, std::size_t length)
{
    ++found.chars;
    found.bytes += length;
    if (!found.first) {
        found.first = at;
        found.first_length = length;
    }
}

// Character by character: every piece of text is probed alone.
void UnmappedLocator::walk(std::string_view piece, std::size_t begin, std::size_t end, bool first_only,
                           UnmappedFinding &found)
{
    for (std::size_t at = begin; at < end;) {
        std::size_t length = std::min(char_length(piece.substr(at, end - at)), end - at);
        Probe one = probe(piece.substr(at, length));
        if (one.ok && one.non_identical > 0) {
            record(found, at, length);
            if (first_only)
                return;
        }
        at += length;
    }
}

// Halves UTF-8 ranges that have something to find until they are short.
// `known`: the non-identical bytes of the range, when already known; only
// the left half of a range is probed, the right half's count follows.
void UnmappedLocator::search(std::string_view piece, std::size_t begin, std::size_t end,
                             std::optional<std::size_t> known, bool first_only, UnmappedFinding &found)
{
    if (begin >= end || known == std::size_t{0})
        return;
    if (!known) {
        Probe whole = probe(piece.substr(begin, end - begin));
        if (whole.ok && whole.non_identical == 0)
            return;
        if (whole.ok)
            known = whole.non_identical;
    }
    std::size_t mid = utf8_source_ && end - begin >= walk_below ? boundary_near(piece, begin, end) : end;
    if (mid >= end) {
        walk(piece, begin, end, first_only, found);
        return;
    }
    Probe left = probe(piece.substr(begin, mid - begin));
    std::optional<std::size_t> left_known, right_known;
    if (left.ok) {
        left_known = left.non_identical;
        if (known && *known >= left.non_identical)
            right_known = *known - left.non_identical;
    }
    search(piece, begin, mid, left_known, first_only, found);
    if (first_only && found.first)
        return;
    search(piece, mid, end, right_known, first_only, found);
}

std::optional<std::size_t> UnmappedLocator::count(std::string_view piece, std::size_t bytes)
{
    constexpr std::string_view prefix = "NI--";
    if (!utf8_source_ || piece.find(prefix) != std::string_view::npos)
        return std::nullopt;
    if (!escaping_ && !escaping_failed_) {
        OpenResult opened = Conversion::open(module_, NON_ID_TO_HEX);
        if (opened)
            escaping_ = std::move(opened.conversion);
        else
            escaping_failed_ = true;
    }
    if (!escaping_)
        return std::nullopt;
    // Six bytes per escaped byte at most.
    scratch_.resize(std::max(scratch_.size(), piece.size() * 8 + 64));
    Step step = escaping_->convert(piece, scratch_);
    Step flushed = escaping_->flush(std::span<char>(scratch_).subspan(step.produced));
    if (!step.ok() || step.consumed != piece.size() || !flushed.ok())
        return std::nullopt;
    std::string_view out(scratch_.data(), step.produced + flushed.produced);
    // The escapes' digits are upper case: a continuation byte is 80 to BF.
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    std::size_t escaped = 0, chars = 0;
    for (std::size_t at = out.find(prefix); at != std::string_view::npos; at = out.find(prefix, at + 6)) {
        if (at + 6 > out.size() || !hex(out[at + 4]) || !hex(out[at + 5]))
            return std::nullopt;
        ++escaped;
        char high = out[at + 4];
        if (!(high == '8' || high == '9' || high == 'A' || high == 'B'))
            ++chars;  // a lead byte: one character
    }
    if (escaped != bytes)
        return std::nullopt;
    return chars;
}

UnmappedFinding UnmappedLocator::find(std::string_view piece, std::optional<std::size_t> known, bool first_only)
{
    UnmappedFinding found;
    search(piece, 0, piece.size(), known, first_only, found);
    return found;
}
}  // namespace icv
