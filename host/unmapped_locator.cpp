#include "host/unmapped_locator.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "generic_iconv/generic_iconv.h"

#include "host/utf8_length.h"

namespace icv {

namespace {

// No character of any encoding the modules speak is longer.
constexpr std::size_t longest_char = 8;
constexpr std::string_view escape_prefix = "NI--";
constexpr int non_id_treatments = NON_ID_SKIP | NON_ID_TO_HEX | NON_ID_TRANSLIT;

}  // namespace

// `text` without a UTF-8 sequence cut off at its end. Where the module
// converted such an end, bytes followed that made it illegal input, which
// holds nothing non-identical; alone, it would only be incomplete.
std::string_view UnmappedLocator::without_cut_end(std::string_view text) const {
    if (!utf8_source_)
        return text;
    // Each cut-off lead may follow another that its own lead made illegal.
    for (;;) {
        std::size_t whole =
            utf8_prefix(reinterpret_cast<const unsigned char *>(text.data()), text.size());
        if (whole == text.size())
            return text;
        text = text.substr(0, whole);
    }
}

UnmappedLocator::UnmappedLocator(std::shared_ptr<const Module> module, bool utf8_source, int flags)
    : module_(std::move(module)), utf8_source_(utf8_source) {
    // Transliteration changes what is written, not what is counted.
    like_.flags = flags & ~NON_ID_TRANSLIT;
    escaping_.flags = (flags & ~non_id_treatments) | NON_ID_TO_HEX;
}

Conversion *UnmappedLocator::opened(Lazy &lazy) {
    if (!lazy.conversion && !lazy.failed) {
        OpenResult result = Conversion::open(module_, lazy.flags);
        if (result)
            lazy.conversion = std::move(result.conversion);
        else
            lazy.failed = true;
    }
    return lazy.conversion ? &*lazy.conversion : nullptr;
}

UnmappedLocator::Probe UnmappedLocator::probe(Lazy &lazy, std::string_view text) {
    Conversion *conversion = opened(lazy);
    if (conversion == nullptr)
        return Probe{false, ENOMEM, 0};
    // A character yields at most 8 bytes per source byte.
    scratch_.resize(std::max(scratch_.size(), text.size() * 8 + 64));
    Step step = conversion->convert(text, scratch_);
    while (step.error == E2BIG) {
        scratch_.resize(scratch_.size() * 2);
        conversion->reset();
        step = conversion->convert(text, scratch_);
    }
    // Nothing may be carried into the next probe.
    conversion->reset();
    if (step.ok() && step.consumed != text.size())
        return Probe{false, EINVAL, 0, step.consumed};
    return Probe{step.ok(), step.error, step.non_identical, step.consumed};
}

std::optional<std::string_view> UnmappedLocator::escaped(std::string_view text) {
    Conversion *conversion = opened(escaping_);
    if (conversion == nullptr)
        return std::nullopt;
    // Six bytes per escaped byte at most.
    scratch_.resize(std::max(scratch_.size(), text.size() * 8 + 64));
    Step step = conversion->convert(text, scratch_);
    Step flushed = conversion->flush(std::span<char>(scratch_).subspan(step.produced));
    conversion->reset();
    if (!step.ok() || step.consumed != text.size() || !flushed.ok())
        return std::nullopt;
    return std::string_view(scratch_.data(), step.produced + flushed.produced);
}

std::size_t UnmappedLocator::char_length(std::string_view rest) {
    if (utf8_source_)
        return utf8_reader_unit_length(reinterpret_cast<const unsigned char *>(rest.data()),
                                       rest.size());
    std::size_t most = std::min(rest.size(), longest_char);
    for (std::size_t n = 1; n < most; ++n) {
        if (probe(strict_, rest.substr(0, n)).error != EINVAL)
            return n;
    }
    return most;
}

std::size_t UnmappedLocator::illegal_length(std::string_view rest) {
    std::size_t most = std::min(rest.size(), longest_char);
    for (std::size_t n = 1; n <= most; ++n) {
        if (probe(strict_, rest.substr(0, n)).error != EINVAL)
            return n;
    }
    return most;
}

// A character boundary of a UTF-8 text near the middle of [begin, end),
// strictly inside it; `end` when there is none.
std::size_t UnmappedLocator::boundary_near(std::string_view text, std::size_t begin,
                                           std::size_t end) {
    std::size_t mid = begin + (end - begin) / 2;
    auto continuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t back = mid;
    while (back > begin && continuation(back))
        --back;
    if (back > begin)
        return back;
    while (mid < end && continuation(mid))
        ++mid;
    return mid;
}

void UnmappedLocator::record(UnmappedFinding &found, std::size_t at, std::size_t length,
                             std::size_t bytes) {
    ++found.chars;
    found.bytes += bytes;
    if (!found.first) {
        found.first = at;
        found.first_length = length;
    }
}

std::optional<std::size_t> UnmappedLocator::prefix_count(std::size_t end) {
    std::string_view prefix =
        without_cut_end(std::string_view(joined_).substr(0, context_size_ + end));
    Probe p =
        probe(like_, std::string_view(joined_).substr(0, std::max(prefix.size(), context_size_)));
    if (!p.ok || p.non_identical < context_count_)
        return std::nullopt;
    return p.non_identical - context_count_;
}

// Halves [begin, end) of the piece, where the prefix counts rise from
// `before` to `through`, until each rise is one character. Every count is
// of a prefix, so that each character is seen after all that precedes it.
void UnmappedLocator::bisect(std::size_t begin, std::size_t end, std::size_t before,
                             std::size_t through, bool first_only, UnmappedFinding &found) {
    if (through <= before || (first_only && found.first))
        return;
    std::string_view piece = std::string_view(joined_).substr(context_size_);
    std::size_t mid = boundary_near(piece, begin, end);
    if (mid >= end) {
        record(found, begin, end - begin, through - before);
        return;
    }
    std::optional<std::size_t> at_mid = prefix_count(mid);
    if (!at_mid) {
        walk(piece, begin, end, first_only, found);
        return;
    }
    std::size_t middle = std::clamp(*at_mid, before, through);
    bisect(begin, mid, before, middle, first_only, found);
    bisect(mid, end, middle, through, first_only, found);
}

// Character by character, each probed alone: for sources whose boundaries
// only the module knows.
void UnmappedLocator::walk(std::string_view piece, std::size_t begin, std::size_t end,
                           bool first_only, UnmappedFinding &found) {
    for (std::size_t at = begin; at < end;) {
        std::size_t length = std::min(char_length(piece.substr(at, end - at)), end - at);
        Probe one = probe(like_, piece.substr(at, length));
        if (one.ok && one.non_identical > 0) {
            record(found, at, length, one.non_identical);
            if (first_only)
                return;
        }
        at += length;
    }
}

UnmappedFinding UnmappedLocator::find(std::string_view context, std::string_view piece,
                                      std::optional<std::size_t> known, bool first_only) {
    UnmappedFinding found;
    if (!utf8_source_) {
        walk(piece, 0, piece.size(), first_only, found);
        return found;
    }
    joined_.assign(context).append(piece);
    context_size_ = context.size();
    context_count_ = 0;
    if (!context.empty()) {
        Probe alone = probe(like_, without_cut_end(context));
        if (alone.ok) {
            context_count_ = alone.non_identical;
        } else {
            joined_.assign(piece);
            context_size_ = 0;
        }
    }
    std::optional<std::size_t> through = known;
    if (!through)
        through = prefix_count(piece.size());
    if (!through) {
        walk(piece, 0, piece.size(), first_only, found);
        return found;
    }
    bisect(0, piece.size(), 0, *through, first_only, found);
    return found;
}

std::optional<std::size_t> UnmappedLocator::non_identical(std::string_view context,
                                                          std::string_view piece) {
    std::string joined(context);
    joined.append(piece);
    std::string_view text = without_cut_end(joined);
    Probe all = probe(like_, text);
    // Converted by the stream, a piece that ends as if cut off had bytes
    // after it that made its end illegal input: alone, it is incomplete. A
    // newline ends it as they did, and is identical in every code set the
    // modules speak (it ends a character in the Big5 family too).
    if (!all.ok && all.error == EINVAL) {
        std::string ended(text);
        ended += '\n';
        all = probe(like_, ended);
    }
    Probe before = context.empty() ? Probe{true, 0, 0} : probe(like_, without_cut_end(context));
    if (!all.ok || !before.ok || all.non_identical < before.non_identical)
        return std::nullopt;
    return all.non_identical - before.non_identical;
}

std::optional<std::size_t> UnmappedLocator::count(std::string_view context, std::string_view piece,
                                                  std::size_t bytes) {
    std::string joined(context);
    joined.append(piece);
    if (!utf8_source_ || joined.find(escape_prefix) != std::string::npos)
        return std::nullopt;
    // The escapes' digits are upper case: a continuation byte is 80 to BF.
    struct Escapes {
        std::size_t bytes = 0, leads = 0;
    };
    auto escapes_in = [this](std::string_view text) -> std::optional<Escapes> {
        if (text.empty())
            return Escapes{};
        std::optional<std::string_view> out = escaped(text);
        if (!out)
            return std::nullopt;
        auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        Escapes e;
        for (std::size_t at = out->find(escape_prefix); at != std::string_view::npos;
             at = out->find(escape_prefix, at + 6)) {
            if (at + 6 > out->size() || !hex((*out)[at + 4]) || !hex((*out)[at + 5]))
                return std::nullopt;
            ++e.bytes;
            char high = (*out)[at + 4];
            if (!(high == '8' || high == '9' || high == 'A' || high == 'B'))
                ++e.leads;  // a lead byte: one character
        }
        return e;
    };
    std::optional<Escapes> before = escapes_in(without_cut_end(context));
    std::optional<Escapes> all = escapes_in(without_cut_end(joined));
    if (!before || !all || all->bytes < before->bytes || all->leads < before->leads ||
        all->bytes - before->bytes != bytes)
        return std::nullopt;
    return all->leads - before->leads;
}

}  // namespace icv
