// Detection of the Big5 family and UTF-8, the tables it rests on, the walk
// of -r and the progress line over many files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/icvconv/detect.h"
#include "tools/icvconv/folder_progress.h"
#include "tools/icvconv/generated/big5_or_gbk.h"
#include "tools/icvconv/generated/char_cost.h"
#include "tools/icvconv/options.h"
#include "tools/icvconv/tree_walk.h"

namespace {

using icvconv::CodeSet;
namespace fs = std::filesystem;

// Checks how a text's code set is chosen: first by which encodings it is valid in and by codes
// that only one of them has, then by how common its characters are. One Detector is opened for the
// suite and shared by the tests that use this fixture. Its detect() takes the bytes and a flag
// saying whether they are the whole input or only its head. Further tests stand alone and cover
// the cost and score tables, the directory walk, the progress line and option parsing.
class Detect : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() hands the detector to the static pointer, which TearDownTestSuite deletes. If
        // opening fails, the pointer is null and error holds the reason.
        detector_ = icvconv::Detector::open({ICV_MODULE_DIR}, error).release();
        ASSERT_NE(detector_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete detector_;
        detector_ = nullptr;
    }
    static icvconv::Detector *detector_;
};
icvconv::Detector *Detect::detector_ = nullptr;

struct DetectCase {
    const char *name;
    std::string bytes;
    CodeSet code_set;
    std::string why;
};

// Each Big5-family constant is two bytes long and zhong_utf8 is three; the byte positions expected
// below depend on these lengths.
const std::string zhong_big5 = "\xA4\xA4";          // 中
const std::string wen_big5 = "\xA4\xE5";            // 文
const std::string euro_cp950 = "\xA3\xE1";          // €, CP950 only
const std::string user_defined_cp950 = "\x81\x40";  // a user-defined code of CP950, not of HKSCS
const std::string hkscs_code = "\x88\x62";          // an HKSCS character, private use in CP950
const std::string zhong_utf8 = "\xE4\xB8\xAD";

TEST_F(Detect, ValidityDecidesWhereItCan) {
    // The length is 2 + 2 + 6 + 2 = 12 bytes, so whatever is appended starts at byte 12, or at 14
    // when "ab" stands in front.
    const std::string big5 = zhong_big5 + wen_big5 + " text " + zhong_big5;
    // Reasons are compared word for word, positions included. With one "x" between them, two HKSCS
    // codes sit at 12 and 15. Five in a row sit at 12, 14, 16, 18 and 20, of which three are named
    // and the rest counted as "2 more".
    const DetectCase cases[] = {
        {"empty", "", CodeSet::ascii, "empty"},
        {"ASCII", "plain text\n", CodeSet::ascii, "only ASCII bytes"},
        {"UTF-8", "ab\xE2\x82\xAC" + zhong_utf8, CodeSet::utf8,
         "valid UTF-8; invalid as Big5 at byte 2"},
        {"Big5", big5, CodeSet::big5, "invalid as UTF-8 at byte 0; valid Big5"},
        {"the euro sign", "ab" + big5 + euro_cp950 + "12", CodeSet::cp950,
         "the euro sign at byte 14"},
        {"euro signs", big5 + euro_cp950 + euro_cp950, CodeSet::cp950,
         "euro signs at bytes 12, 14"},
        {"a user-defined code of CP950", big5 + user_defined_cp950, CodeSet::cp950,
         "CP950-only codes at byte 12"},
        {"HKSCS codes", big5 + hkscs_code + "x" + hkscs_code, CodeSet::big5hkscs,
         "HKSCS codes at bytes 12, 15"},
        {"many HKSCS codes", big5 + hkscs_code + hkscs_code + hkscs_code + hkscs_code + hkscs_code,
         CodeSet::big5hkscs, "HKSCS codes at bytes 12, 14, 16 and 2 more"},
        {"nothing", "ab\x80\xFF", CodeSet::unknown,
         "invalid as UTF-8 at byte 2, as Big5 at byte 2, as CP950 at byte 2, as Big5-HKSCS at byte "
         "2"},
        {"binary", std::string("ab\0cd", 5), CodeSet::unknown,
         "looks binary: a NUL byte at byte 2"},
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.name);
        icvconv::Detection got = detector_->detect(c.bytes, true);
        EXPECT_EQ(icvconv::code_set_label(got.code_set),
                  std::string(icvconv::code_set_label(c.code_set)));
        EXPECT_EQ(got.why, c.why);
    }
}

TEST_F(Detect, CharacterCutByTheEndOfAHeadIsNotHeldAgainstIt) {
    const std::string big5 = zhong_big5 + wen_big5 + zhong_big5;
    // A4 opens a two-byte code. With false the text may go on, so the missing second byte is
    // excused; with true the same bytes are invalid and no code set fits.
    EXPECT_EQ(detector_->detect(big5 + "\xA4", false).code_set, CodeSet::big5);
    EXPECT_EQ(detector_->detect(big5 + "\xA4", true).code_set, CodeSet::unknown);
    const std::string utf8 = zhong_utf8 + zhong_utf8;
    EXPECT_EQ(detector_->detect(utf8 + "\xE4\xB8", false).code_set, CodeSet::utf8);
}

// GBK text that is valid Big5: its codes give it away.
TEST_F(Detect, GbkValidAsBig5IsNeither) {
    // "的是不了" in GBK: B5C4 CAC7 B2BB C1CB, every pair a Big5 code.
    const std::string gbk = "\xB5\xC4\xCA\xC7\xB2\xBB\xC1\xCB\xB5\xC4\xCA\xC7";
    icvconv::Detection got = detector_->detect(gbk, true);
    // Text recognised as GBK is reported as unknown, with the finding given only in the reason.
    EXPECT_EQ(got.code_set, CodeSet::unknown) << got.why;
    // Matched only up to the score, so the test does not depend on the exact number drawn from the
    // table.
    EXPECT_NE(got.why.find("valid Big5, but its codes are those of GBK text (score "),
              std::string::npos)
        << got.why;
}

// Short Big5 text can be valid UTF-8; UTF-8 wins unless its reading is
// much rarer than the Big5 one.
TEST_F(Detect, ValidAsBothUtf8AndBig5) {
    // Big5 "瓊瓊瓊": C3 A6 is valid UTF-8 (U+00E6) and a Big5 code.
    const std::string both = "\xC3\xA6\xC3\xA6";
    icvconv::Detection got = detector_->detect(both, true);
    EXPECT_EQ(got.code_set, CodeSet::utf8) << got.why;
    EXPECT_EQ(got.why, "valid UTF-8; also valid Big5, but its characters are common as UTF-8");
    // Big5 "讀譯讀" (C5AA C4B6 C5AA) reads as UTF-8 "ŪĶŪ", letters never seen
    // in Chinese text.
    got = detector_->detect("\xC5\xAA\xC4\xB6\xC5\xAA", true);
    EXPECT_EQ(got.code_set, CodeSet::big5) << got.why;
    // Both means come from the statistics tables, so regenerating those can change the figures in
    // this string.
    EXPECT_EQ(
        got.why,
        "valid as UTF-8 and as Big5; its characters are common as Big5 (mean rarity 10.3 bits) and "
        "rare as UTF-8 (20.0 bits)");
    // The same letters beside one seen in the statistics' text (U+00F6) stay UTF-8.
    got = detector_->detect("\xC5\xAA\xC4\xB6\xC3\xB6", true);
    // One letter that the statistics know is enough to bring the mean rarity as UTF-8 down, so the
    // text no longer counts as rare.
    EXPECT_EQ(got.code_set, CodeSet::utf8) << got.why;
}

// size serves only to group the results by class and length.
struct Sample {
    std::string cls;
    int size;
    std::string bytes;
};

// Each line holds class, size and the bytes in hex, separated by tabs. A missing file gives an
// empty list, which the caller's check of the number of samples catches.
std::vector<Sample> held_out_samples() {
    std::ifstream in(ICV_TESTDATA_DIR "/detect/samples.tsv");
    std::vector<Sample> samples;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        Sample s{line.substr(0, t1), std::stoi(line.substr(t1 + 1, t2 - t1 - 1)), {}};
        // Takes two hex digits at a time, so a field of a4e5 becomes the bytes A4 E5. The bound i
        // + 1 keeps a lone last digit from being read as a byte.
        for (std::size_t i = t2 + 1; i + 1 < line.size(); i += 2)
            s.bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        samples.push_back(std::move(s));
    }
    return samples;
}

// The samples come from other text than the statistics (message catalogs,
// an input-method dictionary). Valid UTF-8 is never mistaken, and a code
// only CP950 or only HKSCS has always decides.
TEST_F(Detect, HeldOutSamples) {
    std::vector<Sample> samples = held_out_samples();
    ASSERT_EQ(samples.size(), 500u);
    std::map<std::string, std::pair<int, int>> score;  // class and size: right, all
    for (const Sample &s : samples) {
        icvconv::Detection got = detector_->detect(s.bytes, true);
        std::string name = icvconv::code_set_label(got.code_set);
        // The detector has no answer of its own for GBK, so unknown is the right one there. For
        // other classes the label must equal the class name in the file.
        bool right = s.cls == "GBK" ? got.code_set == CodeSet::unknown : name == s.cls;
        // A key's first use creates the pair as 0 and 0, so no group has to be set up beforehand.
        auto &[r, all] = score[s.cls + " " + std::to_string(s.size)];
        r += right;
        ++all;
        // These three classes must be right every time; the others only have to meet the rate
        // checked below.
        if (s.cls == "UTF-8" || s.cls == "CP950" || s.cls == "BIG5-HKSCS") {
            EXPECT_TRUE(right) << s.cls << " " << s.size << ": " << name << " (" << got.why << ")";
        }
    }
    // Each group needs at least nine in ten right, in whole numbers to avoid rounding: 45 of 50
    // passes with 450 against 450, while 44 fails with 440.
    for (const auto &[key, rs] : score)
        EXPECT_GE(rs.first * 10, rs.second * 9) << key << ": " << rs.first << " of " << rs.second;
}

TEST(DetectTables, CharCostsAreSortedAndInRange) {
    // Guards the loop below, which would pass without checking anything if the table were empty.
    ASSERT_GT(icvconv::char_cost_count, 1000u);
    for (std::size_t i = 0; i < icvconv::char_cost_count; ++i) {
        const icvconv::CharCost &c = icvconv::char_costs[i];
        // ASCII has no entries, in line with mean_char_cost, which gives 0 for plain ASCII text.
        EXPECT_GE(c.code, 0x80u);
        EXPECT_GE(c.cost, 1u);
        // A character in the table must cost less than one that is missing from it, or having been
        // seen would count for nothing.
        EXPECT_LT(c.cost, icvconv::unseen_char_cost);
        // Strictly less, so the check rules out duplicate codes as well as wrong order.
        if (i > 0) {
            EXPECT_LT(icvconv::char_costs[i - 1].code, c.code);
        }
    }
    // The commonest characters of both languages cost little.
    EXPECT_LT(icvconv::mean_char_cost("\xE7\x9A\x84"), 8.0);  // 的
    EXPECT_EQ(icvconv::mean_char_cost("abc"), 0.0);
    EXPECT_EQ(icvconv::mean_char_cost("\xF0\x9F\x98\x80"),
              double(icvconv::unseen_char_cost));  // an emoji
}

TEST(DetectTables, Big5OrGbkFavoursEachSideItsOwnCommonCodes) {
    EXPECT_EQ(icvconv::big5_or_gbk_first_lead, 0x81u);
    // Leads start at 0x81, so 126 of them end at 0xFE.
    EXPECT_EQ(icvconv::big5_or_gbk_leads * icvconv::big5_or_gbk_trails, 126u * 191u);
    // The sign carries the verdict: above zero speaks for Big5, below zero for GBK. Text without
    // two-byte codes scores exactly 0 and favours neither.
    EXPECT_GT(icvconv::big5_or_gbk_score("\xAA\xBA"), 0);  // 的 in Big5
    EXPECT_LT(icvconv::big5_or_gbk_score("\xB5\xC4"), 0);  // 的 in GBK
    EXPECT_EQ(icvconv::big5_or_gbk_score("ascii only"), 0);
}

TEST(TreeWalk, RegularFilesInOrderWithoutFollowingLinks) {
    test_support::temporary_directory tmp("icvconv_walk");
    const std::string d = tmp.path();
    fs::create_directories(d + "/b/c");
    for (const char *name : {"/z.txt", "/b/y.txt", "/b/c/x.txt"})
        std::ofstream(d + name) << "x";
    fs::create_directories(d + "/elsewhere");
    std::ofstream(d + "/elsewhere/hidden.txt") << "x";
    // Both links lie inside the walked directory. Following the first would add hidden.txt, and
    // taking the second would list z.txt under another path; neither is in the expected list.
    fs::create_directory_symlink(d + "/elsewhere", d + "/b/dirlink");
    fs::create_symlink(d + "/z.txt", d + "/b/filelink");
    ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);

    icvconv::Walk walk = icvconv::walk_inputs({d + "/b", d + "/z.txt", d + "/missing"}, true);
    std::vector<std::pair<std::string, bool>> got;
    for (const icvconv::WalkedInput &w : walk.inputs)
        got.emplace_back(w.path, w.named);
    // The flag is true for a path given by the caller and false for one found by walking. Entries
    // of a directory come in name order, so c/x.txt precedes y.txt, while the inputs keep the
    // order given. A missing path stays in the list and is not an error of the walk.
    std::vector<std::pair<std::string, bool>> want = {{d + "/b/c/x.txt", false},
                                                      {d + "/b/y.txt", false},
                                                      {d + "/z.txt", true},
                                                      {d + "/missing", true}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(walk.errors.empty());

    // Without -r a directory stays an input of its own, which opening refuses.
    walk = icvconv::walk_inputs({d + "/b"}, false);
    ASSERT_EQ(walk.inputs.size(), 1u);
    EXPECT_EQ(walk.inputs[0].path, d + "/b");
}

TEST(FolderProgress, Line) {
    EXPECT_EQ(icvconv::FolderProgress::line(3, 120, 512, "a.txt"),
              "icvconv: 3 of 120 files, 512 B: a.txt");
    // 4608 bytes are 4.5 times 1024; the 512 above stays in plain bytes.
    EXPECT_EQ(icvconv::FolderProgress::line(0, 2, 4608, "b"), "icvconv: 0 of 2 files, 4.5 KiB: b");
    // The 40-character name is shortened to 32: three dots and 29 characters of the name.
    EXPECT_EQ(icvconv::FolderProgress::line(1, 2, 3u << 20, std::string(40, 'n')),
              "icvconv: 1 of 2 files, 3.0 MiB: ..." + std::string(29, 'n'));
}

TEST(FolderOptions, Parsed) {
    // A bare --backup yields the suffix "~" and leaves "f" as an operand, so a suffix of one's own
    // needs the "=" form. Absent is a separate state, held as nullopt. "--in" and "--pre" show
    // abbreviations that reach the in-place and preserve-time options, and "-ri" shows short
    // options joined.
    struct Case {
        std::vector<std::string> args;
        bool in_place, recursive, detect, detect_full, force, preserve_time;
        std::optional<std::string> backup;
    } cases[] = {
        {{"-i", "f"}, true, false, false, false, false, false, std::nullopt},
        {{"-ri", "d"}, true, true, false, false, false, false, std::nullopt},
        {{"--in-place", "--backup", "f"}, true, false, false, false, false, false, "~"},
        {{"--in", "--backup=.bak", "--force", "--pre", "f"},
         true,
         false,
         false,
         false,
         true,
         true,
         ".bak"},
        {{"--detect", "f"}, false, false, true, false, false, false, std::nullopt},
        {{"--detect=full", "--recursive", "d"},
         false,
         true,
         true,
         true,
         false,
         false,
         std::nullopt},
    };
    for (const Case &c : cases) {
        icvconv::ParseResult p = icvconv::parse_options(c.args);
        SCOPED_TRACE(c.args[0]);
        // Fatal, because the fields below say nothing about the options if parsing failed.
        ASSERT_EQ(p.error, "");
        const icvconv::FolderOptions &f = p.options.folders;
        EXPECT_EQ(f.in_place, c.in_place);
        EXPECT_EQ(f.recursive, c.recursive);
        EXPECT_EQ(f.detect, c.detect);
        // --detect=full must turn on both flags, while plain --detect leaves this one off.
        EXPECT_EQ(f.detect_full, c.detect_full);
        EXPECT_EQ(f.force, c.force);
        EXPECT_EQ(f.preserve_time, c.preserve_time);
        EXPECT_EQ(f.backup_suffix, c.backup);
    }
    // The older options keep their short abbreviations.
    EXPECT_EQ(icvconv::parse_options({"--pr", "f"}).options.progress,
              icvconv::ProgressMode::on_terminal);
    // These abbreviations could also begin a newer option: --i begins --in-place, --f begins
    // --force, --r begins --recursive and --b begins --backup. Each must keep resolving to the
    // older one, so adding an option with a shared first letter needs care.
    EXPECT_TRUE(icvconv::parse_options({"--i=skip", "f"}).options.illegal.has_value());
    EXPECT_EQ(icvconv::parse_options({"--f", "CP950", "f"}).options.from, "CP950");
    EXPECT_EQ(icvconv::parse_options({"--r", "both", "f"}).options.restore_illegal_hex, true);
    EXPECT_EQ(icvconv::parse_options({"--b", "7", "f"}).options.block_size, 7u);
}

}  // namespace
