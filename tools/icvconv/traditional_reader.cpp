// The stream reader of icvconv --to-traditional: cuts the text into lines,
// converts the Simplified ones, and hands out the result.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/icvconv/traditional.h"

namespace icvconv {

namespace {

// Code points below this bound keep their "sign" verdict in a table.
constexpr char32_t cached_code_points = 0x40000;

// The length of the valid UTF-8 character at s[i] (NUL excluded), or 0.
std::size_t valid_char_length(std::string_view s, std::size_t i, char32_t *code_point)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b == 0)
        return 0;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *code_point = cp;
    return len;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a line longer than the limit is cut: after the last sentence end
// or space within it, else at the last character boundary. No phrase holds
// either, so no phrase is cut by the first two.
std::size_t forced_cut(std::string_view head)
{
    static constexpr std::string_view marks[] = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F",
                                                 "\xEF\xBC\x9B", "\xEF\xBC\x8C", "\xE3\x80\x81"};
    std::size_t cut = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '.' || c == '!' || c == '?' || c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r') {
            cut = i + 1;
            continue;
        }
        for (std::string_view mark : marks) {
            if (head.substr(i, mark.size()) == mark)
                cut = i + mark.size();
        }
    }
    if (cut == 0) {
        // Before the last character that starts within the head.
        std::size_t last = head.size() - 1;
        while (last > 0 && is_continuation(head[last]))
            --last;
        cut = last > 0 ? last : head.size();
    }
    return cut;
}

}  // namespace

std::string utf8_of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TraditionalReader::TraditionalReader(icv::StreamReader source, TraditionalConverter &converter,
                                     TraditionalConverter &signs, std::function<bool(char32_t)> target_lacks,
                                     std::size_t max_piece, std::size_t block_size)
    : source_(std::move(source)),
      converter_(converter),
      signs_(signs),
      target_lacks_(std::move(target_lacks)),
      max_piece_(std::max<std::size_t>(max_piece, 16)),
      block_size_(std::max<std::size_t>(block_size, 1))
{
}

std::ptrdiff_t TraditionalReader::read(std::span<char> out)
{
    if (out_pos_ == out_.size() && !refill()) {
        if (failed_) {
            errno = source_errno_ != 0 ? source_errno_ : EIO;
            return -1;
        }
        return 0;
    }
    const std::size_t n = std::min(out.size(), out_.size() - out_pos_);
    std::memcpy(out.data(), out_.data() + out_pos_, n);
    out_pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

// The length of the unit at the start of pending_ + from, or 0 when more
// input is needed to know it. Only the first max_piece_ bytes decide.
std::size_t TraditionalReader::next_unit(std::size_t from) const
{
    const std::string_view rest = std::string_view(pending_).substr(from);
    if (rest.empty())
        return 0;
    const std::size_t newline = rest.substr(0, max_piece_).find('\n');
    if (newline != std::string_view::npos)
        return newline + 1;
    if (rest.size() >= max_piece_)
        return forced_cut(rest.substr(0, max_piece_));
    return eof_ ? rest.size() : 0;
}

bool TraditionalReader::fill_pending()
{
    const std::size_t old = pending_.size();
    pending_.resize(old + block_size_);
    const std::ptrdiff_t n = source_(std::span<char>(pending_.data() + old, block_size_));
    if (n < 0) {
        source_errno_ = errno;
        pending_.resize(old);
        failed_ = true;
        return false;
    }
    pending_.resize(old + static_cast<std::size_t>(n));
    if (n == 0)
        eof_ = true;
    return true;
}

// Converts the units of pending_ that are whole into out_; reads more
// input until there is something to hand out, the end, or a failure.
bool TraditionalReader::refill()
{
    out_.clear();
    out_pos_ = 0;
    while (out_.empty() && !failed_) {
        std::size_t from = 0;
        std::size_t batch = std::string::npos;  // start of a run of Simplified units
        auto convert_batch = [&](std::size_t end) {
            std::string converted;
            if (!convert_run(std::string_view(pending_).substr(batch, end - batch), &converted))
                return false;
            out_ += converted;
            batch = std::string::npos;
            return true;
        };
        bool ok = true;
        for (std::size_t len; ok && (len = next_unit(from)) > 0; from += len) {
            const std::string_view unit = std::string_view(pending_).substr(from, len);
            if (is_simplified(unit)) {
                if (batch == std::string::npos)
                    batch = from;
                continue;
            }
            if (batch != std::string::npos)
                ok = convert_batch(from);
            if (ok)
                out_.append(unit);
        }
        if (ok && batch != std::string::npos)
            ok = convert_batch(from);
        if (!ok) {
            failed_ = true;
            break;
        }
        pending_.erase(0, from);
        if (!out_.empty())
            break;
        if (eof_ && pending_.empty())
            return false;
        if (!fill_pending())
            break;
    }
    return !out_.empty();
}

bool TraditionalReader::is_simplified(std::string_view unit)
{
    for (std::size_t i = 0; i < unit.size();) {
        char32_t c = 0;
        const std::size_t len = valid_char_length(unit, i, &c);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        if (c >= 0x3400 && is_sign(c))
            return true;
    }
    return false;
}

// A character that marks Simplified text: the target lacks it, and the
// sign converter changes it when it stands alone.
bool TraditionalReader::is_sign(char32_t c)
{
    if (c < cached_code_points) {
        if (sign_cache_.empty())
            sign_cache_.assign(cached_code_points, -1);
        if (sign_cache_[c] >= 0)
            return sign_cache_[c] == 1;
    }
    bool sign = false;
    if (target_lacks_(c)) {
        const std::string alone = utf8_of(c);
        std::string converted;
        std::string ignored;
        sign = signs_.convert(alone, &converted, &ignored) && converted != alone;
    }
    if (c < cached_code_points)
        sign_cache_[c] = sign ? 1 : 0;
    return sign;
}

// Converts the valid stretches of `run`; invalid bytes and NULs pass as
// they are. Nothing is appended to *out unless all of it converts.
bool TraditionalReader::convert_run(std::string_view run, std::string *out)
{
    std::string result;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end > start && !converter_.convert(run.substr(start, end - start), &result, &error_))
            return false;
        return true;
    };
    for (std::size_t i = 0; i < run.size();) {
        char32_t c = 0;
        const std::size_t len = valid_char_length(run, i, &c);
        if (len > 0) {
            i += len;
            continue;
        }
        if (!flush(i))
            return false;
        result += run[i];
        start = ++i;
    }
    if (!flush(run.size()))
        return false;
    *out += result;
    return true;
}

}  // namespace icvconv
