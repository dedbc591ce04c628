/*
 * The transliteration library, loaded by its build path and called the
 * way the engine calls it: one UCS-4 character in, UCS-4 words out.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "encodings/big5.h"
#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "translit/translit_table.h"

namespace {

using transliterate_fn = int (*)(unsigned *, size_t *, const unsigned *, size_t);

// The engine's buffer holds 11 words; the tests give more, filled with a
// marker, to see that nothing is written past the result.
constexpr size_t ENGINE_WORDS = 11;
constexpr size_t BUFFER_WORDS = 16;
constexpr unsigned MARKER = 0xDEADBEEF;

class TranslitLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        handle_ = dlopen(CJKV_TRANSLIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        fn_ = reinterpret_cast<transliterate_fn>(dlsym(handle_, "transliterate"));
        ASSERT_NE(fn_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (handle_ != nullptr)
            dlclose(handle_);
        handle_ = nullptr;
        fn_ = nullptr;
    }

    struct answer {
        int result;
        size_t length;
        unsigned words[BUFFER_WORDS];
    };

    static answer call(const unsigned *ucs4, size_t ucs4_len) {
        answer a{};
        for (unsigned &w : a.words)
            w = MARKER;
        a.length = 12345;
        a.result = fn_(a.words, &a.length, ucs4, ucs4_len);
        return a;
    }

    // The result as a string, or nothing when the library declines.
    static std::optional<std::u32string> transliterate(char32_t c) {
        const unsigned ucs4 = c;
        const answer a = call(&ucs4, sizeof ucs4);
        if (a.result == 0)
            return std::nullopt;
        std::u32string s;
        for (size_t i = 0; i < a.length / 4 && i < BUFFER_WORDS; ++i)
            s += char32_t(a.words[i]);
        return s;
    }

    static bool has_big5_code(unsigned cp) {
        unsigned inc = 0;
        return ucs4_to_big5_inc(&inc, &cp, sizeof cp) == 4;
    }

    // The writers of the family, for the records that serve the encodings
    // lacking a character.
    using writer = int (*)(unsigned *, const unsigned *, size_t);
    static constexpr writer WRITERS[] = {ucs4_to_big5_inc, ucs4_to_cp950_inc,
                                         ucs4_to_big5hkscs_inc};
    static bool writes(writer w, unsigned cp) {
        unsigned inc = 0;
        return (cp >= 0x20 && cp < 0x7F) || (cp >= 0x80 && w(&inc, &cp, sizeof cp) == 4);
    }

    static void *handle_;
    static transliterate_fn fn_;
};

void *TranslitLibrary::handle_ = nullptr;
transliterate_fn TranslitLibrary::fn_ = nullptr;

struct translit_case {
    char32_t from;
    std::u32string to;
};

TEST_F(TranslitLibrary, answers_from_every_category) {
    const translit_case cases[] = {
        // Simplified ideographs become Traditional ones.
        {U'们', U"們"},
        {U'这', U"這"},
        {U'说', U"說"},
        {U'头', U"頭"},
        // Latin letters lose their diacritics or are spelled out.
        {U'é', U"e"},
        {U'Å', U"A"},
        {U'ß', U"ss"},
        {U'æ', U"ae"},
        {U'Œ', U"OE"},
        {U'ø', U"o"},
        {U'đ', U"d"},
        {U'ł', U"l"},
        // Punctuation, symbols and compatibility forms.
        {U'€', U"EUR"},
        {U'„', U"\""},
        {U'‚', U"'"},
        {U'™', U"(TM)"},
        {U'©', U"(C)"},
        {U'®', U"(R)"},
        {U'½', U"1/2"},
        {U'\u00A0', U" "},
        {U'²', U"2"},
        {U'ﬁ', U"fi"},
        {U'\u212B', U"A"},
        // Outside the BMP.
        {U'\U0001D400', U"A"},
        // Invisible characters are dropped, variation selectors too.
        {U'\u200B', U""},
        {U'\uFEFF', U""},
        {U'\uFE0F', U""},
        // Ideographs whose ICU Traditional form has no Big5 code take the
        // first Unihan variant that has one; semantic variants only as reviewed.
        {U'启', U"啟"},
        {U'钩', U"鉤"},
        {U'缰', U"韁"},
        {U'衆', U"眾"},
        {U'羣', U"群"},
        {U'廼', U"迺"},
        {U'\U000200D3', U"昜"} /* Extension B, kTraditionalVariant */,
        // Near forms of punctuation, arrows and mathematical signs.
        {U'\u2027', U"\u2022"},
        {U'\u30FB', U"\u00B7"},
        {U'\uFF65', U"\u00B7"},
        {U'⇒', U"=>"},
        {U'⟶', U"→"},
        {U'↔', U"<->"},
        {U'≤', U"≦"},
        {U'≈', U"≒"},
        {U'∑', U"Σ"},
        {U'∇', U"▽"},
        {U'〜', U"∼"},
        {U'┻', U"┴"} /* heavy lines as light */,
        // Pictographs with a text form that readers agree on.
        {U'✓', U"v"},
        {U'✔', U"v"},
        {U'✗', U"x"},
        {U'❤', U"<3"},
        {U'☺', U":)"},
        {U'\U0001F600', U":D"},
        {U'\U0001F44D', U"+1"},
        // Best fits: what peers write where an encoding of the family lacks
        // the character. CP950 lacks ¢ £ ¥ • and ∼; Big5 lacks ～ and ￠.
        {U'¢', U"￠"},
        {U'£', U"￡"},
        {U'¥', U"￥"},
        {U'•', U"‧"},
        {U'\u223C', U"～"},
        {U'～', U"\u223C"},
        {U'￠', U"¢"},
        {U'\u2215', U"／"},
        {U'\uFE51', U"､"},
    };
    for (const translit_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c.from));
        EXPECT_EQ(transliterate(c.from), std::optional<std::u32string>(c.to));
    }
}

TEST_F(TranslitLibrary, declines_what_it_has_no_record_for) {
    // Characters with Big5 codes (the engine never asks for them) and
    // characters that nothing stands for.
    const char32_t declined[] = {U'a',
                                 U'中',
                                 U'“',
                                 U'\u2013',
                                 U'\u0E01',
                                 U'\U0001F363',
                                 U'\uFFFF',
                                 char32_t(0x110000),
                                 char32_t(0xFFFFFFFF)};
    for (char32_t c : declined) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c));
        EXPECT_EQ(transliterate(c), std::nullopt);
    }
}

TEST_F(TranslitLibrary, declines_anything_but_one_character) {
    const unsigned two[] = {0x4EEC, 0x4EEC};
    for (size_t len : {size_t{0}, size_t{3}, size_t{8}}) {
        SCOPED_TRACE(len);
        const answer a = call(two, len);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.words[0], MARKER);
    }
}

// The hand review of semantic variants: no rejected pair comes back.
TEST_F(TranslitLibrary, rejected_semantic_variants_stay_unused) {
    std::ifstream review(CJKV_TRANSLIT_REVIEW);
    ASSERT_TRUE(review) << CJKV_TRANSLIT_REVIEW;
    const std::regex rejected(R"(^- U\+([0-9A-F]+) \S+ U\+([0-9A-F]+))");
    size_t checked = 0;
    for (std::string line; std::getline(review, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, rejected))
            continue;
        const char32_t from = char32_t(std::stoul(m[1].str(), nullptr, 16));
        const char32_t to = char32_t(std::stoul(m[2].str(), nullptr, 16));
        SCOPED_TRACE(line);
        EXPECT_NE(transliterate(from), std::optional<std::u32string>(std::u32string(1, to)));
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// Every record, found by asking for every code point: the result fits the
// engine's buffer in whole words, nothing is written past it, and in each
// encoding of the family that lacks the character, every result character
// has a code. Most records serve all three (Big5 lacks the character);
// the best fits serve CP950 alone, or Big5 and Big5-HKSCS.
TEST_F(TranslitLibrary, every_record_is_fit_for_the_engine) {
    size_t records = 0, for_big5 = 0, for_cp950_only = 0;
    for (unsigned cp = 0; cp <= 0x10FFFF; ++cp) {
        const answer a = call(&cp, sizeof cp);
        if (a.result == 0)
            continue;
        ++records;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp);
        ASSERT_EQ(a.length % 4, 0u);
        ASSERT_LE(a.length, ENGINE_WORDS * 4);
        const size_t words = a.length / 4;
        for (size_t i = words; i < BUFFER_WORDS; ++i)
            ASSERT_EQ(a.words[i], MARKER) << i;
        size_t served = 0;
        for (writer w : WRITERS) {
            if (writes(w, cp))
                continue;
            ++served;
            for (size_t i = 0; i < words; ++i) {
                if (!writes(w, a.words[i])) {
                    // Outside Big5 the table promises nothing but its best fits.
                    if (w == ucs4_to_big5_inc || has_big5_code(cp))
                        ADD_FAILURE() << "result word " << i << " U+" << a.words[i];
                }
            }
        }
        EXPECT_GT(served, 0u) << "every encoding of the family writes it";
        if (!has_big5_code(cp))
            ++for_big5;
        else
            ++for_cp950_only;
    }
    EXPECT_EQ(records, cjkv_translit::TABLE.record_count);
    EXPECT_EQ(for_cp950_only, 9u);  // ¢ £ ¥ • ‾ ∼ ☉ ♁ ､
    EXPECT_EQ(for_big5 + for_cp950_only, records);
}

// The table as compiled into the library, record by record: each is found
// and answers its own words, the first and the last included (the search
// over the records must reach both ends).
TEST_F(TranslitLibrary, finds_every_record_of_its_table) {
    const cjkv_translit::translit_table &t = cjkv_translit::TABLE;
    ASSERT_GT(t.record_count, 1u);
    for (size_t i = 0; i < t.record_count; ++i) {
        const cjkv_translit::translit_record &r = t.records[i];
        SCOPED_TRACE(testing::Message() << "record " << i << " U+" << std::hex << r.code_point);
        const answer a = call(&r.code_point, sizeof r.code_point);
        ASSERT_EQ(a.result, 1);
        ASSERT_EQ(a.length, r.count * sizeof(unsigned));
        for (size_t w = 0; w < r.count; ++w)
            ASSERT_EQ(a.words[w], t.words[r.first + w]) << w;
    }
    // Just past either end, nothing.
    const unsigned below = t.records[0].code_point - 1;
    const unsigned above = t.records[t.record_count - 1].code_point + 1;
    EXPECT_EQ(call(&below, sizeof below).result, 0);
    EXPECT_EQ(call(&above, sizeof above).result, 0);
}

// The library keeps nothing between calls: threads that call it at once
// get what one thread gets (and ThreadSanitizer, in its build, sees no race).
TEST_F(TranslitLibrary, calls_at_once_agree_with_one_thread) {
    constexpr unsigned FIRST = 0x3400, LAST = 0xA000;
    auto answers = [] {
        std::vector<std::u32string> out;
        for (unsigned cp = FIRST; cp < LAST; ++cp)
            out.push_back(transliterate(cp).value_or(U"-"));
        return out;
    };
    const std::vector<std::u32string> expected = answers();
    std::vector<std::vector<std::u32string>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&g, &answers] { g = answers(); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_TRUE(g == expected);
}

}  // namespace
