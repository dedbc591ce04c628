// The generated flat direct indexes of the writers of the Big5 family
// agree with their tables: every pair below U+10000 is in the index, and
// every other entry is 0, overlong (below U+0800 in the main array) and
// surrogate code points included.
#include <gtest/gtest.h>

#include <vector>

#include "encodings/big5.h"
#include "encodings/big5_family_direct_indexes.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"

namespace {

struct member_index {
    const char *name;
    const tab_entry *table;
    size_t len;
    const unsigned short *flat, *low;
};

const member_index members[] = {
    {"big5", unicode_big5_tab, UNICODE_BIG5_TAB_LEN, big5_direct_index, big5_direct_index_low},
    {"cp950", unicode_cp950_tab, UNICODE_CP950_TAB_LEN, cp950_direct_index, cp950_direct_index_low},
    {"big5hkscs", unicode_big5hkscs_tab, UNICODE_BIG5HKSCS_TAB_LEN, big5hkscs_direct_index,
     big5hkscs_direct_index_low},
};

TEST(VariantDirectIndex, AgreesWithTheTableEntryByEntry) {
    for (const member_index &m : members) {
        std::vector<unsigned> expected(0x10000, 0);
        for (size_t i = 0; i < m.len; ++i)
            if (m.table[i].key < 0x10000)
                expected[m.table[i].key] = m.table[i].value;
        for (unsigned cp = 0; cp < 0x10000; ++cp) {
            const unsigned flat = cp < 0x800 ? 0 : expected[cp];
            ASSERT_EQ(m.flat[cp], flat) << m.name << " U+" << std::hex << cp;
            if (cp < 0x800) {
                ASSERT_EQ(m.low[cp], expected[cp]) << m.name << " low U+" << std::hex << cp;
            }
        }
        for (unsigned cp = 0xD800; cp < 0xE000; ++cp)
            ASSERT_EQ(m.flat[cp], 0) << m.name;
    }
}

}  // namespace
