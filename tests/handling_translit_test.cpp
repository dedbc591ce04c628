/*
 * The transliteration call for characters without a Big5 code, through
 * the tests' own library (translit_stub), which this build of the module
 * loads from its compiled-in path.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"
#include "translit_stub.h"

using test_support::call_outcome;
using test_support::convert;
using test_support::FAILED;
using test_support::handle;

namespace {

/* The UTF-8 form of a character below U+0800. */
std::string utf8(unsigned cp) {
    // Holds for U+0080 to U+07FF, the range of two-byte forms: the lead takes the bits above the
    // low six, the second byte the low six. For U+00E9, 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29,
    // which gives C3 A9.
    const char form[] = {static_cast<char>(0xC0 | (cp >> 6)),
                         static_cast<char>(0x80 | (cp & 0x3F))};
    // The array has no terminating NUL, so the length must be passed.
    return std::string(form, sizeof form);
}

/* Joined by append: GCC 12 at -O3 misreports string operator+ (-Wrestrict). */
std::string join(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts)
        s.append(p.data(), p.size());
    return s;
}

// A row has no field for the input consumed. The test expects all of it on success and none on
// failure, so a failing row must fail at its first character.
struct translit_case {
    const char *name;
    int flags;
    std::string input;
    std::string output;
    // Counts the input bytes of the characters without a Big5 code, whatever replaces them:
    // "several_in_a_row" gives 2 + 2 = 4, and its U+4E00 adds nothing.
    size_t result;
    int error = 0;
    size_t room = 64;
};

using namespace translit_stub;

// An answer of eleven characters, 44 bytes of UCS-4, is taken, while claimed lengths of 48, 6 and
// 3 bytes fall back to "?". The mixed answer needs 1 + 2 + 1 = 4 bytes of output, hence the rooms
// of 3 and 4.
const translit_case translit_cases[] = {
    {"one_character", NON_ID_TRANSLIT, join({"x", utf8(TO_E), "y"}), "xey", 2},
    {"two_characters", NON_ID_TRANSLIT, utf8(TO_AE), "AE", 2},
    {"two_byte_big5_character_among_others", NON_ID_TRANSLIT, utf8(TO_MIXED),
     "a\xA4\x40"
     "b",
     2},
    {"whole_buffer", NON_ID_TRANSLIT, utf8(TO_ELEVEN), "abcdefghijk", 2},
    {"several_in_a_row", NON_ID_TRANSLIT, join({utf8(TO_E), utf8(TO_AE), "\xE4\xB8\x80"}),
     "eAE\xA4\x40", 4},
    {"any_nonzero_return_is_an_answer", NON_ID_TRANSLIT, utf8(RETURNS_TWO), "e", 2},
    {"empty_answer_drops_the_character", NON_ID_TRANSLIT, join({"x", utf8(TO_NOTHING), "y"}), "xy",
     2},
    {"declined", NON_ID_TRANSLIT, utf8(DECLINED), "?", 2},
    {"answer_that_big5_cannot_take", NON_ID_TRANSLIT, utf8(TO_UNMAPPABLE), "?", 2},
    {"longer_than_the_buffer", NON_ID_TRANSLIT, utf8(CLAIMS_48_BYTES), "?", 2},
    {"not_whole_words", NON_ID_TRANSLIT, utf8(CLAIMS_6_BYTES), "?", 2},
    {"less_than_a_word", NON_ID_TRANSLIT, utf8(CLAIMS_3_BYTES), "?", 2},
    {"flag_not_set", 0, utf8(TO_E), "?", 2},
    {"skip_comes_first", NON_ID_SKIP | NON_ID_TRANSLIT, join({"x", utf8(TO_E)}), "x", 2},
    {"escape_comes_first", NON_ID_TO_HEX | NON_ID_TRANSLIT, utf8(TO_E), "NI--C3NI--A9", 2},
    /* The answer is written all or nothing. */
    {"answer_without_room", NON_ID_TRANSLIT, utf8(TO_AE), "", FAILED, E2BIG, 1},
    {"mixed_answer_one_byte_short", NON_ID_TRANSLIT, utf8(TO_MIXED), "", FAILED, E2BIG, 3},
    {"mixed_answer_exactly_fits", NON_ID_TRANSLIT, utf8(TO_MIXED),
     "a\xA4\x40"
     "b",
     2, 0, 4},
};

/* Failure messages name the case instead of dumping its bytes. */
void PrintTo(const translit_case &c, std::ostream *os) {
    *os << c.name;
}

class TranslitTable : public testing::TestWithParam<translit_case> {};

TEST_P(TranslitTable, replaces_as_the_library_answers) {
    const translit_case &c = GetParam();
    handle h(c.flags);
    ASSERT_TRUE(h.is_open());
    // Checked in every row, those that expect "?" included: without the library they would pass
    // for the wrong reason.
    ASSERT_NE(generic_load_transliterator(h.state()), nullptr) << "the test library was not loaded";
    const call_outcome r = convert(h, c.input, c.room);
    EXPECT_EQ(test_support::hex(r.output), test_support::hex(c.output));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.consumed, c.error == 0 ? c.input.size() : 0u);
}

INSTANTIATE_TEST_SUITE_P(Library, TranslitTable, testing::ValuesIn(translit_cases),
                         test_support::case_name);

/* Records each call before handing it to the library. */
struct call_log {
    // The module calls through a plain function pointer that carries no object, so the log and the
    // real function are static. They outlive a test, which is why SetUp resets both.
    static inline transliterate_fn_t library = nullptr;
    static inline std::vector<std::vector<unsigned>> calls;

    static int record(unsigned *translit, size_t *translit_len, const unsigned *ucs4,
                      size_t ucs4_len) {
        // The length arrives in bytes, so dividing by 4 gives the number of UCS-4 units. The raw
        // length is then appended, and one U+00E9 is logged as {0xE9, 4}.
        calls.emplace_back(ucs4, ucs4 + ucs4_len / 4);
        calls.back().push_back(static_cast<unsigned>(ucs4_len));
        return library(translit, translit_len, ucs4, ucs4_len);
    }
};

class TranslitCalls : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.is_open());
        // Loading must come before the swap below, since the pointer saved there has to be the
        // library's own function.
        ASSERT_NE(generic_load_transliterator(h.state()), nullptr);
        call_log::library = h.state()->transliterate_fn;
        call_log::calls.clear();
        h.state()->transliterate_fn = call_log::record;
    }
    // Runs before the member handle is destroyed, so the state is closed with the library's own
    // pointer back in place.
    void TearDown() override { h.state()->transliterate_fn = call_log::library; }
    // A failed ASSERT leaves only this helper; the calling test is marked failed but goes on.
    void set(int request, int value) { ASSERT_EQ(_icv_iconvctl(h.cd(), request, &value), 0); }

    handle h{0};
};

TEST_F(TranslitCalls, only_characters_without_a_big5_code_are_handed_over) {
    set(CTL_SET_TRANSLIT, 1);
    const call_outcome r = convert(h, join({"a\xE4\xB8\x80", utf8(TO_E), "\x80"}), 64);
    EXPECT_EQ(r.output,
              "a\xA4\x40"
              "e");
    EXPECT_EQ(r.error, EILSEQ); /* illegal input is never transliterated */
    // Has to stop the test on a mismatch, because the next check indexes the first entry.
    ASSERT_EQ(call_log::calls.size(), 1u);
    /* The character's UCS-4 form, then its length in bytes. */
    EXPECT_EQ(call_log::calls[0], (std::vector<unsigned>{TO_E, 4}));
}

TEST_F(TranslitCalls, skip_set_by_control_request_wins_without_a_call) {
    set(CTL_SET_SKIP_INVALID, 1);
    set(CTL_SET_TRANSLIT, 1);
    const call_outcome r = convert(h, join({"x", utf8(TO_E), "\x80y"}), 64);
    EXPECT_EQ(r.output, "xy");
    // Only the two bytes of U+00E9 count; the illegal 0x80 is dropped uncounted.
    EXPECT_EQ(r.result, 2u);
    EXPECT_TRUE(call_log::calls.empty());
}

TEST_F(TranslitCalls, escape_wins_without_a_call) {
    set(CTL_SET_BEHAVIOR, NON_ID_TO_HEX | NON_ID_TRANSLIT);
    EXPECT_EQ(convert(h, utf8(TO_E), 64).output, "NI--C3NI--A9");
    EXPECT_TRUE(call_log::calls.empty());
}

TEST_F(TranslitCalls, switching_off_stops_the_calls) {
    set(CTL_SET_TRANSLIT, 1);
    EXPECT_EQ(convert(h, utf8(TO_E), 64).output, "e");
    set(CTL_SET_TRANSLIT, 0);
    EXPECT_EQ(convert(h, utf8(TO_E), 64).output, "?");
    // The one entry comes from the first conversion; the second added none.
    EXPECT_EQ(call_log::calls.size(), 1u);
}

// An open touches no file: the library is loaded by the first conversion
// that needs it, and stays loaded for the later ones, which share it.
TEST(HandlingTranslit, LoadedByTheFirstConversionThatAsksAndKept) {
    const auto loaded = [] {
        // RTLD_NOLOAD yields a handle only if the library is already resident. That handle holds a
        // reference, which dlclose gives back so that the probe itself doesn't keep the library
        // loaded.
        void *lib = dlopen(TEST_TRANSLIT_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (lib != nullptr)
            dlclose(lib);
        return lib != nullptr;
    };
    // Needs a process in which no other test has loaded the library, as a loaded one stays
    // resident.
    ASSERT_FALSE(loaded()) << "an earlier test of this process loaded the library";
    transliterate_fn_t first = nullptr;
    {
        handle h(NON_ID_TRANSLIT);
        ASSERT_TRUE(h.is_open());
        EXPECT_FALSE(loaded()) << "the open loaded the library";
        EXPECT_EQ(convert(h, "ab", 16).output, "ab");
        EXPECT_FALSE(loaded()) << "loaded without a character to transliterate";
        // The output is of no interest here: U+00E9 is the first character that needs the library.
        convert(h, "\xC3\xA9", 16);
        EXPECT_TRUE(loaded());
        first = h.state()->transliterate_fn;
        EXPECT_NE(first, nullptr);
    }
    // The inner block has ended, so the handle is already closed at this point.
    EXPECT_TRUE(loaded()) << "the close unloaded the library";
    handle again(NON_ID_TRANSLIT);
    convert(again, "\xC3\xA9", 16);
    EXPECT_EQ(again.state()->transliterate_fn, first);
}

}  // namespace
