// How much of a text still comes out as "?" in Big5 after transliteration:
// the module with its transliteration library, and its peers on the same
// text (ICU's Hans-Hant transform before its Big5 converter, the C
// library's //TRANSLIT). The rate is the number of "?" a converter adds
// (question marks out less question marks in) over the characters of the
// text that have no Big5 code.
//
//   icv_translit_rate [--max-rate=PERCENT] [--top=N] [--repeat=N] SAMPLE
//
// Each row also gives its speed, in MB (10^6 bytes) of UTF-8 input per
// second, best of --repeat runs (default 1). With --max-rate the exit
// status is 1 when the module's rate is above it.
#include <iconv.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "encodings/big5.h"
#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"

#ifdef ICVCONV_HAVE_OPENCC
#include "tools/icvconv/traditional.h"
#endif

namespace {

// Opening reports failure as the pointer value -1, as iconv_open does, so a test against null
// would miss it.
void *const OPEN_FAILED = reinterpret_cast<void *>(-1);

// With length 0, code_point holds the raw byte and callers step forward by one byte.
struct utf8_char {
    char32_t code_point;
    size_t length;  // 0: not valid UTF-8 here
};

// Enough decoding to walk a valid sample; anything else is one byte.
utf8_char decode(std::string_view s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xE4 >> 4 is 14, so three bytes. A
    // continuation byte such as 0x80 matches no row and gives 0.
    const size_t len = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    // A sequence cut off by the end of the text counts as invalid too, which keeps the loop below
    // within the view.
    if (len == 0 || i + len > s.size())
        return {b, 0};
    // The mask keeps the payload bits of the lead byte. For E4 B8 AD it is 0x7F >> 3 = 0x0F,
    // leaving 4; the next two bytes make that 0x138 and then 0x4E2D.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, len};
}

// ASCII is answered without the table. For the rest, a return of 4, the size of the one unsigned
// stored, means a code was found.
bool has_big5_code(char32_t cp) {
    if (cp < 0x80)
        return true;
    unsigned ucs4 = cp;
    unsigned inc = 0;
    return ucs4_to_big5_inc(&inc, &ucs4, sizeof ucs4) == 4;
}

// Counting bytes is enough for the input and the output alike: 0x3F is never part of a multibyte
// UTF-8 character, and Big5 trail bytes start at 0x40.
size_t question_marks(std::string_view s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '?'));
}

// The module, linked with a core that loads the transliteration library
// from its build path.
std::optional<std::string> module_convert(std::string_view in) {
    void *cd = _icv_open_attr(NON_ID_TRANSLIT, nullptr);
    if (cd == OPEN_FAILED)
        return std::nullopt;
    // Leaves room for replacements longer than the character they stand for. The buffer is not
    // grown and the call not retried, so running out of room ends as a failed conversion.
    std::string out(in.size() * 4 + 64, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = out.data();
    size_t dst_left = out.size();
    const size_t r = _icv_iconv(cd, &src, &src_left, &dst, &dst_left);
    // A call with null input asks for whatever the converter still holds back. It continues at
    // dst, right behind the converted text, and is left out after an error so that the error is
    // kept.
    const size_t flushed =
        r == static_cast<size_t>(-1) ? r : _icv_iconv(cd, nullptr, nullptr, &dst, &dst_left);
    _icv_close(cd);
    // Input left over is a failure as well: a shortened output would hold fewer "?" and make the
    // rate look better than it is.
    if (flushed == static_cast<size_t>(-1) || src_left != 0)
        return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
}

bool module_loads_library() {
    void *cd = _icv_open_attr(NON_ID_TRANSLIT, nullptr);
    if (cd == OPEN_FAILED)
        return false;
    // The handle is the engine's own state object, so the loader can be asked directly. main stops
    // on false, since the rates would otherwise describe a module working without its library.
    const bool loaded =
        generic_load_transliterator(static_cast<generic_iconv_state *>(cd)) != nullptr;
    _icv_close(cd);
    return loaded;
}

// ICU: the Hans-Hant transform line by line, then ICU's Big5 converter
// with "?" as its substitute.
std::optional<std::string> icu_convert(std::string_view in, std::string *name) {
    // ICU functions do nothing when err already holds a failure, so one check after the whole
    // setup covers every step.
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> hans_hant(
        icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, err));
    UConverter *big5 = ucnv_open("Big5", &err);
    if (U_SUCCESS(err)) {
        ucnv_setSubstChars(big5, "?", 1, &err);
        *name = ucnv_getName(big5, &err);
    }
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "icv_translit_rate: ICU: %s\n", u_errorName(err));
        // big5 may be null here, which ucnv_close accepts.
        ucnv_close(big5);
        return std::nullopt;
    }
    std::string out;
    std::vector<char> buffer;
    size_t start = 0;
    while (start < in.size()) {
        size_t end = in.find('\n', start);
        // The line keeps its newline, so the pieces join up to the whole text: "ab\ncd" is taken
        // as bytes 0 to 3 and then 3 to 5. A last line without a newline runs to the end.
        end = end == std::string_view::npos ? in.size() : end + 1;
        icu::UnicodeString line = icu::UnicodeString::fromUTF8(
            icu::StringPiece(in.data() + start, static_cast<int32_t>(end - start)));
        hans_hant->transliterate(line);
        // Sized after the transform, which can change the line's length.
        buffer.resize(static_cast<size_t>(line.length()) * 4 + 16);
        err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(big5, buffer.data(), static_cast<int32_t>(buffer.size()),
                                          line.getBuffer(), line.length(), &err);
        // Leaves the loop before err is reset, so the check after ucnv_close still sees the
        // failure.
        if (U_FAILURE(err))
            break;
        out.append(buffer.data(), static_cast<size_t>(n));
        start = end;
    }
    ucnv_close(big5);
    if (U_FAILURE(err))
        return std::nullopt;
    return out;
}

// The C library: iconv to BIG5//TRANSLIT; a character it still cannot
// write stops the call, and the caller writes "?" for it and goes on.
std::optional<std::string> libc_convert(std::string_view in) {
    iconv_t cd = iconv_open("BIG5//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    std::vector<char> buffer(64 * 1024);
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    bool ok = true;
    // iconv moves src and src_left itself, and each round drains the buffer into out, so the
    // buffer's size does not limit the length of the text.
    while (src_left > 0) {
        char *dst = buffer.data();
        size_t dst_left = buffer.size();
        const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        // errno is read at once, because the append below may allocate and change it.
        const int error = r == static_cast<size_t>(-1) ? errno : 0;
        out.append(buffer.data(), buffer.size() - dst_left);
        // E2BIG only means the buffer was full; it has been drained, so the next round goes on
        // from src. With no error the input is used up and the loop condition ends it.
        if (error == E2BIG || error == 0)
            continue;
        // Other errors, such as EINVAL for a sequence cut off at the end of the text, fail the
        // whole conversion.
        if (error != EILSEQ) {
            ok = false;
            break;
        }
        // After EILSEQ src points at the character that stopped the call. Stepping over all of it
        // gives one "?" for a three-byte character, not three, and stepping at least one byte
        // keeps the loop moving.
        const utf8_char c = decode(std::string_view(src, src_left), 0);
        const size_t skip = c.length == 0 ? 1 : c.length;
        out += '?';
        src += skip;
        src_left -= skip;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

struct sample_facts {
    size_t characters = 0;
    size_t lacking = 0;  // characters without a Big5 code
    std::map<char32_t, size_t> lacking_by_char;
};

// An invalid byte counts as one character but never as lacking, so the denominator of the rate
// holds only decoded characters.
sample_facts examine(std::string_view text) {
    sample_facts f;
    for (size_t i = 0; i < text.size();) {
        const utf8_char c = decode(text, i);
        i += c.length == 0 ? 1 : c.length;
        ++f.characters;
        if (c.length != 0 && !has_big5_code(c.code_point)) {
            ++f.lacking;
            ++f.lacking_by_char[c.code_point];
        }
    }
    return f;
}

// The inverse of decode. U+4E2D takes the three-byte branch: 0x4E2D >> 12 is 4, giving E4, the
// middle six bits 0x38 give B8 and the last six 0x2D give AD.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

using converter_fn = std::function<std::optional<std::string>(std::string_view)>;

// Runs `convert` `repeat` times on the text: the "?" it added over the
// characters without a Big5 code, and the best speed.
double report(const std::string &what, const converter_fn &convert, std::string_view text,
              size_t in_marks, size_t lacking, int repeat) {
    std::optional<std::string> out;
    double best = 0;
    for (int i = 0; i < repeat; ++i) {
        // The time covers all that convert does. For the module, ICU and the C library this
        // includes opening and closing the converter on each run; to_traditional_then_module opens
        // its converters before the clock starts.
        const auto start = std::chrono::steady_clock::now();
        out = convert(text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!out)
            break;
        // Zero stands for no run measured yet. The shortest run is kept, as the one least
        // disturbed by other load.
        if (best == 0 || took.count() < best)
            best = took.count();
    }
    if (!out) {
        std::printf("%-56s %10s\n", what.c_str(), "(failed)");
        return -1;
    }
    const size_t marks = question_marks(*out);
    // The counts are unsigned, so an output with fewer "?" than the input is held at 0 instead of
    // wrapping. With 120 marks in, 150 out and 600 characters lacking, 30 were added and the rate
    // is 5%.
    const size_t added = marks >= in_marks ? marks - in_marks : 0;
    const double percent = lacking == 0 ? 0.0 : 100.0 * double(added) / double(lacking);
    std::printf("%-56s %10zu %9.3f%% %8.1f\n", what.c_str(), added, percent,
                best > 0 ? double(text.size()) / best / 1e6 : 0.0);
    return percent;
}

#ifdef ICVCONV_HAVE_OPENCC
// icvconv --to-traditional's reader over the whole text, then the module.
converter_fn to_traditional_then_module(const char *forms) {
    std::string error;
    std::shared_ptr<icvconv::TraditionalConverter> converter =
        icvconv::open_traditional_converter(forms, &error);
    std::shared_ptr<icvconv::TraditionalConverter> signs =
        icvconv::open_traditional_converter("plain", &error);
    std::shared_ptr<icvconv::TraditionalConverter> simplified =
        icvconv::open_simplified_converter(&error);
    if (!converter || !signs || !simplified) {
        std::fprintf(stderr, "icv_translit_rate: %s\n", error.c_str());
        // A function that fails on every call, so that report prints "(failed)" for this row and
        // the other rows still run.
        return [](std::string_view) { return std::optional<std::string>(); };
    }
    // The captures keep the converters alive as long as the returned function. They are shared
    // pointers because std::function needs a callable that can be copied.
    return [converter, signs, simplified](std::string_view text) -> std::optional<std::string> {
        // Local to the call, so every repeat reads the text from its beginning.
        size_t pos = 0;
        icvconv::TraditionalReader reader(
            [text, &pos](std::span<char> out) -> std::ptrdiff_t {
                // At the end of the text this is 0, and returning 0 tells the reader that there is
                // no more input.
                const size_t n = std::min(out.size(), text.size() - pos);
                std::memcpy(out.data(), text.data() + pos, n);
                pos += n;
                return static_cast<std::ptrdiff_t>(n);
            },
            *converter, *signs, simplified.get(), [](char32_t c) { return !has_big5_code(c); });
        std::string traditional;
        std::vector<char> block(64 * 1024);
        // Zero ends the text and a negative count is an error, which drops what was read so far.
        for (std::ptrdiff_t n; (n = reader.read(block)) != 0;) {
            if (n < 0)
                return std::nullopt;
            traditional.append(block.data(), static_cast<size_t>(n));
        }
        return module_convert(traditional);
    };
}
#endif

}  // namespace

int main(int argc, char **argv) {
    std::optional<double> max_rate;
    size_t top = 15;
    int repeat = 1;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 11) == "--max-rate=") {
            max_rate = std::strtod(argv[i] + 11, nullptr);
        } else if (arg.substr(0, 9) == "--repeat=") {
            // At least one run: atoi gives 0 for text that is no number, and report would show a
            // row without runs as failed.
            repeat = std::max(1, std::atoi(argv[i] + 9));
        } else if (arg.substr(0, 6) == "--top=") {
            top = std::strtoul(argv[i] + 6, nullptr, 10);
        } else if (path == nullptr && !arg.empty() && arg[0] != '-') {
            path = argv[i];
        } else {
            // Reached by unknown options and by a second path. Status 2 stands for a run that
            // could not be made, 1 for a rate above the limit.
            std::fprintf(
                stderr,
                "usage: icv_translit_rate [--max-rate=PERCENT] [--top=N] [--repeat=N] SAMPLE\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(
            stderr,
            "usage: icv_translit_rate [--max-rate=PERCENT] [--top=N] [--repeat=N] SAMPLE\n");
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << file.rdbuf();
    // The test is on file, not on buffer: a failed open marks file, while an empty sample marks
    // only buffer and is let through.
    if (!file) {
        std::fprintf(stderr, "icv_translit_rate: cannot read %s\n", path);
        return 2;
    }
    const std::string text = buffer.str();
    if (!module_loads_library()) {
        std::fprintf(stderr,
                     "icv_translit_rate: the module did not load the transliteration library\n");
        return 2;
    }
    // The C library transliterates by the locale's rules: the environment's
    // (LC_ALL=zh_TW.UTF-8, say), or C.UTF-8 when it names none.
    const char *locale = std::setlocale(LC_ALL, "");
    // Has to come before the first iconv_open of libc_convert. If this call fails as well, locale
    // is null and the row below is labelled "C".
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        locale = std::setlocale(LC_ALL, "C.UTF-8");

    // Taken once from the original text, so that every row is measured against the same
    // denominator, including those that rewrite the text before the module sees it.
    const sample_facts facts = examine(text);
    const size_t in_marks = question_marks(text);
    std::printf("%s: %zu bytes, %zu characters, %zu without a Big5 code (%zu distinct)\n\n", path,
                text.size(), facts.characters, facts.lacking, facts.lacking_by_char.size());
    std::printf("%-56s %10s %10s %8s\n", "converter", "\"?\" added", "rate", "MB/s");

    // Only this result is kept, for the --max-rate test; the other rows are printed for
    // comparison.
    const double ours = report("module, --unmapped=translit", module_convert, text, in_marks,
                               facts.lacking, repeat);
#ifdef ICVCONV_HAVE_OPENCC
    for (const char *forms : {"tw", "hk", "plain"})
        report(std::string("icvconv --to-traditional=") + forms + " --unmapped=translit",
               to_traditional_then_module(forms), text, in_marks, facts.lacking, repeat);
#endif
    // Replaced through the lambda's reference once ICU's converter is open, and printed after the
    // table.
    std::string icu_name = "Big5";
    report(
        "ICU Hans-Hant, then its Big5 converter",
        [&icu_name](std::string_view t) { return icu_convert(t, &icu_name); }, text, in_marks,
        facts.lacking, repeat);
    const std::string libc_what =
        std::string("C library BIG5//TRANSLIT (") + (locale ? locale : "C") + ")";
    report(libc_what, libc_convert, text, in_marks, facts.lacking, repeat);
    std::printf("(ICU's Big5 converter is %s)\n", icu_name.c_str());

    // What the module still writes as "?", most frequent first.
    std::vector<std::pair<size_t, char32_t>> remaining;
    for (const auto &[cp, count] : facts.lacking_by_char) {
        const std::string one = utf8(cp);
        // Each character is converted alone, without its neighbours. The count listed with it is
        // how often it occurs in the sample, not how often the module wrote "?" for it there.
        const std::optional<std::string> out = module_convert(one);
        if (out && *out == "?")
            remaining.emplace_back(count, cp);
    }
    // Equal counts are ordered by code point, so the list is the same from run to run.
    std::sort(remaining.begin(), remaining.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (!remaining.empty() && top > 0) {
        std::printf("\nstill \"?\" after transliteration (%zu distinct):", remaining.size());
        for (size_t i = 0; i < remaining.size() && i < top; ++i)
            std::printf(" U+%04X %s x%zu;", unsigned(remaining[i].second),
                        utf8(remaining[i].second).c_str(), remaining[i].first);
        std::printf("\n");
    }
    // A rate equal to the limit passes. The test comes after the list, so the remaining characters
    // are printed even when it fails.
    if (max_rate && ours > *max_rate) {
        std::fprintf(stderr, "icv_translit_rate: the module's rate %.3f%% is above %.3f%%\n", ours,
                     *max_rate);
        return 1;
    }
    return 0;
}
