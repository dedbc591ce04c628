// End-to-end tests of the icvconv command: the built program run on files
// and standard input, its output, messages and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

extern char **environ;

namespace {

const std::string sample_txt = ICV_TESTDATA_DIR "/sample/sample.txt";
const std::string sample_big5 = ICV_TESTDATA_DIR "/sample/sample.big5";

using test_support::read_file;

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class Icvconv : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/icvconv_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    std::string file(const std::string &name, const std::string &data) const
    {
        write_file(path(name), data);
        return path(name);
    }

    // Runs icvconv with `args`, `input` on standard input, in the test's directory.
    Outcome run(const std::vector<std::string> &args, const std::string &input = "") const
    {
        write_file(path(".stdin"), input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, path(".stdin").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{ICVCONV_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        Outcome outcome;
        if (posix_spawn(&pid, ICVCONV_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = read_file(path(".stdout"));
        outcome.err = read_file(path(".stderr"));
        return outcome;
    }

    std::string dir_;
};

struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string out;
    int status;
    std::string err;  // the whole of standard error
};

const std::string e_acute = "\xC3\xA9";        // U+00E9, no Big5 code
const std::string zhong = "\xE4\xB8\xAD";      // U+4E2D, Big5 A4 A4
const std::string zhong_big5 = "\xA4\xA4";

void check(const Case &c, const Outcome &got)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.err, c.err);
}

TEST_F(Icvconv, SampleFromFilesAndStandardInput)
{
    const std::string expected = read_file(sample_big5);
    ASSERT_FALSE(expected.empty());
    const std::string text = read_file(sample_txt);
    const Case cases[] = {
        {"file", {sample_txt}, "", expected, 0, ""},
        {"explicit code sets", {"-f", "UTF-8", "-t", "BIG5", sample_txt}, "", expected, 0, ""},
        {"attached and long forms", {"-fUTF-8", "--to-code=BIG5", sample_txt}, "", expected, 0, ""},
        {"standard input", {}, text, expected, 0, ""},
        {"dash is standard input", {"-"}, text, expected, 0, ""},
        {"two inputs in turn", {sample_txt, "-"}, text, expected + expected, 0, ""},
        {"block size 1", {"--block-size=1", sample_txt}, "", expected, 0, ""},
        {"block size 1, one-byte output buffer", {"--block-size=1", "--output-buffer=1", sample_txt}, "",
         expected, 0, ""},
        {"block size 3, stats", {"--block-size=3", "--stats", "-"}, text, expected, 0,
         "icvconv: (standard input): 909 bytes read, 626 bytes written; 0 characters (0 bytes) without a "
         "BIG5 equivalent replaced\n"},
        {"whole string", {"--string", sample_txt}, "", expected, 0, ""},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

TEST_F(Icvconv, OutputFile)
{
    Outcome got = run({"-o", path("out.big5"), sample_txt});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(read_file(path("out.big5")), read_file(sample_big5));

    std::string in = file("in.txt", "abc");
    got = run({"--output=" + in, in});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "icvconv: " + in + ": output file is also an input file\n");
    EXPECT_EQ(read_file(in), "abc");

    struct stat full {};
    if (stat("/dev/full", &full) == 0) {
        got = run({"-o", "/dev/full", sample_txt, sample_txt});
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.err, "icvconv: /dev/full: write error: No space left on device\n");
    }

    got = run({"-o", path("no/such/dir/out"), sample_txt});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "icvconv: " + path("no/such/dir/out") + ": No such file or directory\n");
}

TEST_F(Icvconv, BehaviourOptions)
{
    const std::string mixed = "a\x80" + e_acute + zhong + "b";
    const Case cases[] = {
        {"default: unmapped replaced, with a warning", {}, "x" + e_acute + "y", "x?y", 0,
         "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent replaced by '?'; the "
         "first is U+00E9, at byte 1 (see --unmapped; -s silences this)\n"},
        {"-s silences the warning", {"-s"}, "x" + e_acute + "y", "x?y", 0, ""},
        {"-c drops illegal and unmapped", {"-c"}, mixed, "a" + zhong_big5 + "b", 0, ""},
        {"--illegal=skip", {"--illegal=skip", "-s"}, mixed, "a?" + zhong_big5 + "b", 0, ""},
        {"--illegal=replace", {"--illegal=replace", "-s"}, mixed, "a??" + zhong_big5 + "b", 0, ""},
        {"--illegal=hex", {"--illegal=hex", "-s"}, mixed, "aIL--80?" + zhong_big5 + "b", 0, ""},
        {"--illegal=stop", {"--illegal=stop", "-s"}, mixed, "a", 1,
         "icvconv: (standard input): illegal input sequence at byte 1 (80)\n"},
        {"--unmapped=skip", {"--unmapped=skip"}, "x" + e_acute + "y", "xy", 0, ""},
        {"--unmapped=hex", {"--unmapped=hex"}, "x" + e_acute + "y", "xNI--C3NI--A9y", 0, ""},
        {"--unmapped=replace", {"--unmapped=replace"}, "x" + e_acute + "y", "x?y", 0, ""},
        {"explicit policy outranks -c", {"-c", "--illegal=hex"}, mixed, "aIL--80" + zhong_big5 + "b", 0, ""},
        {"--restore-hex=illegal", {"--restore-hex=illegal"}, "aIL--80bNI--C3", "a\x80" "bNI--C3", 0, ""},
        {"--restore-hex=unmapped", {"--restore-hex=unmapped"}, "aIL--80bNI--C3", "aIL--80b\xC3", 0, ""},
        {"--restore-hex=both", {"--restore-hex=both"}, "aIL--80bNI--C3", "a\x80" "b\xC3", 0, ""},
        {"restoring across 1-byte blocks", {"--restore-hex=both", "--block-size=1"}, "aIL--80bNI--C3",
         "a\x80" "b\xC3", 0, ""},
        {"--stats counts characters and bytes", {"--stats", "--unmapped=skip"},
         "x" + e_acute + zhong + "\xF0\xA0\x80\x80", "x" + zhong_big5, 0,
         "icvconv: (standard input): 10 bytes read, 3 bytes written; 2 characters (6 bytes) without a BIG5 "
         "equivalent dropped; the first is U+00E9, at byte 1\n"},
        {"-v is --stats", {"-v"}, "x" + e_acute, "x?", 0,
         "icvconv: (standard input): 3 bytes read, 2 bytes written; 1 character (2 bytes) without a BIG5 "
         "equivalent replaced; the first is U+00E9, at byte 1\n"},
        {"--string stops at a NUL", {"--string"}, std::string("ab\0cd", 5), "ab", 1,
         "icvconv: (standard input): NUL byte at byte 2 ends the string; the rest is not converted (see "
         "--skip-nul)\n"},
        {"--string --skip-nul", {"--string", "--skip-nul"}, std::string("ab\0cd", 5), "abcd", 0, ""},
        {"--string replaces illegal input", {"--string", "--illegal=replace", "-s"}, "a\x80" "b\xC3", "a?b?", 0,
         ""},
        {"--string illegal input", {"--string"}, "ab\x80" "c", "ab", 1,
         "icvconv: (standard input): illegal input sequence at byte 2 (80)\n"},
        {"--string incomplete input", {"--string"}, "ab" + zhong.substr(0, 1), "ab", 1,
         "icvconv: (standard input): incomplete input sequence at byte 2 (E4)\n"},
        {"--string stats in bytes", {"--string", "-v"}, "x" + e_acute, "x?", 0,
         "icvconv: (standard input): 3 bytes read, 2 bytes written; 2 bytes of input without a BIG5 "
         "equivalent replaced\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

TEST_F(Icvconv, TransliterationFallsBackToReplacement)
{
    Outcome got = run({"--unmapped=translit"}, "x" + e_acute + "y");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    struct stat st {};
    // The library that the module was configured to load.
    if (stat(ICV_TRANSLIT_PATH, &st) != 0) {
        EXPECT_EQ(got.out, "x?y");  // no transliteration library: the default replacement
    } else {
        EXPECT_EQ(got.out.substr(0, 1), "x");
    }
}

TEST_F(Icvconv, ConversionErrorsReportTheirOffsetAndKeepEarlierOutput)
{
    const std::string good = "ok " + zhong + "\n";  // 7 bytes
    const std::string good_big5 = "ok " + zhong_big5 + "\n";
    std::string bad = file("bad.txt", good + "x\xFF" "rest");
    std::string cut = file("cut.txt", good + zhong.substr(0, 2));
    std::string fine = file("fine.txt", good);
    for (const char *block : {"--block-size=1", "--block-size=2", "--block-size=65536"}) {
        const Case cases[] = {
            {"illegal", {block, bad}, "", good_big5 + "x", 1, "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
            {"incomplete tail", {block, cut}, "", good_big5, 1,
             "icvconv: " + cut + ": incomplete input sequence at byte 7 (E4 B8)\n"},
            {"stdin", {block}, good + "\x80", good_big5, 1,
             "icvconv: (standard input): illegal input sequence at byte 7 (80)\n"},
            {"offsets count from the start of each file", {block, fine, bad}, "", good_big5 + good_big5 + "x", 1,
             "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
            {"a conversion error ends the run", {block, bad, fine}, "", good_big5 + "x", 1,
             "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(block);
            check(c, run(c.args, c.input));
        }
    }
}

TEST_F(Icvconv, TroubleBeforeConversion)
{
    const std::string missing = path("missing.txt");
    const std::string fine = file("fine.txt", "ok\n");
    const Case cases[] = {
        {"unreadable file", {missing}, "", "", 2, "icvconv: " + missing + ": No such file or directory\n"},
        {"unreadable file is skipped", {missing, fine}, "", "ok\n", 2,
         "icvconv: " + missing + ": No such file or directory\n"},
        {"directory", {dir_}, "", "", 2, "icvconv: " + dir_ + ": read error: Is a directory\n"},
        {"unknown module", {"-t", "KOI8", "-M", dir_}, "", "", 2,
         "icvconv: no conversion from UTF-8 to KOI8 (no module UTF-8%KOI8.so in " + dir_ +
             ")\nicvconv: no conversion modules are installed in " + dir_ + "\n"},
        {"unknown pair says what exists", {"-f", "FAKE", "-t", "koi8-r", "-M", ICV_FAKE_MODULE_DIR}, "", "", 2,
         "icvconv: no conversion from FAKE to koi8-r (no module FAKE%koi8-r.so in " ICV_FAKE_MODULE_DIR
         ")\nicvconv: available conversions: FAKE to NOCTL, FAKE to NOVERSION, FAKE to TEXT, FAKE to UCS-2BE, "
         "FAKE to V2 (icvconv -l lists their aliases)\n"},
        {"code set name with a slash", {"-t", "../BIG5"}, "", "", 2, "icvconv: invalid code set name '../BIG5'\n"},
        {"module of another interface version", {"-M", ICV_FAKE_MODULE_DIR, "-f", "FAKE", "-t", "V2"}, "", "", 2,
         "icvconv: " ICV_FAKE_MODULE_DIR "/FAKE%V2.so: module interface version 2 is not supported (this "
         "program speaks version 1)\n"},
        {"module lacking an entry point", {"-M", ICV_FAKE_MODULE_DIR, "-f", "FAKE", "-t", "NOCTL"}, "", "", 2,
         "icvconv: " ICV_FAKE_MODULE_DIR "/FAKE%NOCTL.so: module lacks the entry point _icv_iconvctl\n"},
        {"unknown option", {"--frobnicate"}, "", "", 2,
         "icvconv: unrecognized option '--frobnicate'\nTry 'icvconv --help' for more information.\n"},
        {"bad policy", {"--illegal=ignore"}, "", "", 2,
         "icvconv: invalid argument 'ignore' for '--illegal' (valid: stop, skip, replace, hex)\nTry 'icvconv "
         "--help' for more information.\n"},
        {"missing argument", {"-f"}, "", "", 2,
         "icvconv: option '-f' requires an argument\nTry 'icvconv --help' for more information.\n"},
        {"--skip-nul alone", {"--skip-nul"}, "", "", 2,
         "icvconv: --skip-nul needs --string (NUL bytes are converted like any other character)\nTry "
         "'icvconv --help' for more information.\n"},
        {"--string with a policy it cannot apply", {"--string", "--unmapped=hex"}, "", "", 2,
         "icvconv: --string supports only --illegal=stop|replace and --skip-nul\nTry 'icvconv --help' for "
         "more information.\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

TEST_F(Icvconv, OtherModulesAndListing)
{
    Outcome list = run({"-l"});
    EXPECT_EQ(list.status, 0);
    // Other modules of the build may be listed around it.
    EXPECT_NE(list.out.find("UTF-8, UTF8 -> BIG5, BIG-5, BIG-FIVE, BIGFIVE, CN-BIG5, CSBIG5\t" ICV_MODULE_DIR
                            "/UTF-8%BIG5.so\n"),
              std::string::npos)
        << list.out;

    Outcome fakes = run({"--list", "-M", ICV_FAKE_MODULE_DIR});
    EXPECT_EQ(fakes.status, 0);
    EXPECT_NE(fakes.out.find("FAKE -> UCS-2BE\t" ICV_FAKE_MODULE_DIR "/FAKE%UCS-2BE.so\n"), std::string::npos);

    Outcome none = run({"-l", "-M", dir_});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "icvconv: no conversion modules found in " + dir_ + "\n");

    for (const char *to : {"UCS-2BE", "ucs-2be"}) {
        Outcome other = run({"-M", ICV_FAKE_MODULE_DIR, "-f", "fake", "-t", to}, "hi");
        EXPECT_EQ(other.status, 0) << to;
        EXPECT_EQ(other.out, std::string("\0h\0i", 4)) << to;
    }
}

TEST_F(Icvconv, HelpAndVersion)
{
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n", 0), 0u);
    for (const char *option : {"--from-code", "--to-code", "--output", "--module-dir", "--list", "--silent",
                               "--stats", "--illegal", "--unmapped", "--restore-hex", "--string", "--skip-nul",
                               "--version", "  -c  "}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("icvconv ", 0), 0u);
}

}  // namespace

namespace {

// The invocations that users of iconv(1) type first.
TEST_F(Icvconv, IconvHabits)
{
    const std::string cafe = "caf" + e_acute + " " + zhong + "\n";
    const std::string replaced = "caf? " + zhong_big5 + "\n";
    const std::string warning = "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent "
                                "replaced by '?'; the first is U+00E9, at byte 3 (see --unmapped; -s silences "
                                "this)\n";
    const std::string try_help = "Try 'icvconv --help' for more information.\n";
    const Case cases[] = {
        {"lower-case names", {"-f", "utf8", "-t", "big5"}, cafe, replaced, 0, warning},
        {"aliases", {"-f", "UTF8", "-t", "BIG-FIVE"}, cafe, replaced, 0, warning},
        {"more aliases", {"-f", "Utf-8", "-t", "csbig5"}, cafe, replaced, 0, warning},
        {"abbreviated long options", {"--from=utf-8", "--to=cn-big5"}, cafe, replaced, 0, warning},
        {"//IGNORE drops", {"-t", "BIG5//IGNORE"}, cafe + "\x80", "caf " + zhong_big5 + "\n", 0, ""},
        {"-c drops", {"-c", "-t", "BIG5"}, cafe + "\x80", "caf " + zhong_big5 + "\n", 0, ""},
        {"--unmapped=error stops at the first", {"--unmapped=error"}, zhong + "x" + cafe, zhong_big5 + "xcaf", 1,
         "icvconv: (standard input): cannot convert U+00E9 at byte 7\n"},
        {"--unmapped=error, short blocks", {"--unmapped=error", "--block-size=1"}, zhong + "x" + cafe,
         zhong_big5 + "xcaf", 1, "icvconv: (standard input): cannot convert U+00E9 at byte 7\n"},
        {"--unmapped=error outranks -c", {"-c", "--unmapped=error", "-v"}, "a\x80" "b" + cafe, "abcaf", 1,
         "icvconv: (standard input): cannot convert U+00E9 at byte 6\nicvconv: (standard input): 13 bytes read, "
         "5 bytes written; 1 character (2 bytes) without a BIG5 equivalent found\n"},
        {"--unmapped=error with nothing to stop at", {"--unmapped=error"}, zhong, zhong_big5, 0, ""},
        {"an astral character", {"--unmapped=error"}, "a\xF0\xA0\x80\x80", "a", 1,
         "icvconv: (standard input): cannot convert U+20000 at byte 1\n"},
        {"bad suffix", {"-t", "BIG5//FOO"}, cafe, "", 2,
         "icvconv: invalid suffix '//FOO' in 'BIG5//FOO' (valid: BIG5//TRANSLIT, BIG5//IGNORE, "
         "BIG5//TRANSLIT//IGNORE)\n" + try_help},
        {"conflicting options", {"-t", "BIG5//TRANSLIT", "--unmapped=error"}, cafe, "", 2,
         "icvconv: --unmapped=error conflicts with //TRANSLIT: use -t BIG5//TRANSLIT to transliterate, or "
         "--unmapped=error to stop at the first character without an equivalent\n" + try_help},
        {"ambiguous abbreviation", {"--s"}, cafe, "", 2,
         "icvconv: option '--s' is ambiguous; possibilities: '--silent' '--stats' '--string' '--skip-nul'\n" +
             try_help},
        {"unknown code set", {"-f", "utf8", "-t", "koi8", "-M", dir_}, cafe, "", 2,
         "icvconv: no conversion from UTF-8 to koi8 (no module UTF-8%koi8.so in " + dir_ +
             ")\nicvconv: no conversion modules are installed in " + dir_ + "\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));

    for (const char *help : {"-?", "-h", "--help", "--he"}) {
        Outcome got = run({help});
        EXPECT_EQ(got.status, 0) << help;
        EXPECT_EQ(got.out.rfind("Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n", 0), 0u) << help;
    }
    for (const char *version : {"-V", "--version", "--vers"}) {
        Outcome got = run({version});
        EXPECT_EQ(got.status, 0) << version;
        EXPECT_EQ(got.out.rfind("icvconv ", 0), 0u) << version;
    }
    Outcome usage = run({"--usage"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("Usage: icvconv [-cls?vV] [-f NAME] [-t NAME[//TRANSLIT][//IGNORE]]", 0), 0u);
}

}  // namespace
