/*
 * icvconv --to-traditional: the window reader with scripted converters
 * (windows, cuts, pass-through, failure), the same with OpenCC's
 * dictionaries on the one-to-many characters and on the Traditional
 * corpora, and the command itself.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "encodings/big5.h"
#include "host/conversion.h"
#include "host/module_search.h"
#include "host/stream_driver.h"
#include "support/test_support.h"
#include "tools/icvconv/traditional.h"

namespace {

using icvconv::TraditionalConverter;
using icvconv::TraditionalReader;

// A converter that replaces whole words from a table, longest first, and
// records every piece it is given; it fails on a piece holding "FAIL".
class ScriptedConverter final : public TraditionalConverter {
  public:
    std::map<std::string, std::string> words = {
        {"头发", "頭髮"}, {"发", "發"}, {"后", "後"}, {"皇后", "皇后"}, {"们", "們"}};
    std::vector<std::string> pieces;

    bool convert(std::string_view piece, std::string *out, std::string *error) override {
        pieces.emplace_back(piece);
        if (piece.find("FAIL") != std::string_view::npos) {
            *error = "scripted failure";
            return false;
        }
        for (std::size_t i = 0; i < piece.size();) {
            bool replaced = false;
            for (auto it = words.rbegin(); it != words.rend() && !replaced; ++it) {
                if (piece.substr(i, it->first.size()) == it->first) {
                    *out += it->second;
                    i += it->first.size();
                    replaced = true;
                }
            }
            if (!replaced)
                *out += piece[i++];
        }
        return true;
    }
};

// The other way: it tells the characters that only Traditional text uses.
class ScriptedSimplified final : public TraditionalConverter {
  public:
    bool convert(std::string_view piece, std::string *out, std::string *) override {
        static const std::map<std::string, std::string, std::less<>> chars = {
            {"們", "们"}, {"後", "后"}, {"發", "发"}, {"髮", "发"}};
        const auto it = chars.find(piece);
        *out += it != chars.end() ? it->second : std::string(piece);
        return true;
    }
};

// The target lacks 发 and 们 (as Big5 does), and holds 后.
bool lacks(char32_t c) {
    return c == U'发' || c == U'们';
}

// Serves `text` in pieces of the given sizes, cycling.
icv::StreamReader pieces_of(const std::string &text, std::vector<std::size_t> sizes) {
    auto pos = std::make_shared<std::size_t>(0);
    auto turn = std::make_shared<std::size_t>(0);
    return [text, sizes, pos, turn](std::span<char> out) -> std::ptrdiff_t {
        std::size_t n = std::min({sizes[(*turn)++ % sizes.size()], out.size(), text.size() - *pos});
        std::copy_n(text.data() + *pos, n, out.data());
        *pos += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

struct read_outcome {
    std::string text;
    int error = 0;  // errno of a failed read
};

read_outcome read_all(TraditionalReader &reader, std::size_t room) {
    read_outcome r;
    std::vector<char> buffer(room);
    for (;;) {
        std::ptrdiff_t n = reader.read(buffer);
        if (n < 0) {
            r.error = errno;
            return r;
        }
        if (n == 0)
            return r;
        r.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

struct window_case {
    const char *name;
    std::string in;
    std::string out;
    std::size_t window_bytes = 4096;
};

TEST(ToTraditionalReader, decides_by_the_window_not_the_line) {
    const window_case cases[] = {
        // A Simplified paragraph is converted whole: 以后 too, which alone
        // holds nothing the target lacks. 皇后 stays by the dictionary.
        {"simplified_paragraph", "头发和皇后\n以后\n们以后\n遊戲\n",
         "頭髮和皇后\n以後\n們以後\n遊戲\n"},
        // A Traditional paragraph (們, 後) stays, 以后 in it too.
        {"traditional_paragraph", "他們以後\n以后\n", "他們以後\n以后\n"},
        // Paragraphs that reach a quarter of the window are decided each on
        // its own; shorter ones together.
        {"paragraphs_apart", "们以后\n\n們以後\n以后\n", "們以後\n\n們以後\n以后\n", 40},
        {"short_paragraphs_together", "们\n\n以后\n\n們後\n\n們\n", "們\n\n以后\n\n們後\n\n們\n",
         400},
        // In a Traditional window a line with a majority of its own is
        // decided by it; in a tie only what the target lacks is converted.
        {"majority_of_the_line", "們後\n发以后\n們和们 以后\n", "們後\n發以後\n們和們 以后\n"},
        // No evidence either way: converted, as asked.
        {"no_evidence", "以后\n", "以後\n"},
        // The window ends at the lines that reach its size: with a small
        // one, the Simplified lines after a Traditional one are their own.
        {"small_window", "們們們們\n以后\n发\n以后\n", "們們們們\n以后\n發\n以後\n", 16},
        {"large_window", "們們們們\n以后\n发\n以后\n", "們們們們\n以后\n發\n以后\n"},
    };
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConverter converter;
        ScriptedSimplified simplified;
        TraditionalReader reader(pieces_of(c.in, {1 << 20}), converter, converter, &simplified,
                                 lacks, 256 * 1024, 64 * 1024, c.window_bytes);
        EXPECT_EQ(read_all(reader, 4096).text, c.out);
    }
    // Without the converter the other way, only Simplified evidence counts.
    ScriptedConverter converter;
    TraditionalReader reader(pieces_of("他們以後\n以后\n", {1 << 20}), converter, converter,
                             nullptr, lacks);
    EXPECT_EQ(read_all(reader, 4096).text, "他們以後\n以後\n");
}

TEST(ToTraditionalReader, output_does_not_depend_on_how_the_input_is_cut) {
    std::string in;
    for (int i = 0; i < 200; ++i)
        in += i % 5 == 0   ? "头发发后们\n"
              : i % 5 == 1 ? "以后皇后\n"
              : i % 5 == 2 ? "們後們後們後\n以后\n"
              : i % 5 == 3 ? "\n"
                           : "ascii 们 line\n";
    in += "头发without a final newline 后";
    ScriptedConverter reference_converter;
    ScriptedSimplified simplified;
    TraditionalReader reference(pieces_of(in, {1 << 20}), reference_converter, reference_converter,
                                &simplified, lacks, 256 * 1024, 64 * 1024, 40);
    const std::string expected = read_all(reference, 1 << 20).text;
    ASSERT_NE(expected.find("頭髮發後們"), std::string::npos);
    ASSERT_NE(expected.find("們後們後們後\n以后\n"), std::string::npos);  // a Traditional window
    ASSERT_NE(expected.find("以後皇后"), std::string::npos);              // a Simplified one

    const std::vector<std::vector<std::size_t>> cuts = {{1}, {2, 5}, {3, 7, 11}, {4096}};
    for (const auto &sizes : cuts) {
        for (std::size_t room : {std::size_t{1}, std::size_t{5}, std::size_t{8192}}) {
            SCOPED_TRACE(testing::Message() << "first piece " << sizes[0] << ", room " << room);
            ScriptedConverter converter;
            TraditionalReader reader(pieces_of(in, sizes), converter, converter, &simplified, lacks,
                                     256 * 1024, 16, 40);
            EXPECT_EQ(read_all(reader, room).text, expected);
        }
    }
}

TEST(ToTraditionalReader, long_lines_are_cut_between_sentences_or_characters) {
    // A line far longer than the limit: pieces end after a sentence end or
    // a space when there is one, and never inside a character.
    std::string sentences;
    for (int i = 0; i < 100; ++i)
        sentences += "头发发后。";
    std::string unbroken;
    for (int i = 0; i < 100; ++i)
        unbroken += "发";
    for (const std::string &in : {sentences, unbroken}) {
        ScriptedConverter converter;
        // Windows of one line each, so that each piece is one cut.
        TraditionalReader reader(pieces_of(in, {7}), converter, converter, nullptr, lacks, 64, 16,
                                 1);
        const std::string out = read_all(reader, 100).text;
        ScriptedConverter whole;
        std::string expected;
        std::string ignored;
        whole.convert(in, &expected, &ignored);
        EXPECT_EQ(out, expected);
        for (const std::string &piece : converter.pieces) {
            if (piece.size() <= 3)
                continue;  // the sign test of single characters
            EXPECT_LE(piece.size(), 64u);
            if (in == sentences) {
                EXPECT_EQ(piece.substr(piece.size() - 3), "。") << piece;
            }
        }
    }
}

TEST(ToTraditionalReader, invalid_bytes_and_nul_pass_as_they_are) {
    using namespace std::string_literals;
    const std::string in = "头发\xFF后\0发\xE5\x8F\n"s;
    const std::string expected = "頭髮\xFF後\0發\xE5\x8F\n"s;
    ScriptedConverter converter;
    TraditionalReader reader(pieces_of(in, {3}), converter, converter, nullptr, lacks);
    EXPECT_EQ(test_support::hex(read_all(reader, 64).text), test_support::hex(expected));
    for (const std::string &piece : converter.pieces) {
        EXPECT_EQ(piece.find('\0'), std::string::npos);
        EXPECT_EQ(piece.find('\xFF'), std::string::npos);
    }
}

TEST(ToTraditionalReader, text_without_ideographs_skips_the_converter) {
    // Markup and ASCII text pass as they are: the dictionaries hold nothing
    // below U+3400. The stretch after the invalid byte has 发 and converts.
    const std::string in = ".TH LS 1\nplain text, \xE2\x80\x94 dash\n\xFF发\n";
    ScriptedConverter converter;
    TraditionalReader reader(pieces_of(in, {1 << 20}), converter, converter, nullptr, lacks);
    EXPECT_EQ(read_all(reader, 64).text, ".TH LS 1\nplain text, \xE2\x80\x94 dash\n\xFF發\n");
    for (const std::string &piece : converter.pieces)
        EXPECT_EQ(piece.find("text"), std::string::npos) << piece;
}

TEST(ToTraditionalReader, a_failed_conversion_yields_what_came_before_then_an_error) {
    // The windows before the failing one are passed (of 8 bytes here: the
    // first two lines); nothing of the failing window is handed out.
    const std::string in = "头发\n遊戲\n後发 FAIL\n们发\n更多\n";
    ScriptedConverter converter;
    TraditionalReader reader(pieces_of(in, {1 << 20}), converter, converter, nullptr, lacks,
                             256 * 1024, 64 * 1024, 8);
    const read_outcome r = read_all(reader, 3);
    EXPECT_EQ(r.text, "頭髮\n遊戲\n");
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(reader.error(), "scripted failure");
    std::vector<char> buffer(16);
    EXPECT_EQ(reader.read(buffer), -1) << "the failure stays";
}

TEST(ToTraditionalReader, a_failed_conversion_fails_the_stream) {
    // What icvconv sees: the stream driver stops with a read failure, which
    // the command reports with exit status 2.
    const std::string in = "头发\n遊戲\nFAIL 发\n";
    ScriptedConverter converter;
    TraditionalReader reader(pieces_of(in, {1 << 20}), converter, converter, nullptr, lacks,
                             256 * 1024, 64 * 1024, 8);
    icv::LoadResult loaded = icv::find_module({ICV_MODULE_DIR}, "UTF-8", "BIG5");
    ASSERT_TRUE(loaded) << loaded.error.message;
    icv::OpenResult opened = icv::Conversion::open(loaded.module, 0);
    ASSERT_TRUE(opened);
    std::string written;
    icv::StreamReport report =
        icv::convert_stream(*opened.conversion, icvconv::as_stream_reader(reader),
                            [&written](std::span<const char> bytes) {
                                written.append(bytes.data(), bytes.size());
                                return true;
                            });
    EXPECT_EQ(report.status, icv::StreamStatus::read_failed);
    EXPECT_EQ(report.error, EIO);
    EXPECT_EQ(test_support::hex(written),
              test_support::hex("\xC0\x59\xBE\x76\n\xB9\x43\xC0\xB8\n"));  // 頭髮 遊戲
}

// Code points of valid UTF-8 text.
std::u32string utf32(const std::string &s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

// With OpenCC's dictionaries and the module's Big5 table.
bool big5_lacks(char32_t c) {
    unsigned ucs4 = c;
    unsigned inc = 0;
    return ucs4_to_big5_inc(&inc, &ucs4, sizeof ucs4) != 4;
}

// Each form's converter, opened once: loading the dictionaries takes a while.
// "t2s" is the one the other way.
TraditionalConverter *opencc(const std::string &forms) {
    static std::map<std::string, std::unique_ptr<TraditionalConverter>> open;
    auto &converter = open[forms];
    if (!converter) {
        std::string error;
        converter = forms == "t2s" ? icvconv::open_simplified_converter(&error)
                                   : icvconv::open_traditional_converter(forms, &error);
        EXPECT_TRUE(converter) << error;
    }
    return converter.get();
}

std::string through_opencc(const std::string &in, const char *forms) {
    TraditionalConverter *converter = opencc(forms);
    TraditionalConverter *signs = opencc("plain");
    TraditionalConverter *simplified = opencc("t2s");
    if (converter == nullptr || signs == nullptr || simplified == nullptr)
        return {};
    TraditionalReader reader(pieces_of(in, {64 * 1024}), *converter, *signs, simplified,
                             big5_lacks);
    const read_outcome r = read_all(reader, 64 * 1024);
    EXPECT_EQ(r.error, 0) << reader.error();
    return r.text;
}

TEST(ToTraditionalOpencc, one_to_many_characters_in_context) {
    struct context_case {
        const char *simplified;
        const char *traditional;
    };
    const context_case cases[] = {
        {"头发", "頭髮"},
        {"发现", "發現"},
        {"钟表", "鐘錶"},
        {"姓钟", "姓鍾"},
        {"我们以后再说", "我們以後再說"},
        {"这是皇后", "這是皇后"},
        {"干燥的树干", "乾燥的樹幹"},
        // Lines of characters common to both scripts, in Simplified text.
        {"我们\n以后\n干部\n", "我們\n以後\n幹部\n"},
    };
    // Hong Kong forms differ in other characters (说 -> 説): its cases apart.
    EXPECT_EQ(through_opencc("头发和钟表\n", "hk"), "頭髮和鐘錶\n");
    for (const char *forms : {"tw", "plain"}) {
        for (const context_case &c : cases) {
            SCOPED_TRACE(testing::Message() << forms << ": " << c.simplified);
            EXPECT_EQ(through_opencc(std::string(c.simplified) + "\n", forms),
                      std::string(c.traditional) + "\n");
        }
    }
}

TEST(ToTraditionalOpencc, traditional_corpora_keep_every_character_big5_holds) {
    // Character by character: whatever Big5 can hold comes out as it went in;
    // only characters without a Big5 code may change (虚 -> 虛).
    for (const char *corpus : {"tw-cjk", "tw-man", "tw-po"}) {
        const std::string path = std::string(ICV_TESTDATA_DIR "/bench/") + corpus + ".txt.gz";
        const std::string command = "gzip -dc '" + path + "'";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;)
            text.append(block, n);
        ASSERT_EQ(pclose(pipe), 0) << command;
        ASSERT_GT(text.size(), 100000u);
        for (const char *forms : {"tw", "hk", "plain"}) {
            SCOPED_TRACE(testing::Message() << corpus << " " << forms);
            const std::u32string before = utf32(text);
            const std::u32string after = utf32(through_opencc(text, forms));
            ASSERT_EQ(before.size(), after.size());
            std::size_t changed = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (before[i] == after[i])
                    continue;
                ++changed;
                EXPECT_TRUE(big5_lacks(before[i]))
                    << "U+" << std::hex << unsigned(before[i]) << " at " << std::dec << i;
            }
            EXPECT_LE(changed, 10u);
        }
    }
}

// The command: the option, its refusals, and its output against the same
// text written in Traditional characters.
struct command_outcome {
    int status;
    std::string out;
    std::string err;
};

command_outcome icvconv(const std::string &args, const std::string &input) {
    test_support::temporary_directory tmp("to_traditional_test");
    const std::string &dir = tmp.path();
    {
        FILE *f = std::fopen((dir + "/in").c_str(), "wb");
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    const std::string command = std::string("'") + ICVCONV_PATH + "' " + args + " < '" + dir +
                                "/in' > '" + dir + "/out' 2> '" + dir + "/err'";
    const int status = std::system(command.c_str());
    command_outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                      test_support::read_file(dir + "/out"), test_support::read_file(dir + "/err")};
    return r;
}

TEST(ToTraditionalCommand, writes_what_the_traditional_text_gives) {
    const std::string simplified = "头发\n发现了钟表\n姓钟\n我们以后再说\n他们的皇后\n以后\n干部\n";
    const std::string traditional =
        "頭髮\n發現了鐘錶\n姓鍾\n我們以後再說\n他們的皇后\n以後\n幹部\n";
    const command_outcome expected = icvconv("", traditional);
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const char *option :
         {"--to-traditional", "--to-traditional=tw", "--to-trad", "--to-traditional=plain"}) {
        SCOPED_TRACE(option);
        const command_outcome r = icvconv(option, simplified);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test_support::hex(r.out), test_support::hex(expected.out));
        EXPECT_EQ(r.err, "");
    }
    // Without it the Simplified characters become "?".
    EXPECT_NE(icvconv("-s", simplified).out, expected.out);
    // Pieces of one byte give the same.
    EXPECT_EQ(icvconv("--to-traditional --block-size=1", simplified).out, expected.out);
}

TEST(ToTraditionalCommand, refuses_what_it_cannot_do) {
    struct refusal {
        const char *args;
        const char *message;
    };
    const refusal refusals[] = {
        {"--to-traditional=cn",
         "icvconv: invalid argument 'cn' for '--to-traditional' (valid: tw, hk, plain)\n"},
        {"--to-traditional --string",
         "icvconv: --to-traditional converts streams; it does not go with --string\n"},
        {"--to-traditional -f BIG5 -t UTF-8",
         "icvconv: --to-traditional needs UTF-8 input (-f UTF-8)\n"},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.args);
        const command_outcome o = icvconv(r.args, "头发\n");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), r.message);
    }
    // "--to" still abbreviates --to-code.
    EXPECT_EQ(icvconv("--to=BIG5", "a\n").status, 0);
}

}  // namespace
