// The Unicode-to-Big5 table: every count, range, run and row that the
// table must meet, checked over the compiled data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "encodings/big5.h"

namespace {

// The compiled table of code point and Big5 code pairs is checked here as plain data, without
// calling a converter. Small helpers scan the array directly or turn it into two ordered maps, one
// per direction, which are built on first use and then shared by the tests. The counting tests
// partition the same records by Big5 region, by lead byte and by Unicode block, and tie each
// partition back to the total. The row tests then pin which character belongs to which code. A
// last test checks the page index against the high byte of the keys.
constexpr size_t kCount = sizeof unicode_big5_tab / sizeof unicode_big5_tab[0];

// The two ranges hold 63 and 94 values, so a lead byte has 157 possible trail bytes. The region
// and lead byte counts below are built from these three numbers.
bool is_trail(unsigned t) {
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

bool is_valid_code(unsigned code) {
    const unsigned lead = code >> 8;
    return code <= 0xFFFF && lead >= 0xA1 && lead <= 0xFE && is_trail(code & 0xFF);
}

// The next valid two-byte code: 7E steps to A1, FE to the next lead's 40.
unsigned next_code(unsigned code) {
    // The argument must itself be a valid code, because the gap is recognised only from its last
    // byte before it, 7E or FE.
    const unsigned t = code & 0xFF;
    if (t == 0x7E)
        return code - 0x7E + 0xA1;
    // Adding 0x140 carries into the lead byte: A1FE becomes A100 + 140 = A240.
    if (t == 0xFE)
        return code - 0xFE + 0x140;
    return code + 1;
}

// Maps a Big5 code to its code point. Since emplace keeps the first of two equal keys, a repeated
// code would vanish here silently; ShapeOfTheRecords looks for repeats in the array itself.
const std::map<unsigned, unsigned> &by_code() {
    static const std::map<unsigned, unsigned> m = [] {
        std::map<unsigned, unsigned> r;
        for (const tab_entry &e : unicode_big5_tab)
            r.emplace(e.value, e.key);
        return r;
    }();
    return m;
}

// The opposite direction, code point to Big5 code, used to show that a character has a certain
// code or none at all.
const std::map<unsigned, unsigned> &by_ucs4() {
    static const std::map<unsigned, unsigned> m = [] {
        std::map<unsigned, unsigned> r;
        for (const tab_entry &e : unicode_big5_tab)
            r.emplace(e.key, e.value);
        return r;
    }();
    return m;
}

// Both bounds are inclusive. The scan reads the array and not by_code(), so a repeated code would
// be counted twice rather than hidden.
size_t records_between(unsigned lo, unsigned hi) {
    size_t n = 0;
    for (const tab_entry &e : unicode_big5_tab)
        n += e.value >= lo && e.value <= hi;
    return n;
}

// Same inclusive count over the code points, the other column of the table.
size_t keys_between(unsigned lo, unsigned hi) {
    size_t n = 0;
    for (const tab_entry &e : unicode_big5_tab)
        n += e.key >= lo && e.key <= hi;
    return n;
}

// A run: `count` consecutive valid codes from `big5` against consecutive
// code points from `ucs4`.
struct Run {
    unsigned big5;
    unsigned ucs4;
    unsigned count;
};

// A missing record ends this helper at once, since ASSERT returns from the function it stands in,
// but the calling test carries on with its later checks. A wrong code point is reported and the
// run continues.
void expect_runs(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        unsigned code = run.big5;
        // The code moves with next_code while the code point simply grows by one, so a run may
        // cross the trail byte gap. {A17D, FE59, 6} covers A17D, A17E and A1A1 to A1A4, against
        // U+FE59 to U+FE5E.
        for (unsigned i = 0; i < run.count; ++i, code = next_code(code)) {
            auto it = by_code().find(code);
            ASSERT_NE(it, by_code().end()) << std::hex << "no record for " << code;
            EXPECT_EQ(it->second, run.ucs4 + i) << std::hex << "at " << code;
        }
    }
}

TEST(Big5Table, ShapeOfTheRecords) {
    ASSERT_EQ(kCount, 13710u);
    std::vector<unsigned> values;
    for (size_t i = 0; i < kCount; ++i) {
        const tab_entry &e = unicode_big5_tab[i];
        // Strictly ascending keys are what a bisection depends on, and they also rule out a code
        // point with two records.
        if (i > 0) {
            EXPECT_LT(unicode_big5_tab[i - 1].key, e.key) << "at index " << i;
        }
        EXPECT_GE(e.key, 0xA2u);
        EXPECT_LE(e.key, 0xFF64u);
        EXPECT_FALSE(e.key >= 0xE000 && e.key <= 0xF8FF) << std::hex << e.key;
        EXPECT_TRUE(is_valid_code(e.value) && (e.value >> 8) <= 0xF9) << std::hex << e.value;
        values.push_back(e.value);
    }
    // Records are ordered by code point, so equal Big5 codes could lie far apart. Sorting a copy
    // of the codes brings them side by side for adjacent_find.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end())
        << "a Big5 code occurs twice";
}

TEST(Big5Table, RecordsPerRegion) {
    struct Region {
        unsigned lo, hi;
        size_t valid, records;
    };
    // Valid is the number of well-formed codes in the range and records the number in use. For
    // A140 to A3BF that is two full leads of 157, plus 63 and 31 for lead A3, giving 408; seven of
    // them have no record, which leaves 401.
    const Region regions[] = {
        {0xA140, 0xA3BF, 408, 401}, {0xA3C0, 0xA3FE, 63, 0},      {0xA440, 0xC67E, 5401, 5401},
        {0xC6A1, 0xC8FE, 408, 249}, {0xC940, 0xF9D5, 7652, 7652}, {0xF9D6, 0xF9FE, 41, 7},
        {0xFA40, 0xFEFE, 785, 0},
    };
    size_t total = 0;
    for (const Region &r : regions) {
        size_t valid = 0;
        for (unsigned c = r.lo; c <= r.hi; ++c)
            valid += is_valid_code(c);
        EXPECT_EQ(valid, r.valid) << std::hex << r.lo;
        EXPECT_EQ(records_between(r.lo, r.hi), r.records) << std::hex << r.lo;
        total += r.records;
    }
    // The regions do not overlap, so a sum equal to the table length means that no record lies
    // outside them.
    EXPECT_EQ(total, kCount);
    // The full regions hold every valid code.
    for (unsigned c = 0xA440; c <= 0xC67E; c = next_code(c))
        EXPECT_TRUE(by_code().count(c));
    for (unsigned c = 0xC940; c <= 0xF9D5; c = next_code(c))
        EXPECT_TRUE(by_code().count(c));
}

TEST(Big5Table, RecordsPerLeadByte) {
    std::array<size_t, 256> per_lead{};
    for (const tab_entry &e : unicode_big5_tab)
        ++per_lead[e.value >> 8];
    size_t leads = 0;
    // The expected values follow from 157 trail bytes per lead. A1 lacks four codes and A2 three,
    // A3 stops at A3BF (63 + 31 = 94), C7 lacks its last two, and F9 stops at F9DC (63 + 60 =
    // 123). Leads not named here, C8 among them, must have no records.
    for (unsigned lead = 0; lead < 256; ++lead) {
        size_t expected = 0;
        if (lead == 0xA1)
            expected = 153;
        else if (lead == 0xA2)
            expected = 154;
        else if (lead == 0xA3)
            expected = 94;
        else if (lead >= 0xA4 && lead <= 0xC6)
            expected = 157;
        else if (lead == 0xC7)
            expected = 155;
        else if (lead >= 0xC9 && lead <= 0xF8)
            expected = 157;
        else if (lead == 0xF9)
            expected = 123;
        EXPECT_EQ(per_lead[lead], expected) << std::hex << "lead " << lead;
        leads += per_lead[lead] != 0;
    }
    // A1 to C7 are 39 leads and C9 to F9 are 49, 88 together.
    EXPECT_EQ(leads, 88u);
}

TEST(Big5Table, KeysPerUnicodeBlock) {
    struct Block {
        const char *name;
        unsigned lo, hi;
        size_t keys;
    };
    const Block blocks[] = {
        {"Latin-1 Supplement", 0x0080, 0x00FF, 9},
        {"Spacing Modifier Letters", 0x02B0, 0x02FF, 5},
        {"Greek and Coptic", 0x0370, 0x03FF, 48},
        {"Cyrillic", 0x0400, 0x04FF, 56},
        {"General Punctuation", 0x2000, 0x206F, 13},
        {"Letterlike Symbols", 0x2100, 0x214F, 3},
        {"Number Forms", 0x2150, 0x218F, 10},
        {"Arrows", 0x2190, 0x21FF, 8},
        {"Mathematical Operators", 0x2200, 0x22FF, 20},
        {"Enclosed Alphanumerics", 0x2460, 0x24FF, 20},
        {"Box Drawing", 0x2500, 0x257F, 22},
        {"Block Elements", 0x2580, 0x259F, 17},
        {"Geometric Shapes", 0x25A0, 0x25FF, 15},
        {"Miscellaneous Symbols", 0x2600, 0x26FF, 6},
        {"CJK Symbols and Punctuation", 0x3000, 0x303F, 29},
        {"Hiragana", 0x3040, 0x309F, 85},
        {"Katakana", 0x30A0, 0x30FF, 87},
        {"Bopomofo", 0x3100, 0x312F, 37},
        {"Enclosed CJK Letters and Months", 0x3200, 0x32FF, 1},
        {"CJK Compatibility", 0x3300, 0x33FF, 11},
        {"CJK Unified Ideographs", 0x4E00, 0x9FFF, 13068},
        {"CJK Compatibility Ideographs", 0xF900, 0xFAFF, 2},
        {"CJK Compatibility Forms", 0xFE30, 0xFE4F, 27},
        {"Small Form Variants", 0xFE50, 0xFE6F, 23},
        {"Halfwidth and Fullwidth Forms", 0xFF00, 0xFFEF, 88},
    };
    size_t total = 0;
    for (const Block &b : blocks) {
        EXPECT_EQ(keys_between(b.lo, b.hi), b.keys) << b.name;
        total += b.keys;
    }
    // As with the Big5 regions, disjoint blocks that add up to the whole table leave no room for a
    // key elsewhere.
    EXPECT_EQ(total, kCount) << "keys outside the listed blocks";

    // The keys are collected in table order, so the comparison with the ascending list checks
    // their order as well as their values.
    std::vector<unsigned> latin1;
    for (const tab_entry &e : unicode_big5_tab)
        if (e.key <= 0xFF)
            latin1.push_back(e.key);
    EXPECT_EQ(latin1,
              (std::vector<unsigned>{0xA2, 0xA3, 0xA5, 0xA7, 0xB0, 0xB1, 0xB7, 0xD7, 0xF7}));

    // The start values are the opposite extremes, so the first ideograph found replaces both.
    unsigned lowest = 0xFFFFFFFF, highest = 0;
    for (const tab_entry &e : unicode_big5_tab)
        if (e.key >= 0x4E00 && e.key <= 0x9FFF) {
            lowest = std::min(lowest, e.key);
            highest = std::max(highest, e.key);
        }
    EXPECT_EQ(lowest, 0x4E00u);
    EXPECT_EQ(highest, 0x9FA4u);
}

TEST(Big5Table, SymbolAreaRows) {
    // A row with count 1 is a single pair. Longer runs split where the code points jump: the Greek
    // capitals take 17 codes from U+0391 to U+03A1, then resume at U+03A3 because U+03A2 is
    // skipped.
    expect_runs({
        {0xA140, 0x3000, 1}, {0xA141, 0xFF0C, 1},  {0xA142, 0x3001, 2},  {0xA144, 0xFF0E, 1},
        {0xA145, 0x2022, 1}, {0xA146, 0xFF1B, 1},  {0xA147, 0xFF1A, 1},  {0xA148, 0xFF1F, 1},
        {0xA149, 0xFF01, 1}, {0xA14A, 0xFE30, 1},  {0xA14B, 0x2026, 1},  {0xA14C, 0x2025, 1},
        {0xA14D, 0xFE50, 1}, {0xA14E, 0xFF64, 1},  {0xA14F, 0xFE52, 1},  {0xA150, 0x00B7, 1},
        {0xA151, 0xFE54, 4}, {0xA155, 0xFF5C, 1},  {0xA156, 0x2013, 1},  {0xA157, 0xFE31, 1},
        {0xA158, 0x2014, 1}, {0xA159, 0xFE33, 1},  {0xA15B, 0xFE34, 1},  {0xA15C, 0xFE4F, 1},
        {0xA15D, 0xFF08, 2}, {0xA17D, 0xFE59, 6},  {0xA1D1, 0x00D7, 1},  {0xA1D2, 0x00F7, 1},
        {0xA1D3, 0x00B1, 1}, {0xA1FC, 0x2225, 1},  {0xA1FD, 0x2223, 1},  {0xA241, 0xFF0F, 1},
        {0xA242, 0xFF3C, 1}, {0xA243, 0xFF04, 1},  {0xA244, 0x00A5, 1},  {0xA245, 0x3012, 1},
        {0xA246, 0x00A2, 1}, {0xA247, 0x00A3, 1},  {0xA248, 0xFF05, 1},  {0xA249, 0xFF20, 1},
        {0xA24A, 0x2103, 1}, {0xA24B, 0x2109, 1},  {0xA24C, 0xFE69, 3},  {0xA258, 0x00B0, 1},
        {0xA259, 0x5159, 1}, {0xA25A, 0x515B, 1},  {0xA25B, 0x515E, 1},  {0xA25C, 0x515D, 1},
        {0xA25D, 0x5161, 1}, {0xA25E, 0x5163, 1},  {0xA25F, 0x55E7, 1},  {0xA260, 0x74E9, 1},
        {0xA261, 0x7CCE, 1}, {0xA2AF, 0xFF10, 10}, {0xA2B9, 0x2160, 10}, {0xA2C3, 0x3021, 9},
        {0xA2CD, 0x5344, 1}, {0xA2CF, 0xFF21, 26}, {0xA2E9, 0xFF41, 26}, {0xA344, 0x0391, 17},
        {0xA355, 0x03A3, 7}, {0xA35C, 0x03B1, 17}, {0xA36D, 0x03C3, 7},  {0xA374, 0x3105, 37},
        {0xA3BB, 0x02D9, 1}, {0xA3BC, 0x02C9, 2},  {0xA3BE, 0x02C7, 1},  {0xA3BF, 0x02CB, 1},
    });

    // Brackets: each horizontal pair is followed by the vertical pair of
    // the same shape, U+FE35 onwards two by two.
    for (unsigned k = 0; k < 8; ++k) {
        // Each step of four codes passes one horizontal and one vertical pair. k = 0 gives A15F
        // and A160, k = 7 gives A17B and A17C; all stay below 7E, so plain addition is enough.
        const unsigned vertical = 0xA15F + 4 * k;
        EXPECT_EQ(by_code().at(vertical), 0xFE35 + 2 * k) << std::hex << vertical;
        EXPECT_EQ(by_code().at(vertical + 1), 0xFE36 + 2 * k) << std::hex << vertical;
    }
    EXPECT_EQ(by_code().at(0xA17B), 0xFE43u);

    // These nine codes lie within one trail range, so ++c suffices. The next loop crosses from
    // A27E to A2A1 and needs next_code. In both, at() throws if a code has no record.
    for (unsigned c = 0xA24F; c <= 0xA257; ++c) {
        const unsigned u = by_code().at(c);
        EXPECT_TRUE(u >= 0x338E && u <= 0x33D5) << std::hex << c << " -> " << u;
    }
    for (unsigned c = 0xA262; c <= 0xA2AE; c = next_code(c)) {
        const unsigned u = by_code().at(c);
        EXPECT_TRUE((u >= 0x2500 && u <= 0x2595) || (u >= 0x25E2 && u <= 0x25E5))
            << std::hex << c << " -> " << u;
    }
    // Every other code of the symbol area has a record.
    const unsigned missing[] = {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE};
    // The sweep visits 408 valid codes and expects seven of them to be absent, which agrees with
    // the 401 records counted for this region.
    for (unsigned c = 0xA140; c <= 0xA3BF; c = next_code(c)) {
        const bool absent =
            std::find(std::begin(missing), std::end(missing), c) != std::end(missing);
        EXPECT_EQ(by_code().count(c), absent ? 0u : 1u) << std::hex << c;
    }
}

TEST(Big5Table, KanaCyrillicAndEnclosedDigitRuns) {
    // The Cyrillic runs break around U+0401 and U+0451, which are placed after U+0415 and U+0435
    // although their code points lie outside the sequence.
    expect_runs({
        {0xC6A1, 0x30FE, 1},
        {0xC6A2, 0x309D, 2},
        {0xC6A4, 0x3005, 1},
        {0xC6A5, 0x3041, 83},
        {0xC6F8, 0x30A1, 86},
        {0xC7B1, 0x0414, 2},
        {0xC7B3, 0x0401, 1},
        {0xC7B4, 0x0416, 7},
        {0xC7BB, 0x0423, 19},
        {0xC7CE, 0x0451, 1},
        {0xC7CF, 0x0436, 26},
        {0xC7E9, 0x2460, 10},
        {0xC7F3, 0x2474, 10},
    });
    // The runs end exactly at C7B0, C7E8 and C7FC.
    unsigned c = 0xC6F8;
    // A run of 86 codes has its last one 85 steps from the first: 6 steps to C6FE, 1 to C740, 62
    // to C77E, 1 to C7A1 and 15 to C7B0.
    for (int i = 0; i < 85; ++i)
        c = next_code(c);
    EXPECT_EQ(c, 0xC7B0u);
    EXPECT_EQ(records_between(0xC7FD, 0xC8FE), 0u);
    // These ten capitals are the ones the runs above leave out, between U+0410 and U+0422.
    for (unsigned u :
         {0x410u, 0x411u, 0x412u, 0x413u, 0x41Du, 0x41Eu, 0x41Fu, 0x420u, 0x421u, 0x422u})
        EXPECT_EQ(by_ucs4().count(u), 0u) << std::hex << u;
}

TEST(Big5Table, IdeographRegions) {
    for (unsigned c = 0xA440; c <= 0xC67E; c = next_code(c)) {
        const unsigned u = by_code().at(c);
        EXPECT_TRUE(u >= 0x4E00 && u <= 0x9FFF) << std::hex << c;
    }
    for (unsigned c = 0xC940; c <= 0xF9D5; c = next_code(c)) {
        const unsigned u = by_code().at(c);
        // Two codes in this region map to compatibility ideographs outside 4E00 to 9FFF; they are
        // the two keys counted for that block above. Zero marks the ordinary case.
        const unsigned expected = c == 0xC94A ? 0xFA0C : c == 0xDDFC ? 0xFA0D : 0;
        if (expected != 0) {
            EXPECT_EQ(u, expected);
        } else {
            EXPECT_TRUE(u >= 0x4E00 && u <= 0x9FFF) << std::hex << c;
        }
    }
    expect_runs({{0xF9D6, 0x7881, 1},
                 {0xF9D7, 0x92B9, 1},
                 {0xF9D8, 0x88CF, 1},
                 {0xF9D9, 0x58BB, 1},
                 {0xF9DA, 0x6052, 1},
                 {0xF9DB, 0x7CA7, 1},
                 {0xF9DC, 0x5AFA, 1}});
    EXPECT_EQ(records_between(0xF9DD, 0xF9FE), 0u);
}

TEST(Big5Table, TellingRows) {
    // The table is sorted by code point, so its first and last records hold the lowest and highest
    // keys.
    EXPECT_EQ(unicode_big5_tab[0].key, 0xA2u);
    EXPECT_EQ(unicode_big5_tab[0].value, 0xA246u);
    EXPECT_EQ(unicode_big5_tab[kCount - 1].key, 0xFF64u);
    EXPECT_EQ(unicode_big5_tab[kCount - 1].value, 0xA14Eu);
    // The last four characters of these rows could be confused with A2CC, A2CE, A1FE and A240,
    // codes that have no record in this table.
    const std::pair<unsigned, unsigned> rows[] = {
        {0x3000, 0xA140}, {0x4E00, 0xA440}, {0x9FA4, 0xF9A1}, {0x5AFA, 0xF9DC},
        {0x5341, 0xA451}, {0x5345, 0xA4CA}, {0xFF0F, 0xA241}, {0xFF3C, 0xA242},
    };
    for (auto [u, code] : rows)
        EXPECT_EQ(by_ucs4().at(u), code) << std::hex << u;
    EXPECT_EQ(by_code().begin()->first, 0xA140u);
    EXPECT_EQ(by_code().rbegin()->first, 0xF9DCu);
}

TEST(Big5Table, CodePointsWithoutRecord) {
    std::vector<unsigned> none = {0xA4,   0xAF,   0x2CD,  0x410,  0x2015, 0x2027,
                                  0x20AC, 0x2215, 0x2574, 0xFF5E, 0xFFE3, 0xFFFD};
    // Adds the code points from U+0080 up to U+00A1, right below the first key of the table.
    for (unsigned u = 0x80; u <= 0xA1; ++u)
        none.push_back(u);
    for (unsigned u : none)
        EXPECT_EQ(by_ucs4().count(u), 0u) << std::hex << u;
    EXPECT_EQ(keys_between(0xE000, 0xF8FF), 0u);
    EXPECT_EQ(keys_between(0x10000, 0xFFFFFFFF), 0u);
}

}  // namespace

// The page index that narrows the bisection brackets exactly the keys of
// each page.
TEST(Big5Table, PageIndexBracketsEachPage) {
    // Entry 256 closes the last page, so the index has one entry more than there are pages. With
    // the ends fixed at 0 and the table length, the brackets together reach each record.
    EXPECT_EQ(unicode_big5_page_start[0], 0);
    EXPECT_EQ(unicode_big5_page_start[256], UNICODE_BIG5_TAB_LEN);
    for (unsigned page = 0; page < 256; ++page) {
        // A page without keys has equal start and end and the loop body does not run. Page 00
        // holds the nine Latin-1 keys, so its bracket is 0 to 9, and page 01, which has none, is 9
        // to 9.
        for (unsigned i = unicode_big5_page_start[page]; i < unicode_big5_page_start[page + 1]; ++i)
            ASSERT_EQ(unicode_big5_tab[i].key >> 8, page) << "record " << i;
    }
}
