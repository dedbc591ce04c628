// icvconv's command line: the flag word each option asks of the module,
// and the shapes of arguments the parser accepts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "tools/icvconv/options.h"
#include "tools/icvconv/progress.h"

namespace {

// Checks icvconv's option parser and progress display without running the program. The first tests
// hand argument lists to parse_options and compare the resulting module flag word, option fields
// or error text with tables of expected values. The progress tests compare Progress::line, which
// turns byte counts and seconds into text, with exact strings, and then read back through a pipe
// what a Progress object writes to its descriptor. Each table row is independent of the others,
// while the drawing test depends on the order of its calls, because every redraw has to cover what
// the previous one left.
struct FlagCase {
    std::vector<std::string> args;
    int flags;
};

// Flags combine from two halves, one for illegal input and one for characters without an
// equivalent. With "-t BIG5//IGNORE --illegal=replace" the suffix alone would give ILLEGAL_SKIP |
// NON_ID_SKIP; the explicit option replaces only the first half, which leaves SUBST_INVALID |
// NON_ID_SKIP.
TEST(IcvconvOptions, EachBehaviourMapsToItsFlagBits) {
    // A result of 0 stands for the defaults: stop at illegal input and let the module replace
    // unmapped characters. So "--illegal=stop" and "--unmapped=replace" expect the same word as no
    // arguments at all, and "-c --illegal=stop" keeps just NON_ID_SKIP.
    const FlagCase cases[] = {
        {{}, 0},
        {{"-c"}, ILLEGAL_SKIP | NON_ID_SKIP},
        {{"--illegal=stop"}, 0},
        {{"--illegal=skip"}, ILLEGAL_SKIP},
        {{"--illegal=replace"}, SUBST_INVALID},
        {{"--illegal=hex"}, ILLEGAL_TO_HEX},
        {{"--unmapped=replace"}, 0},
        {{"--unmapped=skip"}, NON_ID_SKIP},
        {{"--unmapped=hex"}, NON_ID_TO_HEX},
        {{"--unmapped=translit"}, NON_ID_TRANSLIT},
        {{"--restore-hex=illegal"}, ILLEGAL_FROM_HEX},
        {{"--restore-hex=unmapped"}, NON_ID_FROM_HEX},
        {{"--restore-hex=both"}, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX},
        {{"--string", "--skip-nul"}, SKIP_NUL},
        {{"--string", "--illegal=replace"}, SUBST_INVALID},
        // An explicit policy replaces -c's half, whatever the order.
        {{"--unmapped=hex", "-c"}, ILLEGAL_SKIP | NON_ID_TO_HEX},
        {{"-c", "--illegal=stop"}, NON_ID_SKIP},
        // The last choice of one option wins.
        {{"--illegal=hex", "--illegal=skip"}, ILLEGAL_SKIP},
        // Suffixes of the output code set, in either order and any case.
        {{"-t", "BIG5//TRANSLIT"}, NON_ID_TRANSLIT},
        {{"-t", "BIG5//IGNORE"}, ILLEGAL_SKIP | NON_ID_SKIP},
        // Both: what is not transliterated is dropped.
        {{"-t", "big5//translit//ignore"}, ILLEGAL_SKIP | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP},
        {{"-t", "BIG5//IGNORE//TRANSLIT"}, ILLEGAL_SKIP | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP},
        {{"-t", "BIG5//TRANSLIT,IGNORE"}, ILLEGAL_SKIP | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP},
        {{"-t", "BIG5//"}, 0},
        {{"-f", "UTF-8//", "-t", "BIG5"}, 0},
        // Explicit options outrank the suffixes; a later -t replaces them.
        {{"-t", "BIG5//TRANSLIT", "--unmapped=hex"}, NON_ID_TO_HEX},
        {{"-t", "BIG5//IGNORE", "--illegal=replace"}, SUBST_INVALID | NON_ID_SKIP},
        {{"-c", "-t", "BIG5//TRANSLIT"}, ILLEGAL_SKIP | NON_ID_TRANSLIT | NON_ID_TRANSLIT_SKIP},
        {{"-t", "BIG5//TRANSLIT//IGNORE", "--unmapped=translit"}, ILLEGAL_SKIP | NON_ID_TRANSLIT},
        {{"-t", "BIG5//TRANSLIT", "-t", "BIG5"}, 0},
        // The module replaces; the command stops at the first.
        {{"--unmapped=error"}, NON_ID_SKIP},
    };
    for (const FlagCase &c : cases) {
        // The list holds only the arguments; the program name is not part of it.
        icvconv::ParseResult parsed = icvconv::parse_options(c.args);
        // The empty list has no front(), and calling it would be undefined, so that row gets a
        // label of its own.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        EXPECT_EQ(parsed.error, "");
        // The flag word cannot tell "--unmapped=error" from "--unmapped=skip", since both give
        // NON_ID_SKIP; the table of option shapes checks the policy value itself.
        EXPECT_EQ(parsed.options.flags(), c.flags);
    }
}

struct ShapeCase {
    std::vector<std::string> args;
    // A plain function pointer is enough because the lambdas in the table capture nothing and so
    // convert to it.
    bool (*holds)(const icvconv::Options &);
};

// A long option may be shortened as long as one option still matches: "--li" finds list and
// "--to-c=big-5" sets the output code set. Names are stored as typed here, so "utf8" stays "utf8",
// but a suffix is cut off: "BIG5//TRANSLIT" becomes "BIG5" with translit_suffix set.
TEST(IcvconvOptions, IconvHabits) {
    using icvconv::Options;
    // The progress mode has three outcomes to keep apart: without the option it is never, the bare
    // option means on_terminal, and an argument chooses explicitly.
    const ShapeCase cases[] = {
        {{"--from=UTF-8", "--to=BIG5"},
         [](const Options &o) { return o.from == "UTF-8" && o.to == "BIG5"; }},
        {{"--from-code", "utf8", "--to-c=big-5"},
         [](const Options &o) { return o.from == "utf8" && o.to == "big-5"; }},
        {{"-t", "BIG5//TRANSLIT"},
         [](const Options &o) { return o.to == "BIG5" && o.translit_suffix; }},
        {{"--mod=d", "--li"}, [](const Options &o) { return o.module_dir == "d" && o.list; }},
        {{"--stat"}, [](const Options &o) { return o.stats; }},
        {{"--verb"}, [](const Options &o) { return o.stats; }},
        {{"-h"}, [](const Options &o) { return o.help; }},
        {{"-?"}, [](const Options &o) { return o.help; }},
        {{"--he"}, [](const Options &o) { return o.help; }},
        {{"-V"}, [](const Options &o) { return o.version; }},
        {{"--vers"}, [](const Options &o) { return o.version; }},
        {{"--usage"}, [](const Options &o) { return o.usage; }},
        {{"--unm=error"},
         [](const Options &o) { return o.unmapped == icvconv::UnmappedPolicy::error; }},
        {{"--progress"},
         [](const Options &o) { return o.progress == icvconv::ProgressMode::on_terminal; }},
        {{"--progress=always"},
         [](const Options &o) { return o.progress == icvconv::ProgressMode::always; }},
        {{"--prog=never"},
         [](const Options &o) { return o.progress == icvconv::ProgressMode::never; }},
        {{}, [](const Options &o) { return o.progress == icvconv::ProgressMode::never; }},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        icvconv::ParseResult parsed = icvconv::parse_options(c.args);
        EXPECT_EQ(parsed.error, "");
        // The row's predicate sees only the options, so the error text is compared first;
        // otherwise a rejected argument would show up merely as a false predicate.
        EXPECT_TRUE(c.holds(parsed.options));
    }
}

TEST(IcvconvOptions, ArgumentShapes) {
    // One list mixes the accepted shapes: a file before the options, the cluster "-csv" for -c, -s
    // and -v, a value attached to its letter and one given separately. After "--" the word "-x" is
    // an input name and no longer an option, although the same word is an error in the UsageErrors
    // table.
    icvconv::ParseResult p = icvconv::parse_options(
        {"a.txt", "-csv", "-fUTF-8", "-t", "BIG5", "--output", "out", "-", "--", "-x"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.omit_invalid);
    EXPECT_TRUE(p.options.silent);
    EXPECT_TRUE(p.options.stats);
    EXPECT_EQ(p.options.from, "UTF-8");
    EXPECT_EQ(p.options.to, "BIG5");
    EXPECT_EQ(p.options.output, "out");
    // Inputs keep the order of the command line, and "-" is stored as it stands; the parser does
    // not turn it into standard input.
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.txt", "-", "-x"}));

    // "--output-buffer" is spelled out because "--output" is an option too. The exact name
    // "--output" is accepted above although it is also the beginning of the longer one.
    p = icvconv::parse_options({"-M/opt/mods", "--block-size", "7", "--output-buffer=9"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.module_dir, "/opt/mods");
    EXPECT_EQ(p.options.block_size, 7u);
    EXPECT_EQ(p.options.output_size, 9u);

    // The largest sizes are accepted; a byte more is not (each is memory
    // that the converter allocates).
    p = icvconv::parse_options({"--block-size=1073741824", "--output-buffer=1073741824"});
    ASSERT_EQ(p.error, "");
    // 1073741824 is 2 to the power of 30, that is 1 GiB. The error table checks the neighbour
    // 1073741825 and the lower end, 0.
    EXPECT_EQ(p.options.block_size, 1073741824u);
    EXPECT_EQ(p.options.output_size, 1073741824u);
}

struct ErrorCase {
    std::vector<std::string> args;
    const char *error;
};

// Messages are compared word for word, so a change of wording in the parser needs the same change
// here. An abbreviation is resolved before its argument is judged: "--he=1" is reported under the
// full name '--help'. If several options match, as for "--s", the message lists them all.
TEST(IcvconvOptions, UsageErrors) {
    const ErrorCase cases[] = {
        {{"-x"}, "invalid option -- 'x'"},
        {{"--list=yes"}, "option '--list' doesn't allow an argument"},
        {{"--to-code"}, "option '--to-code' requires an argument"},
        {{"-t", ""}, "option '-t' requires a non-empty argument"},
        {{"--unmapped=drop"},
         "invalid argument 'drop' for '--unmapped' (valid: replace, skip, hex, translit, error)"},
        {{"--restore-hex=all"},
         "invalid argument 'all' for '--restore-hex' (valid: illegal, unmapped, both)"},
        {{"--block-size=0"}, "invalid argument '0' for '--block-size' (valid: 1 to 1073741824)"},
        {{"--block-size=12k"},
         "invalid argument '12k' for '--block-size' (valid: 1 to 1073741824)"},
        {{"--block-size=1073741825"},
         "invalid argument '1073741825' for '--block-size' (valid: 1 to 1073741824)"},
        {{"--output-buffer=1073741825"},
         "invalid argument '1073741825' for '--output-buffer' (valid: 1 to 1073741824)"},
        {{"--string", "-c"}, "--string supports only --illegal=stop|replace and --skip-nul"},
        {{"--string", "--restore-hex=both"},
         "--string supports only --illegal=stop|replace and --skip-nul"},
        {{"--s"},
         "option '--s' is ambiguous; possibilities: '--silent' '--stats' '--string' '--skip-nul'"},
        {{"--frob"}, "unrecognized option '--frob'"},
        {{"--out=x"}, "option '--out' is ambiguous; possibilities: '--output' '--output-buffer'"},
        {{"--he=1"}, "option '--help' doesn't allow an argument"},
        {{"--progress=sometimes"},
         "invalid argument 'sometimes' for '--progress' (valid: auto, always, never)"},
        {{"-t", "BIG5//FOO"},
         "invalid suffix '//FOO' in 'BIG5//FOO' (valid: BIG5//TRANSLIT, BIG5//IGNORE, "
         "BIG5//TRANSLIT//IGNORE)"},
        {{"-t", "//TRANSLIT"}, "option '-t' requires a code set name before '//'"},
        // The hint names the output code set, given before or after.
        {{"-f", "UTF-8//IGNORE"},
         "'UTF-8//IGNORE': suffixes such as '//IGNORE' belong to the output code set (-t "
         "BIG5//IGNORE)"},
        {{"-f", "UTF-8//TRANSLIT", "-t", "CP950"},
         "'UTF-8//TRANSLIT': suffixes such as '//TRANSLIT' belong to the output code set (-t "
         "CP950//TRANSLIT)"},
        {{"-t", "BIG5-HKSCS//IGNORE", "-f", "utf8//ignore"},
         "'utf8//ignore': suffixes such as '//IGNORE' belong to the output code set (-t "
         "BIG5-HKSCS//IGNORE)"},
        {{"-t", "BIG5//TRANSLIT", "--unmapped=error"},
         "--unmapped=error conflicts with //TRANSLIT: use -t BIG5//TRANSLIT to transliterate, or "
         "--unmapped=error to stop at the first character without an equivalent"},
        {{"--string", "-t", "BIG5//IGNORE"},
         "--string supports only --illegal=stop|replace and --skip-nul"},
        {{"--string", "--unmapped=error"},
         "--string supports only --illegal=stop|replace and --skip-nul"},
    };
    for (const ErrorCase &c : cases) {
        // Every row has at least one argument, so front() needs no guard here; a row with an empty
        // list would need the one used in the tests above.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(icvconv::parse_options(c.args).error, c.error);
    }
}

}  // namespace

namespace {

// The arguments are the name, the bytes done, the total if known, and the seconds elapsed. At 0
// seconds there is no rate and no time left; without a total the share and the time left are
// missing.
TEST(IcvconvProgress, LineShowsDoneShareRateAndTimeLeft) {
    using icvconv::Progress;
    EXPECT_EQ(Progress::line("big.txt", 0, 200u << 20, 0.0),
              "icvconv: big.txt: 0 B of 200.0 MiB (0%)");
    // 50 MiB in 2 seconds is 25 MiB/s, and the remaining 150 MiB at that rate take 6 seconds,
    // shown as 0:06.
    EXPECT_EQ(Progress::line("big.txt", 50u << 20, 200u << 20, 2.0),
              "icvconv: big.txt: 50.0 MiB of 200.0 MiB (25%), 25.0 MiB/s, 0:06 left");
    EXPECT_EQ(Progress::line("(standard input)", 3u << 30, std::nullopt, 10.0),
              "icvconv: (standard input): 3.0 GiB, 307.2 MiB/s");
    // The time left comes from the unrounded rate: 1000 bytes in 4000 seconds is 0.25 B/s, shown
    // as 0 B/s, and 999000 bytes at 0.25 B/s take 3996000 seconds, exactly 1110 hours. A division
    // by the rounded rate would have nothing to divide by.
    EXPECT_EQ(Progress::line("slow", 1000, 1000000, 4000.0),
              "icvconv: slow: 1000 B of 976.6 KiB (0%), 0 B/s, "
              "1110:00:00 left");
    // Long names are cut at the front, so that the line fits a terminal.
    EXPECT_EQ(Progress::line(std::string(40, 'a') + ".txt", 1, 1, 1.0),
              "icvconv: ..." + std::string(25, 'a') + ".txt: 1 B of 1 B (100%), 1 B/s");
}

TEST(IcvconvProgress, UnitsChangeAtEachPowerOf1024) {
    using icvconv::Progress;
    // The expected text covers only the byte count, because the loop passes neither a total nor an
    // elapsed time.
    struct UnitCase {
        std::uint64_t done;
        const char *shown;
    };
    // The unit is chosen before rounding: 1048575 bytes are still below 1 MiB and round to 1024.0
    // KiB. TiB is the last unit, so 2 to the power of 50 bytes read 1024.0 TiB.
    const UnitCase cases[] = {
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1025, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {(1u << 20) - 1, "1024.0 KiB"},
        {1u << 20, "1.0 MiB"},
        {std::uint64_t{1} << 30, "1.0 GiB"},
        {std::uint64_t{1} << 40, "1.0 TiB"},
        {std::uint64_t{1} << 50, "1024.0 TiB"},
    };
    for (const UnitCase &c : cases)
        EXPECT_EQ(Progress::line("f", c.done, std::nullopt, 0.0),
                  std::string("icvconv: f: ") + c.shown)
            << c.done;
}

// What Progress writes to a pipe that stands for standard error.
class ProgressScreen {
  public:
    // Both ends stay open in this process, so the test is writer and reader in turn and needs no
    // second thread. A failed pipe() leaves the descriptors at -1.
    ProgressScreen() { EXPECT_EQ(pipe(fds_), 0); }
    ~ProgressScreen() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // The writing end, which Progress takes in place of standard error. The ProgressScreen keeps
    // ownership and has to outlive each Progress that uses it.
    int fd() const { return fds_[1]; }
    // Returns what was written since the last call and leaves the pipe empty, so each expectation
    // sees only the drawing done after the previous one.
    std::string take() {
        std::string got;
        char buf[4096];
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        // With the writing end still open, an empty pipe gives no end of file and a blocking read
        // would hang. O_NONBLOCK makes read return -1 there, which ends the loop just as 0 would.
        for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    }

  private:
    int fds_[2] = {-1, -1};
};

// A line drawn from the start of the terminal's line.
std::string redrawn(const std::string &text) {
    // The carriage return moves to the start of the line without a line feed, so the next text is
    // written over the old one.
    std::string line(1, '\r');
    line.append(text);
    return line;
}

TEST(IcvconvProgress, AShorterLineCoversALongerOne) {
    ProgressScreen screen;
    {
        // The flags say whether anything is drawn and whether the descriptor counts as a terminal.
        // The pipe is not one, so the second flag alone chooses between spaces and an escape
        // sequence.
        icvconv::Progress progress(true, false, screen.fd());
        progress.start("a-rather-long-name.txt", 1000);
        const std::string longer = icvconv::Progress::line("a-rather-long-name.txt", 0, 1000, 0.0);
        EXPECT_EQ(screen.take(), redrawn(longer));
        // A second start() without a clear() in between draws over the first line. That line has
        // 51 characters and the new one 15, so 36 spaces must follow or the end of the old name
        // would stay visible.
        progress.start("b", std::nullopt);
        const std::string shorter = icvconv::Progress::line("b", 0, std::nullopt, 0.0);
        EXPECT_EQ(screen.take(),
                  redrawn(shorter + std::string(longer.size() - shorter.size(), ' ')));
        // Without a terminal the line is cleared with spaces.
        progress.clear();
        // Only 15 spaces are needed now, as the previous redraw already blanked the rest. The
        // final carriage return puts the cursor back, so the next message starts in the first
        // column.
        EXPECT_EQ(screen.take(), redrawn(std::string(shorter.size(), ' ')) + "\r");
    }
    {
        // The inner block matters: the destructor has to run before the expectation below it, and
        // nothing here calls clear().
        icvconv::Progress progress(true, true, screen.fd());
        progress.start("c", std::nullopt);
        // Throws away the drawing of the line itself, so that only the output of the destructor is
        // left to compare.
        screen.take();
    }
    // On a terminal, an escape sequence clears it, also when the run ends
    // without a word.
    EXPECT_EQ(screen.take(), "\r\033[K");
    // With the first flag off, neither start() nor clear() may write a byte, even though the
    // descriptor is treated as a terminal.
    icvconv::Progress hidden(false, true, screen.fd());
    hidden.start("d", 1);
    hidden.clear();
    EXPECT_EQ(screen.take(), "");
}

}  // namespace
