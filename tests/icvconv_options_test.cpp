// icvconv's command line: the flag word each option asks of the module,
// and the shapes of arguments the parser accepts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "tools/icvconv/options.h"

namespace {

struct FlagCase {
    std::vector<std::string> args;
    int flags;
};

TEST(IcvconvOptions, EachBehaviourMapsToItsFlagBits)
{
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
    };
    for (const FlagCase &c : cases) {
        icvconv::ParseResult parsed = icvconv::parse_options(c.args);
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.flags(), c.flags);
    }
}

TEST(IcvconvOptions, ArgumentShapes)
{
    icvconv::ParseResult p =
        icvconv::parse_options({"a.txt", "-csv", "-fUTF-8", "-t", "BIG5", "--output", "out", "-", "--", "-x"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.omit_invalid);
    EXPECT_TRUE(p.options.silent);
    EXPECT_TRUE(p.options.stats);
    EXPECT_EQ(p.options.from, "UTF-8");
    EXPECT_EQ(p.options.to, "BIG5");
    EXPECT_EQ(p.options.output, "out");
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.txt", "-", "-x"}));

    p = icvconv::parse_options({"-M/opt/mods", "--block-size", "7", "--output-buffer=9"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.module_dir, "/opt/mods");
    EXPECT_EQ(p.options.block_size, 7u);
    EXPECT_EQ(p.options.output_size, 9u);
}

struct ErrorCase {
    std::vector<std::string> args;
    const char *error;
};

TEST(IcvconvOptions, UsageErrors)
{
    const ErrorCase cases[] = {
        {{"-x"}, "invalid option -- 'x'"},
        {{"--list=yes"}, "option '--list' doesn't allow an argument"},
        {{"--to-code"}, "option '--to-code' requires an argument"},
        {{"-t", ""}, "option '-t' requires a non-empty argument"},
        {{"--unmapped=drop"}, "invalid argument 'drop' for '--unmapped' (valid: replace, skip, hex, translit)"},
        {{"--restore-hex=all"}, "invalid argument 'all' for '--restore-hex' (valid: illegal, unmapped, both)"},
        {{"--block-size=0"}, "invalid argument '0' for '--block-size' (valid: 1 to 1073741824)"},
        {{"--block-size=12k"}, "invalid argument '12k' for '--block-size' (valid: 1 to 1073741824)"},
        {{"--string", "-c"}, "--string supports only --illegal=stop|replace and --skip-nul"},
        {{"--string", "--restore-hex=both"}, "--string supports only --illegal=stop|replace and --skip-nul"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(icvconv::parse_options(c.args).error, c.error);
    }
}

}  // namespace
