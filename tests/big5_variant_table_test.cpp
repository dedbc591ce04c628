// The generated tables of the Big5 family (Big5, CP950, Big5-HKSCS), all
// made by one generator in one scheme: the invariants of each table, the
// rows that tell the variants from Big5, the reader's byte ranges, and the
// writers' and the readers' indexes against the bisection on every code
// point and every pair of bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "encodings/big5.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"

namespace {

// One member of the family as the tests see it. The expected figures are
// written out here, not taken from the code's own constants, so that a
// wrong constant shows.
struct variant {
    // Also serves as the suffix of each test's name, where gtest takes only letters, digits and
    // underscores, so a name with a hyphen could not stand here.
    const char *name;
    // Sorted by character: the key is the code point and the value the two-byte code it writes as.
    // A character has one entry at most, so the length is the number of characters that write.
    const tab_entry *forward;
    int forward_len;
    // Sorted by code: the key is the code, lead byte high, and the value is the character it reads
    // as, or a placeholder where one code stands for two characters. It may be longer than the
    // forward table, since several codes can read as one character.
    const tab_entry *reverse;
    int reverse_len;
    // Both indexes answer 0 for "no mapping", so a test can compare them with a converter that
    // reports the same by its return value.
    const big5_family_index *index;
    const big5_family_reading_index *reading_index;
    // Both converters return 4, the size of one UCS-4 character, when they succeed. The tests take
    // any other result as "does not convert" and then ignore the output.
    int (*ucs4_to_inc)(unsigned *, const unsigned *, size_t);
    int (*inc_to_ucs4)(unsigned *, size_t *, unsigned);
    // Returns the bytes taken, or the length of the illegal sequence with _errno set to EILSEQ, or
    // 0 with EINVAL when a lead byte ends the input.
    int (*read)(generic_iconv_state *, const unsigned char *, size_t, unsigned *);
    // The lowest byte that may begin a two-byte code. The highest is 0xFE for all three members,
    // so is_code() has it fixed.
    unsigned first_lead;
    int expected_forward_len;
    int expected_reverse_len;
    size_t codes_sharing_a_character;  // codes that read as a character written otherwise
    size_t codes_read_one_way;         // codes that read as a character that writes nothing
    size_t unread_ascii_trail_codes;   // codes with a trail of 0x40..0x7E that read nothing
};

// The figures depend on one another: 13710 characters that write, 12 codes that share a character
// and 29 that read one way make the 13751 reverse entries. A change to one table entry must change
// the figures so that the sum still holds.
const variant BIG5 = {"BIG5",
                      unicode_big5_tab,
                      UNICODE_BIG5_TAB_LEN,
                      big5_unicode_tab,
                      big5_unicode_tab_len,
                      &big5_index,
                      &big5_reading_index,
                      ucs4_to_big5_inc,
                      big5_inc_to_ucs4,
                      read_big5_char,
                      0xA1,
                      13710,
                      13751,
                      12,
                      29,
                      378};
// No code reads one way here, so the reverse table exceeds the forward one by just the 10 shared
// codes: 19710 + 10 = 19720.
const variant CP950 = {"CP950",
                       unicode_cp950_tab,
                       UNICODE_CP950_TAB_LEN,
                       cp950_unicode_tab,
                       cp950_unicode_tab_len,
                       &cp950_index,
                       &cp950_reading_index,
                       ucs4_to_cp950_inc,
                       cp950_inc_to_ucs4,
                       read_cp950_char,
                       0x81,
                       19710,
                       19720,
                       10,
                       0,
                       0};
// The only member with placeholders, which the sum has to include: 18454 + 102 + 34 + 4 = 18594.
const variant HKSCS = {"HKSCS",
                       unicode_big5hkscs_tab,
                       UNICODE_BIG5HKSCS_TAB_LEN,
                       big5hkscs_unicode_tab,
                       big5hkscs_unicode_tab_len,
                       &big5hkscs_index,
                       &big5hkscs_reading_index,
                       ucs4_to_big5hkscs_inc,
                       big5hkscs_inc_to_ucs4,
                       read_big5hkscs_char,
                       0x87,
                       18454,
                       18594,
                       102,
                       34,
                       18};

// Test names and failure messages show the member's name, not an address.
void PrintTo(const variant *v, std::ostream *os) {
    *os << v->name;
}

// Gives 0 for a code that reads as nothing. That is unambiguous for the codes asked about here, as
// none of them reads as U+0000.
unsigned reading_of(const variant &v, unsigned code) {
    unsigned ucs4 = 0;
    size_t len = 0;
    return v.inc_to_ucs4(&ucs4, &len, code) == 4 ? ucs4 : 0;
}

// Tests the shape of a code, not whether it is assigned. A lead has 63 trails in 0x40..0x7E and 94
// in 0xA1..0xFE, 157 in all; the gap between the two ranges is why consecutive codes are not
// consecutive numbers.
bool is_code(unsigned code, unsigned first_lead) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    return lead >= first_lead && lead <= 0xFE &&
           ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

class VariantTable : public testing::TestWithParam<const variant *> {};

// Compares the lengths and the reader's first lead with the figures written out above. The other
// tests loop up to the lengths in the code, so a table cut short could pass them unnoticed without
// this check.
TEST_P(VariantTable, TablesHaveTheirSizesAndTheReaderItsLeadBytes) {
    const variant &v = *GetParam();
    EXPECT_EQ(v.forward_len, v.expected_forward_len);
    EXPECT_EQ(v.reverse_len, v.expected_reverse_len);
    EXPECT_EQ(v.reading_index->first_lead, v.first_lead);
}

// Bisection needs strictly ascending keys, and one code for two characters could read back as only
// one of them. Each entry is therefore checked against its predecessor, against the set of codes
// seen so far, and by a round trip through the reading converter.
TEST_P(VariantTable, ForwardTableIsOneToOneAndReadsBack) {
    const variant &v = *GetParam();
    std::set<unsigned> codes;
    for (int i = 0; i < v.forward_len; ++i) {
        const tab_entry &e = v.forward[i];
        if (i > 0) {
            EXPECT_LT(v.forward[i - 1].key, e.key) << "keys ascend, none repeats";
        }
        // ASCII, surrogates and anything past U+10FFFF have no place among the keys. Placeholders
        // are outside this range too, so the forward table never holds them.
        EXPECT_GE(e.key, 0x80u);
        EXPECT_LE(e.key, 0x10FFFFu);
        EXPECT_FALSE(e.key >= 0xD800 && e.key <= 0xDFFF);
        EXPECT_TRUE(is_code(e.value, v.first_lead)) << std::hex << e.value;
        // insert() reports false in second when the code was there already, which is how a
        // duplicate shows.
        EXPECT_TRUE(codes.insert(e.value).second) << "code " << std::hex << e.value << " twice";
        unsigned ucs4 = 0;
        size_t len = 0;
        // A failed conversion ends the test here, since ucs4 would then hold nothing worth
        // comparing.
        ASSERT_EQ(v.inc_to_ucs4(&ucs4, &len, e.value), 4) << std::hex << e.value;
        EXPECT_EQ(ucs4, e.key) << "writing then reading U+" << std::hex << e.key;
    }
}

// Sorts every reverse entry into one of four kinds: the code its character writes as, a shared
// code, a one-way code or a placeholder. Only the last three are counted; the first kind is what
// remains, and the sum at the end shows that it is as large as the forward table.
TEST_P(VariantTable, ReverseTableReadsEveryCodeAsACharacterThatWrites) {
    const variant &v = *GetParam();
    std::map<unsigned, unsigned> forward;
    for (int i = 0; i < v.forward_len; ++i)
        forward[v.forward[i].key] = v.forward[i].value;
    size_t sharing = 0, placeholders = 0, one_way = 0;
    for (int i = 0; i < v.reverse_len; ++i) {
        const tab_entry &e = v.reverse[i];
        if (i > 0) {
            EXPECT_LT(v.reverse[i - 1].key, e.key) << "keys ascend, none repeats";
        }
        EXPECT_TRUE(is_code(e.key, v.first_lead)) << std::hex << e.key;
        // Must come before the lookup: a placeholder is not a key of the forward table and would
        // be counted as a one-way code. Its value is the minimum plus its own code, so the code
        // can be recovered by subtraction.
        if (e.value >= BIG5_FAMILY_PLACEHOLDER_MIN) {
            EXPECT_EQ(e.value, BIG5_FAMILY_PLACEHOLDER_MIN + e.key);
            ++placeholders;
            continue;
        }
        // Absent from the forward table means the character writes nothing; present with another
        // code means the character is written otherwise. For example, CP950 reads 0xA2CC as U+5341
        // but writes U+5341 as 0xA451, so 0xA2CC counts as sharing.
        auto f = forward.find(e.value);
        if (f == forward.end())
            ++one_way;
        else if (f->second != e.key)
            ++sharing;
    }
    EXPECT_EQ(sharing, v.codes_sharing_a_character);
    EXPECT_EQ(one_way, v.codes_read_one_way);
    // The table's address tells which member is running: four placeholders for HKSCS, none for the
    // other two.
    EXPECT_EQ(placeholders, v.forward == unicode_big5hkscs_tab ? 4u : 0u);
    // Every character that writes has a code that reads as it.
    EXPECT_EQ(static_cast<size_t>(v.forward_len) + sharing + one_way + placeholders,
              static_cast<size_t>(v.reverse_len));
}

// The converter is the reference and the index must give the same answer for each character,
// including "no code". A difference would make the output depend on which of the two a caller
// uses.
TEST_P(VariantTable, DirectIndexAgreesWithTheBisectionOnEveryCodePoint) {
    const variant &v = *GetParam();
    // Runs 0x100 values past the last code point, so that an index that fails to stop at its upper
    // end shows.
    for (unsigned cp = 0x80; cp <= 0x10FFFF + 0x100; ++cp) {
        unsigned inc = 0;
        const int r = v.ucs4_to_inc(&inc, &cp, 4);
        const unsigned code = big5_family_index_code(*v.index, cp);
        ASSERT_EQ(code != 0, r == 4) << "U+" << std::hex << cp;
        if (r == 4) {
            ASSERT_EQ(code, inc) << "U+" << std::hex << cp;
        }
    }
    // Values far above Unicode must also give 0 and not wrap round or be cut down to a character
    // that has a code.
    for (unsigned cp : {0xFFFF0000u, 0xFFFFFFFFu, 0x80000000u})
        EXPECT_EQ(big5_family_index_code(*v.index, cp), 0u);
}

// Covers all 65536 pairs, also those that are no codes, because the index takes whatever two bytes
// it is given and has to answer 0 for the rest.
TEST_P(VariantTable, DirectIndexAgreesWithTheBisectionOnEveryPairOfBytes) {
    const variant &v = *GetParam();
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const unsigned code = (lead << 8) | trail;
            unsigned ucs4 = 0;
            size_t len = 0;
            // With an ASCII lead the converter is not asked and the index must give 0. Lead 0 and
            // trail 0x41, for instance, make the number 0x41, which is a single byte and not a
            // pair.
            const int r = lead < 0x80 ? 0 : v.inc_to_ucs4(&ucs4, &len, code);
            const unsigned indexed = big5_family_index_ucs4(*v.reading_index, lead, trail);
            ASSERT_EQ(indexed != 0, r == 4) << std::hex << code;
            // The value compared may be a placeholder: for the HKSCS codes of two characters both
            // ways must give the same one.
            if (r == 4) {
                ASSERT_EQ(indexed, ucs4) << std::hex << code;
            }
        }
    }
}

// Feeds the reader every pair with a lead of 0x80 or more, then each of those bytes alone, then
// ASCII. What matters most is the length of an illegal sequence: too long, and a following ASCII
// character is swallowed with it.
TEST_P(VariantTable, ReaderAcceptsExactlyItsOwnByteRanges) {
    const variant &v = *GetParam();
    size_t unread_ascii_trail = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        const bool is_lead = lead >= v.first_lead && lead <= 0xFE;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const unsigned char in[2] = {static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail)};
            // A fresh state for each read, so that _errno starts at 0 and an error cannot come
            // from the pair before.
            generic_iconv_state st{};
            unsigned inc = GENERIC_NO_CHAR;
            const int n = v.read(&st, in, 2, &inc);
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            if (!is_lead) {
                ASSERT_EQ(st._errno, EILSEQ);
                // The first byte alone is illegal, whatever follows it, so the trail is read again
                // as the start of something new.
                ASSERT_EQ(n, 1);
            } else if (trail >= 0x40 && trail <= 0x7E && reading_of(v, (lead << 8) | trail) == 0) {
                // A code that reads as nothing leaves its ASCII trail out.
                ASSERT_EQ(st._errno, EILSEQ);
                ASSERT_EQ(n, 1);
                ASSERT_EQ(inc, GENERIC_NO_CHAR);
                // This branch has to precede the next one, whose range 0x40..0x7E would take these
                // pairs as readable.
                ++unread_ascii_trail;
            } else if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)) {
                // An unassigned code with a trail in 0xA1..0xFE also ends up here: the reader
                // hands it on as a pair, and only the conversion finds that it has no character.
                ASSERT_EQ(st._errno, 0);
                ASSERT_EQ(n, 2);
                ASSERT_EQ(inc, (lead << 8) | trail);
            } else {
                // An ASCII byte after a lead is never part of the illegal sequence.
                ASSERT_EQ(st._errno, EILSEQ);
                // After a lead, trail 0x30 gives length 1 and is read again as the digit 0, while
                // 0x80, 0xA0 or 0xFF is taken into the sequence and gives 2.
                ASSERT_EQ(n, trail < 0x80 ? 1 : 2);
                ASSERT_EQ(inc, GENERIC_NO_CHAR);
            }
        }
        generic_iconv_state st{};
        unsigned inc = GENERIC_NO_CHAR;
        const unsigned char alone = static_cast<unsigned char>(lead);
        const int n = v.read(&st, &alone, 1, &inc);
        // A lead at the end of the input may still be completed, so it is EINVAL with nothing
        // taken; a byte that cannot lead is illegal already.
        EXPECT_EQ(st._errno, is_lead ? EINVAL : EILSEQ) << std::hex << lead;
        EXPECT_EQ(n, is_lead ? 0 : 1);
        EXPECT_EQ(inc, GENERIC_NO_CHAR);
    }
    EXPECT_EQ(unread_ascii_trail, v.unread_ascii_trail_codes);
    // An ASCII byte stands for itself and takes one byte, even when a byte that could be a trail
    // comes next.
    for (unsigned b = 0; b < 0x80; ++b) {
        generic_iconv_state st{};
        unsigned inc = GENERIC_NO_CHAR;
        const unsigned char in[2] = {static_cast<unsigned char>(b), 0xA4};
        EXPECT_EQ(v.read(&st, in, 2, &inc), 1);
        EXPECT_EQ(inc, b);
    }
}

// The parameters are the addresses of the three constants, which therefore must outlive the tests.
// The function turns each into its name, so a failure is listed under /BIG5, /CP950 or /HKSCS.
INSTANTIATE_TEST_SUITE_P(Variants, VariantTable, testing::Values(&BIG5, &CP950, &HKSCS),
                         [](const auto &info) { return std::string(info.param->name); });

// The counterpart of reading_of(): 0 means that the character writes nothing.
unsigned code_of(const variant &v, unsigned cp) {
    unsigned inc = 0;
    return v.ucs4_to_inc(&inc, &cp, 4) == 4 ? inc : 0;
}

// Each row in the first list must hold in both directions. The shared codes after it are checked
// for reading only, because their characters write as another code.
TEST(Cp950Table, RowsThatDifferFromBig5) {
    struct row {
        unsigned code, cp;
    };
    for (row r : std::vector<row>{{0xA3E1, 0x20AC},
                                  {0xA145, 0x2027},
                                  {0xA1E3, 0xFF5E},
                                  {0xA241, 0x2215},
                                  {0xA14E, 0xFE51},
                                  {0xA1C2, 0x00AF},
                                  {0xA246, 0xFFE0},
                                  {0xF9F9, 0x2550},
                                  {0xF9FE, 0x2593},
                                  {0xF9D6, 0x7881},
                                  {0xA440, 0x4E00}}) {
        EXPECT_EQ(reading_of(CP950, r.code), r.cp) << std::hex << r.code;
        EXPECT_EQ(code_of(CP950, r.cp), r.code) << std::hex << r.cp;
    }
    // Two codes for one character: the second reads, the first writes.
    for (row r :
         std::vector<row>{{0xA2A4, 0x2550}, {0xF9FA, 0x256D}, {0xA2CC, 0x5341}, {0xA2CE, 0x5345}})
        EXPECT_EQ(reading_of(CP950, r.code), r.cp) << std::hex << r.code;
    // The writing side of the pairs just read: U+5341 writes 0xA451 although 0xA2CC reads as it
    // too.
    EXPECT_EQ(code_of(CP950, 0x5341), 0xA451u);
    EXPECT_EQ(code_of(CP950, 0x2550), 0xF9F9u);
    EXPECT_EQ(code_of(CP950, 0x256D), 0xA27Eu);
    // What plain Big5 writes for these, CP950 reads as something else.
    for (unsigned cp : {0x00A2u, 0x00A3u, 0x00A5u, 0x2022u, 0xFF64u, 0x3041u, 0x0414u})
        EXPECT_EQ(code_of(CP950, cp), 0u) << std::hex << cp;
    // All CP950 characters lie in the Basic Multilingual Plane, unlike those of HKSCS.
    for (int i = 0; i < UNICODE_CP950_TAB_LEN; ++i)
        EXPECT_LE(unicode_cp950_tab[i].key, 0xFFFFu);
}

// Each area maps its codes in order to consecutive code points, 157 to a lead byte. The areas also
// join up in Unicode: 0xFA..0xFE are 5 leads, 785 codes or 0x311, so the second area starts at
// 0xE000 + 0x311 = 0xE311.
TEST(Cp950Table, UserDefinedRowsReadAsThePrivateUseArea) {
    struct area {
        unsigned first, last, first_cp;
    };
    size_t count = 0;
    for (area a : std::vector<area>{{0xFA40, 0xFEFE, 0xE000},
                                    {0x8E40, 0xA0FE, 0xE311},
                                    {0x8140, 0x8DFE, 0xEEB8},
                                    {0xC6A1, 0xC8FE, 0xF6B1}}) {
        unsigned cp = a.first_cp;
        for (unsigned code = a.first; code <= a.last; ++code) {
            // Numbers in the gaps are passed over without advancing cp: 0xFA7E reads as U+E03E and
            // the next code, 0xFAA1, as U+E03F.
            if (!is_code(code, CP950.first_lead))
                continue;
            EXPECT_EQ(reading_of(CP950, code), cp) << std::hex << code;
            EXPECT_EQ(code_of(CP950, cp), code) << std::hex << cp;
            ++cp;
            ++count;
        }
    }
    // The sum of 785, 2983, 2041 and 408 codes, the last area starting in the middle of lead 0xC6.
    EXPECT_EQ(count, 6217u);
    // The last code of the last area, with the code point after it, which must write nothing.
    EXPECT_EQ(code_of(CP950, 0xF848), 0xC8FEu);
    EXPECT_EQ(code_of(CP950, 0xF849), 0u);
    size_t pua_keys = 0;
    for (int i = 0; i < UNICODE_CP950_TAB_LEN; ++i)
        pua_keys += unicode_cp950_tab[i].key >= 0xE000 && unicode_cp950_tab[i].key <= 0xF8FF;
    // No Private Use character is in the table except those of the four areas.
    EXPECT_EQ(pua_keys, count);
    // C6A1..C7FC hold kana in plain Big5; here they are user-defined.
    EXPECT_EQ(reading_of(CP950, 0xC6A1), 0xF6B1u);
}

// Rows that hold both ways come first, then the placeholders, then the codes that only read.
// 0x877B shows a character beyond U+FFFF, which needs more than 16 bits in the tables and indexes.
TEST(HkscsTable, RowsThatDifferFromBig5) {
    struct row {
        unsigned code, cp;
    };
    for (row r : std::vector<row>{{0x8866, 0x00CA},
                                  {0x8840, 0x31C0},
                                  {0x8740, 0x43F0},
                                  {0x877A, 0x3875},
                                  {0x877B, 0x21D53},
                                  {0x87DF, 0x9FCB},
                                  {0xA440, 0x4E00},
                                  {0xA15A, 0x2574},
                                  {0xA1C3, 0xFFE3},
                                  {0xA1C5, 0x02CD},
                                  {0xC6A1, 0x2460},
                                  {0xFEFE, 0x79D4}}) {
        EXPECT_EQ(reading_of(HKSCS, r.code), r.cp) << std::hex << r.code;
        EXPECT_EQ(code_of(HKSCS, r.cp), r.code) << std::hex << r.cp;
    }
    // The four codes of two characters read as placeholders and write back.
    for (const compose_record &c : big5hkscs_compositions) {
        // A placeholder carries its code, so taking off the minimum gives back the number to look
        // up.
        const unsigned code = c.result - BIG5_FAMILY_PLACEHOLDER_MIN;
        EXPECT_EQ(c.seq_len, 2u);
        EXPECT_EQ(reading_of(HKSCS, code), c.result);
        EXPECT_EQ(code_of(HKSCS, c.result), code);
    }
    // Codes that browsers read, read one way: the character writes as its
    // own code, or as nothing.
    struct one_way {
        // What the character writes as, with 0 for nothing. 0xFB48 reads as U+5605, which writes
        // as 0x9DEF, while 0xA3E1 reads as the euro sign, which writes nothing.
        unsigned code, cp, written;
    };
    for (one_way r : std::vector<one_way>{{0xFB48, 0x5605, 0x9DEF},
                                          {0xC6DF, 0x4EDD, 0xC969},
                                          {0xFBF9, 0x5ED0, 0x9DFB},
                                          {0xC6CF, 0x5EF4, 0xFBFD},
                                          {0xFC6C, 0x60A4, 0xA0DC},
                                          {0xC6D3, 0x65E0, 0xFCD3},
                                          {0xFE52, 0x732A, 0x9975},
                                          {0xC6D5, 0x7676, 0xFEC1},
                                          {0xC6D7, 0x96B6, 0x90C4},
                                          {0x8E69, 0x7BB8, 0xBAE6},
                                          {0xA0E4, 0x7250, 0x9455},
                                          {0xA3C0, 0x2400, 0},
                                          {0xA3DF, 0x241F, 0},
                                          {0xA3E0, 0x2421, 0},
                                          {0xA3E1, 0x20AC, 0}}) {
        EXPECT_EQ(reading_of(HKSCS, r.code), r.cp) << std::hex << r.code;
        EXPECT_EQ(code_of(HKSCS, r.cp), r.written) << std::hex << r.cp;
    }
    EXPECT_EQ(reading_of(HKSCS, 0x8766), 0u);
    // 0x8866 reads as the ordinary character U+00CA, so the number a placeholder for it would have
    // must not write. Being in the placeholder range is not enough.
    EXPECT_EQ(code_of(HKSCS, BIG5_FAMILY_PLACEHOLDER_MIN + 0x8866), 0u);
    EXPECT_EQ(code_of(HKSCS, 0xFFFFFFFFu), 0u);
    size_t astral = 0;
    for (int i = 0; i < UNICODE_BIG5HKSCS_TAB_LEN; ++i) {
        const unsigned cp = unicode_big5hkscs_tab[i].key;
        EXPECT_FALSE(cp >= 0xE000 && cp <= 0xF8FF) << "no Private Use code point";
        if (cp > 0xFFFF) {
            EXPECT_EQ(cp >> 16, 2u) << "above U+FFFF only plane 2";
            ++astral;
        }
    }
    EXPECT_EQ(astral, 1713u);
}

}  // namespace
