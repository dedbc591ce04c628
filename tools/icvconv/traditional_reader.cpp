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
std::size_t valid_char_length(std::string_view s, std::size_t i, char32_t *code_point) {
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

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a line longer than the limit is cut: after the last sentence end
// or space within it, else at the last character boundary. No phrase holds
// either, so no phrase is cut by the first two.
std::size_t forced_cut(std::string_view head) {
    static constexpr std::string_view marks[] = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F",
                                                 "\xEF\xBC\x9B", "\xEF\xBC\x8C", "\xE3\x80\x81"};
    std::size_t cut = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '.' || c == '!' || c == '?' || c == ';' || c == ',' || c == ' ' || c == '\t' ||
            c == '\r') {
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

std::string utf8_of(char32_t cp) {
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
                                     TraditionalConverter &signs, TraditionalConverter *simplified,
                                     std::function<bool(char32_t)> target_lacks,
                                     std::size_t max_piece, std::size_t block_size,
                                     std::size_t window_bytes)
    : source_(std::move(source)),
      converter_(converter),
      signs_(signs),
      simplified_(simplified),
      target_lacks_(std::move(target_lacks)),
      max_piece_(std::max<std::size_t>(max_piece, 16)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      window_bytes_(std::max<std::size_t>(window_bytes, 1)) {}

std::ptrdiff_t TraditionalReader::read(std::span<char> out) {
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
std::size_t TraditionalReader::next_unit(std::size_t from) const {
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

// The length of the window at pending_ + from: its units up to the one that
// reaches window_bytes_, or up to the end of the input; an empty line ends
// it sooner once it holds a quarter of that, so that short paragraphs (the
// entries of a message catalog) are decided together. 0 when more input is
// needed to know it.
std::size_t TraditionalReader::next_window(std::size_t from) const {
    std::size_t size = 0;
    for (std::size_t len; (len = next_unit(from + size)) > 0;) {
        const std::string_view unit = std::string_view(pending_).substr(from + size, len);
        size += len;
        const bool blank =
            unit.back() == '\n' && unit.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if ((blank && size >= window_bytes_ / 4) || size >= window_bytes_)
            return size;
    }
    // No unit: the end of the input ends the window, else more is needed.
    return eof_ && from + size == pending_.size() ? size : 0;
}

bool TraditionalReader::fill_pending() {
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

// Converts the windows of pending_ that are whole into out_; reads more
// input until there is something to hand out, the end, or a failure.
bool TraditionalReader::refill() {
    out_.clear();
    out_pos_ = 0;
    while (out_.empty() && !failed_) {
        std::size_t from = 0;
        for (std::size_t len; !failed_ && (len = next_window(from)) > 0; from += len) {
            if (!convert_window(from, len))
                failed_ = true;
        }
        pending_.erase(0, from);
        if (!out_.empty() || failed_)
            break;
        if (eof_ && pending_.empty())
            return false;
        if (!fill_pending())
            break;
    }
    return !out_.empty();
}

// Converts the window at pending_ + from into out_: each line by its own
// evidence where it has a majority, else by the window's; runs of lines
// found Simplified are converted together. Nothing of a window that fails
// reaches out_.
bool TraditionalReader::convert_window(std::size_t from, std::size_t size) {
    const std::string_view window = std::string_view(pending_).substr(from, size);
    const int window_verdict = evidence(window);
    const bool window_traditional = window_verdict > 0;
    std::string result;
    std::size_t run = std::string::npos;  // start of a run of Simplified lines, within window
    auto convert_pending_run = [&](std::size_t end) {
        if (run == std::string::npos)
            return true;
        const bool ok = convert_run(window.substr(run, end - run), &result);
        run = std::string::npos;
        return ok;
    };
    for (std::size_t at = 0, len; at < size; at += len) {
        len = next_unit(from + at);
        const std::string_view line = window.substr(at, len);
        const int verdict = evidence(line);
        const bool traditional = verdict != 0 ? verdict > 0 : window_traditional;
        if (!traditional) {
            if (run == std::string::npos)
                run = at;
            continue;
        }
        if (!convert_pending_run(at) || !convert_signs(line, &result))
            return false;
    }
    if (!convert_pending_run(size))
        return false;
    out_ += result;
    return true;
}

// The evidence of a stretch of text: positive when it holds more
// characters that only Traditional text uses than characters that only
// Simplified text uses, negative for the other way, 0 for neither.
int TraditionalReader::evidence(std::string_view text) {
    std::size_t simplified = 0;
    std::size_t traditional = 0;
    const std::string_view window = text;
    for (std::size_t i = 0; i < window.size();) {
        char32_t c = 0;
        const std::size_t len = valid_char_length(window, i, &c);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        if (c < 0x3400)
            continue;
        if (is_sign(c))
            ++simplified;
        else if (is_traditional_sign(c))
            ++traditional;
    }
    return traditional > simplified ? 1 : simplified > traditional ? -1 : 0;
}

// Whether the converter changes the character when it stands alone.
bool TraditionalReader::changes_alone(TraditionalConverter &converter, char32_t c) {
    const std::string alone = utf8_of(c);
    std::string converted;
    std::string ignored;
    return converter.convert(alone, &converted, &ignored) && converted != alone;
}

namespace {

constexpr signed char simplified_sign = 1;
constexpr signed char traditional_sign = 2;

}  // namespace

// A character that marks Simplified text: the target lacks it, and the
// sign converter changes it when it stands alone.
bool TraditionalReader::is_sign(char32_t c) {
    if (c < cached_code_points) {
        if (sign_cache_.empty())
            sign_cache_.assign(cached_code_points, -1);
        if (sign_cache_[c] < 0) {
            const bool sign = target_lacks_(c) && changes_alone(signs_, c);
            const bool traditional = !sign && simplified_ != nullptr &&
                                     changes_alone(*simplified_, c) && !changes_alone(signs_, c);
            sign_cache_[c] = static_cast<signed char>((sign ? simplified_sign : 0) |
                                                      (traditional ? traditional_sign : 0));
        }
        return (sign_cache_[c] & simplified_sign) != 0;
    }
    return target_lacks_(c) && changes_alone(signs_, c);
}

// A character that marks Traditional text: the Simplified converter
// changes it on its own, and the sign converter leaves it (們, 後).
bool TraditionalReader::is_traditional_sign(char32_t c) {
    if (simplified_ == nullptr)
        return false;
    if (c < cached_code_points) {
        is_sign(c);  // fills the cache
        return (sign_cache_[c] & traditional_sign) != 0;
    }
    return changes_alone(*simplified_, c) && !changes_alone(signs_, c);
}

// Converts the valid stretches of `run`; invalid bytes and NULs pass as
// they are, and so do stretches without a character from U+3400 on, which
// the dictionaries never change (markup, ASCII text). Nothing is appended
// to *out unless all of it converts.
bool TraditionalReader::convert_run(std::string_view run, std::string *out) {
    std::string result;
    std::size_t start = 0;
    bool ideographs = false;  // in the stretch from start
    auto flush = [&](std::size_t end) {
        const std::string_view stretch = run.substr(start, end - start);
        if (!ideographs) {
            result += stretch;
            return true;
        }
        ideographs = false;
        return converter_.convert(stretch, &result, &error_);
    };
    for (std::size_t i = 0; i < run.size();) {
        char32_t c = 0;
        const std::size_t len = valid_char_length(run, i, &c);
        if (len > 0) {
            ideographs = ideographs || c >= 0x3400;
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

// A Traditional window: every byte as it is, but for the characters that
// only Simplified text uses, each converted on its own. Nothing is
// appended to *out unless all of them convert.
bool TraditionalReader::convert_signs(std::string_view window, std::string *out) {
    std::string result;
    for (std::size_t i = 0; i < window.size();) {
        char32_t c = 0;
        const std::size_t len = valid_char_length(window, i, &c);
        if (len == 0) {
            result += window[i++];
            continue;
        }
        const std::string_view ch = window.substr(i, len);
        i += len;
        if (c >= 0x3400 && is_sign(c)) {
            if (!converter_.convert(ch, &result, &error_))
                return false;
        } else {
            result += ch;
        }
    }
    *out += result;
    return true;
}

}  // namespace icvconv
