// The flag words and control requests are written twice: the engine's
// enums (what the modules, the host layer and icvconv use) and libicv's
// public macros (what C callers and the Python codec use). A caller of
// libicv hands its flag word straight to the module, so each name must have
// the same value on both sides, and libicv's mask of valid bits must be
// exactly the engine's bits. The checks are made by the compiler; the
// seed generator of the fuzz corpus, in Python, is read and compared.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "capi/icv.h"
#include "generic_iconv/generic_iconv.h"

namespace {

struct FlagPair {
    const char *name;  // the engine's name
    unsigned engine;
    unsigned api;
};

constexpr FlagPair flag_pairs[] = {
    {"SKIP_NUL", SKIP_NUL, ICV_SKIP_NUL},
    {"SUBST_INVALID", SUBST_INVALID, ICV_SUBST_INVALID},
    {"ILLEGAL_SKIP", ILLEGAL_SKIP, ICV_ILLEGAL_SKIP},
    {"ILLEGAL_TO_HEX", ILLEGAL_TO_HEX, ICV_ILLEGAL_TO_HEX},
    {"ILLEGAL_FROM_HEX", ILLEGAL_FROM_HEX, ICV_ILLEGAL_FROM_HEX},
    {"NON_ID_SKIP", NON_ID_SKIP, ICV_NON_ID_SKIP},
    {"NON_ID_TO_HEX", NON_ID_TO_HEX, ICV_NON_ID_TO_HEX},
    {"NON_ID_FROM_HEX", NON_ID_FROM_HEX, ICV_NON_ID_FROM_HEX},
    {"NON_ID_TRANSLIT", NON_ID_TRANSLIT, ICV_NON_ID_TRANSLIT},
    {"NON_ID_TRANSLIT_SKIP", NON_ID_TRANSLIT_SKIP, ICV_NON_ID_TRANSLIT_SKIP},
};

constexpr bool flags_agree() {
    for (const FlagPair &p : flag_pairs)
        if (p.engine != p.api)
            return false;
    return true;
}

// Every flag is one bit of its own.
constexpr bool flags_are_distinct_bits() {
    unsigned seen = 0;
    for (const FlagPair &p : flag_pairs) {
        if (p.engine == 0 || (p.engine & (p.engine - 1)) != 0 || (seen & p.engine) != 0)
            return false;
        seen |= p.engine;
    }
    return true;
}

constexpr unsigned engine_flag_bits() {
    unsigned all = 0;
    for (const FlagPair &p : flag_pairs)
        all |= p.engine;
    return all;
}

static_assert(flags_agree(), "a flag of icv.h differs from the engine's");
static_assert(flags_are_distinct_bits(), "two flags share a bit");
static_assert(ICV_VALID_FLAGS == engine_flag_bits(),
              "ICV_VALID_FLAGS is not exactly the engine's flag bits");
// The newest bit, named on its own so that a renumbering shows here.
static_assert(NON_ID_TRANSLIT_SKIP == 0x8000 && ICV_NON_ID_TRANSLIT_SKIP == 0x8000);

static_assert(ICV_GET_BEHAVIOR == CTL_GET_BEHAVIOR);
static_assert(ICV_GET_SKIP_INVALID == CTL_GET_SKIP_INVALID);
static_assert(ICV_GET_TRANSLIT == CTL_GET_TRANSLIT);
static_assert(ICV_SET_BEHAVIOR == CTL_SET_BEHAVIOR);
static_assert(ICV_SET_SKIP_INVALID == CTL_SET_SKIP_INVALID);
static_assert(ICV_SET_TRANSLIT == CTL_SET_TRANSLIT);

// The same facts at run time, so that the suite lists the check.
TEST(FlagValues, LibicvAndTheEngineShareEveryFlagAndRequest) {
    for (const FlagPair &p : flag_pairs)
        EXPECT_EQ(p.engine, p.api);
    EXPECT_EQ(static_cast<unsigned>(ICV_VALID_FLAGS), engine_flag_bits());
    EXPECT_EQ(ICV_SET_TRANSLIT, CTL_SET_TRANSLIT);
}

// fuzz/make_seeds.py spells the flags it needs as NAME = 0x....; each must
// be the engine's value of that name.
TEST(FlagValues, TheSeedGeneratorUsesTheEngineValues) {
    std::ifstream in(ICV_TESTDATA_DIR "/../fuzz/make_seeds.py");
    ASSERT_TRUE(in) << "cannot read fuzz/make_seeds.py";
    std::map<std::string, unsigned> engine;
    for (const FlagPair &p : flag_pairs)
        engine[p.name] = p.engine;
    const std::regex assignment(R"(^([A-Z_]+) = (0x[0-9A-Fa-f]+)\s*$)");
    int compared = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, assignment))
            continue;
        const auto it = engine.find(m[1]);
        if (it == engine.end())
            continue;
        EXPECT_EQ(std::stoul(m[2], nullptr, 16), it->second) << m[1];
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no flag found in fuzz/make_seeds.py";
}

}  // namespace
