// The flags that libicv's code-set suffixes ask for: "//TRANSLIT//IGNORE"
// transliterates and drops only what cannot be transliterated.
#include <gtest/gtest.h>

#include <string>

#include "capi/icv.h"
#include "capi/names.h"
#include "generic_iconv/generic_iconv.h"

namespace {

struct suffix_case {
    const char *name;
    int flags;
};

TEST(CodeSetSuffixes, AskForTheirFlags) {
    const suffix_case cases[] = {
        {"BIG5", 0},
        {"BIG5//TRANSLIT", ICV_NON_ID_TRANSLIT},
        {"BIG5//IGNORE", ICV_ILLEGAL_SKIP | ICV_NON_ID_SKIP},
        {"BIG5//TRANSLIT//IGNORE",
         ICV_NON_ID_TRANSLIT | ICV_ILLEGAL_SKIP | ICV_NON_ID_TRANSLIT_SKIP},
        {"big5//ignore//translit",
         ICV_NON_ID_TRANSLIT | ICV_ILLEGAL_SKIP | ICV_NON_ID_TRANSLIT_SKIP},
        {"BIG5//TRANSLIT,IGNORE",
         ICV_NON_ID_TRANSLIT | ICV_ILLEGAL_SKIP | ICV_NON_ID_TRANSLIT_SKIP},
    };
    for (const suffix_case &c : cases) {
        SCOPED_TRACE(c.name);
        const icv::capi::ParsedName parsed = icv::capi::parse_code_set_name(c.name, true);
        EXPECT_TRUE(parsed.valid);
        EXPECT_EQ(parsed.added_flags, c.flags);
    }
    // The public value is the module's.
    EXPECT_EQ(ICV_NON_ID_TRANSLIT_SKIP, NON_ID_TRANSLIT_SKIP);
}

}  // namespace
