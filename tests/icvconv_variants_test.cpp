// icvconv with the Big5 variants: each direction by its canonical name and
// its aliases, and a round trip of text that only the variant has.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using namespace std::string_literals;

struct outcome {
    int status;
    std::string out;
};

// Runs icvconv with `args` on `input`; arguments are fixed words of the test.
outcome run(const std::string &args, const std::string &input) {
    test_support::temporary_directory tmp("icvconv_variants");
    const std::string &dir = tmp.path();
    std::ofstream(dir + "/in", std::ios::binary) << input;
    const std::string cmd = "'" ICVCONV_PATH "' " + args + " < '" + dir + "/in' > '" + dir +
                            "/out' 2> '" + dir + "/err'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, test_support::read_file(dir + "/out")};
}

struct conversion {
    const char *args;
    std::string in, out;
};

TEST(IcvconvVariants, ConvertsBothWaysByEveryName) {
    const std::string cp950 = "\xA3\xE1\xA4\xA4\xF9\xF9\xFA\x40\n"s;  // euro, zhong, box, EUDC
    const std::string cp950_utf8 = "\xE2\x82\xAC\xE4\xB8\xAD\xE2\x95\x90\xEE\x80\x80\n"s;
    const std::string hkscs = "\x88\x62\x88\x66\x87\x7B\xA4\xA4\n"s;
    const std::string hkscs_utf8 = "\xC3\x8A\xCC\x84\xC3\x8A\xF0\xA1\xB5\x93\xE4\xB8\xAD\n"s;
    const std::vector<conversion> cases = {
        {"-t CP950", cp950_utf8, cp950},
        {"-f UTF-8 -t windows-950", cp950_utf8, cp950},
        {"-t ms950", cp950_utf8, cp950},
        {"-f CP950 -t UTF-8", cp950, cp950_utf8},
        {"-f MS950 -t utf8", cp950, cp950_utf8},
        {"-t BIG5-HKSCS", hkscs_utf8, hkscs},
        {"-t big5hkscs", hkscs_utf8, hkscs},
        {"-f BIG5-HKSCS -t UTF-8", hkscs, hkscs_utf8},
        {"-f BIG5HKSCS -t UTF-8", hkscs, hkscs_utf8},
    };
    for (const conversion &c : cases) {
        SCOPED_TRACE(c.args);
        const outcome r = run(c.args, c.in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(IcvconvVariants, AnUnmappedCharacterIsReplaced) {
    // CP950 has no character above U+FFFF, HKSCS no euro sign.
    const outcome cp = run("-t CP950",
                           "a\xF0\xA1\xB5\x93"
                           "b");
    EXPECT_EQ(cp.out, "a?b");
    const outcome hk = run("-t BIG5-HKSCS",
                           "a\xE2\x82\xAC"
                           "b");
    EXPECT_EQ(hk.out, "a?b");
}

}  // namespace
