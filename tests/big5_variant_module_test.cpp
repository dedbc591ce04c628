// The four modules of CP950 and Big5-HKSCS, loaded as the host loads
// them: every code both ways, real text forward and back, the modules'
// own conversion call against the engine's generic loop call by call,
// the two-character codes of HKSCS in pieces, characters above U+FFFF,
// and illegal input that never takes the next character with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encodings/big5hkscs.h"
#include "encodings/cp950.h"
#include "generic_iconv/generic_iconv.h"
#include "support/hkscs_composition_cases.h"
#include "support/test_support.h"
#include "support/writer_cases.h"

namespace {

using namespace std::string_literals;
using bytes = std::string;

constexpr size_t FAIL = test_support::FAILED;

using convert_fn = std::function<size_t(void *, char **, size_t *, char **, size_t *)>;

// One loaded module and the names it exports.
struct module {
    // The function and table pointers below lead into this library, so they can be used only while
    // it stays loaded.
    test_support::loaded_module lib;
    // Empty when the module failed to load, as are the other members below.
    convert_fn iconv = nullptr;
    convert_fn generic = nullptr;
    const int *lib_version = nullptr;
    const tab_entry *forward = nullptr;  // Unicode to code
    const tab_entry *reverse = nullptr;  // code to Unicode

    // Its entry points, with `call` as the conversion call.
    test_support::entry_points entries(convert_fn call) const {
        // Only the conversion call is exchanged and the other entry points stay the module's own,
        // so its own call and the generic loop run on handles that are opened and flushed in the
        // same way.
        test_support::entry_points e = lib.entries();
        e.convert = call;
        return e;
    }
};

// The module file name and the family prefix of its exported tables.
module load(const std::string &name, const std::string &family) {
    // The name is the converter's own spelling, so "UTF-8%CP950" becomes UTF-8%CP950.so in the
    // module directory. The family is spelled separately because the two can differ: BIG5-HKSCS
    // has tables named big5hkscs.
    module m{test_support::loaded_module(std::string(ICV_MODULE_DIR) + "/" + name + ".so")};
    // A failed load is not reported here. The caller gets a module with null pointers, which the
    // test of the interface version turns into a failure through its check of lib_version.
    if (!m.lib.is_loaded())
        return m;
    m.iconv = m.lib.symbol<size_t(void *, char **, size_t *, char **, size_t *)>("_icv_iconv");
    // Called through its own type: the sanitizers reject a call through
    // another function type, even one that differs only in a pointer.
    auto *generic =
        m.lib.symbol<size_t(generic_iconv_state *, char **, size_t *, char **, size_t *)>(
            "_generic_iconv");
    // A lambda around a null pointer would still make a non-empty convert_fn and crash when
    // called, so a missing symbol must leave the member empty.
    if (generic != nullptr)
        m.generic = [generic](void *cd, char **in, size_t *il, char **out, size_t *ol) {
            // The generic loop takes the state by its real type, so cd must be a handle that this
            // same module opened.
            return generic(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
        };
    m.lib_version = m.lib.symbol<const int>("_lib_version");
    // The family name goes in the middle of one name and at the front of the other: "cp950" gives
    // unicode_cp950_tab here and cp950_unicode_tab below.
    m.forward = m.lib.symbol<const tab_entry>(("unicode_" + family + "_tab").c_str());
    m.reverse = m.lib.symbol<const tab_entry>((family + "_unicode_tab").c_str());
    return m;
}

const module &utf8_to_cp950() {
    // Loaded on the first call and kept until the program ends, so the tests share one copy and
    // references to it stay valid. The three functions below work the same way.
    static const module m = load("UTF-8%CP950", "cp950");
    return m;
}
const module &cp950_to_utf8() {
    static const module m = load("CP950%UTF-8", "cp950");
    return m;
}
const module &utf8_to_hkscs() {
    static const module m = load("UTF-8%BIG5-HKSCS", "big5hkscs");
    return m;
}
const module &hkscs_to_utf8() {
    static const module m = load("BIG5-HKSCS%UTF-8", "big5hkscs");
    return m;
}

using test_support::utf8;

// The two bytes of a code, high byte first: 0xA440 becomes A4 40. It fits two-byte codes only,
// since a value under 0x100 would get a NUL byte in front.
bytes code_bytes(unsigned code) {
    return bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// UTF-8 of a reading: a placeholder stands for its two characters.
bytes utf8_of_reading(unsigned value) {
    // Values below the limit are code points of their own. From the limit upward a value is only a
    // key into the compositions: the one for code 8862 yields U+00CA and U+0304, the four bytes C3
    // 8A CC 84.
    if (value < BIG5_FAMILY_PLACEHOLDER_MIN)
        return utf8(value);
    for (const compose_record &c : big5hkscs_compositions)
        if (c.result == value)
            return utf8(c.seq[0]) + utf8(c.seq[1]);
    // Besides this failure the caller gets no bytes for the entry, so its expected text comes out
    // short instead of holding a made-up character.
    ADD_FAILURE() << "placeholder without composition " << std::hex << value;
    return {};
}

// An open handle of a module, converting with the module's own call or
// with `call`.
class handle : public test_support::handle {
  public:
    // Without a call given, the handle converts with the module's own _icv_iconv. Passing
    // m.generic runs the same module through the generic loop.
    handle(const module &m, int flags, convert_fn call = nullptr)
        : test_support::handle(m.entries(call != nullptr ? call : m.iconv), flags) {}
};

using call = test_support::call_outcome;
using test_support::convert;
using test_support::flush;

// Converts `text` fed in pieces of `piece` bytes with `room` bytes of
// output per call, carrying what a call leaves into the next, then
// flushes; records every call. Illegal bytes are stepped over.
std::vector<call> drive(convert_fn fn, const module &m, int flags, const bytes &text, size_t piece,
                        size_t room) {
    // Each drive opens a fresh handle, so a character held back or a partial escape from one run
    // cannot leak into the next.
    return test_support::calls_in_pieces(handle(m, flags, fn), text, piece, room);
}

// Only the output is kept. Results, errors and consumed counts are lost here, so a test that cares
// about them has to look at the calls themselves.
bytes joined(const std::vector<call> &calls) {
    bytes all;
    for (const call &c : calls)
        all += c.output;
    return all;
}

// ---------------------------------------------------------------------

TEST(BigFiveVariantModules, ExportTheInterfaceVersion) {
    for (const module *m :
         {&utf8_to_cp950(), &cp950_to_utf8(), &utf8_to_hkscs(), &hkscs_to_utf8()}) {
        ASSERT_NE(m->lib_version, nullptr);
        EXPECT_EQ(*m->lib_version, 1);
        EXPECT_NE(m->forward, nullptr);
        EXPECT_NE(m->reverse, nullptr);
    }
}

// A module that only writes carries the NUL pair in place of the
// code-to-Unicode table, which it never reads; one that reads the whole.
TEST(BigFiveVariantModules, OnlyTheReadersCarryTheReverseTable) {
    for (const module *m : {&utf8_to_cp950(), &utf8_to_hkscs()}) {
        ASSERT_NE(m->reverse, nullptr);
        EXPECT_EQ(m->reverse[0].key, 0u);
        EXPECT_EQ(m->reverse[0].value, 0u);
    }
    for (const module *m : {&cp950_to_utf8(), &hkscs_to_utf8()}) {
        ASSERT_NE(m->reverse, nullptr);
        // The first entry is enough to tell a real table from the NUL pair, whose key and value
        // are both 0.
        EXPECT_NE(m->reverse[0].key, 0u);
        EXPECT_NE(m->reverse[0].value, 0u);
    }
}

// Ties the two directions of one variant together. The modules are named by functions, not by
// references to loaded modules, so that building the array below loads nothing before a test asks
// for it.
struct family {
    const char *name;
    const module &(*to)();    // UTF-8 to the variant
    const module &(*from)();  // the variant to UTF-8
    // The modules export their tables as bare pointers, so the entry counts come from the headers
    // and must belong to the same tables.
    int forward_len, reverse_len;
};

const family families[] = {
    {"CP950", utf8_to_cp950, cp950_to_utf8, UNICODE_CP950_TAB_LEN, CP950_UNICODE_TAB_LEN},
    {"BIG5-HKSCS", utf8_to_hkscs, hkscs_to_utf8, UNICODE_BIG5HKSCS_TAB_LEN,
     BIG5HKSCS_UNICODE_TAB_LEN},
};

// The expected bytes are built from the tables the modules themselves export, so this checks that
// the conversion agrees with the tables, not that the tables are right.
TEST(BigFiveVariantModules, EveryCodeReadsAndEveryCharacterWrites) {
    for (const family &f : families) {
        SCOPED_TRACE(f.name);
        const module &to = f.to(), &from = f.from();
        bytes codes, readings;
        for (int i = 0; i < f.reverse_len; ++i) {
            codes += code_bytes(from.reverse[i].key);
            readings += utf8_of_reading(from.reverse[i].value);
        }
        bytes chars, written;
        for (int i = 0; i < f.forward_len; ++i) {
            chars += utf8(to.forward[i].key);
            written += code_bytes(to.forward[i].value);
        }
        // The first shape is a single large call. Pieces of 7 and 3 bytes are odd, so they cut
        // two-byte codes in half. Room 4 is the least that holds any one reading, be it a
        // four-byte character or an HKSCS pair of two plus two bytes.
        for (auto [piece, room] : {std::pair<size_t, size_t>{1 << 20, 1 << 20}, {7, 5}, {3, 4}}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << " room " << room);
            const auto read_calls = drive(from.iconv, from, 0, codes, piece, room);
            // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, which
            // cover a whole table.
            EXPECT_TRUE(joined(read_calls) == readings);
            const auto write_calls = drive(to.iconv, to, 0, chars, piece, room);
            EXPECT_TRUE(joined(write_calls) == written);
            // The drive steps over illegal bytes, so the results are checked as well: a call may
            // stop only for lack of room or for input cut inside a character, never with EILSEQ.
            for (const call &c : read_calls)
                EXPECT_TRUE(c.result == 0 || c.error == E2BIG || c.error == EINVAL);
            for (const call &c : write_calls)
                EXPECT_TRUE(c.result == 0 || c.error == E2BIG || c.error == EINVAL);
        }
    }
}

bytes read_testdata(const char *name) {
    return test_support::read_file(std::string(ICV_TESTDATA_DIR) + "/" + name);
}

// The characters of UTF-8 `text` that the variant writes, in order.
bytes mapped_part(const module &to, int forward_len, const bytes &text) {
    // Decodes the text by itself, without the modules, and keeps what the forward table can write.
    // The text must be well-formed and complete UTF-8, because continuation bytes are taken as
    // they come.
    std::map<unsigned, unsigned> forward;
    for (int i = 0; i < forward_len; ++i)
        forward[to.forward[i].key] = to.forward[i].value;
    bytes kept;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte. For E4 B8 80 the length is 3, E4 &
        // 0F is 4, and the two steps below give 0x138 and then 0x4E00.
        unsigned cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t j = 1; j < len; ++j)
            cp = (cp << 6) | (text[i + j] & 0x3F);
        // ASCII is kept without a table entry. NUL is left out of that shortcut and is kept only
        // if the table has it.
        if ((cp != 0 && cp < 0x80) || forward.count(cp))
            kept += text.substr(i, len);
        i += len;
    }
    return kept;
}

TEST(BigFiveVariantModules, RealTextForwardAndBackIsExact) {
    // The added line brings in the euro sign, U+00CA with a macron, U+00CA alone and U+21D53, so
    // that these occur whatever the samples hold. Where a variant lacks one of them, mapped_part
    // drops it.
    const bytes text = read_testdata("sample/sample.txt") +
                       read_testdata("big5/tw-man-sample.utf8.txt") +
                       "\xE2\x82\xAC \xC3\x8A\xCC\x84\xC3\x8A \xF0\xA1\xB5\x93\n"s;
    for (const family &f : families) {
        SCOPED_TRACE(f.name);
        const bytes kept = mapped_part(f.to(), f.forward_len, text);
        // Guards against an empty success: if the filter dropped much of the text, the round trip
        // below would prove little.
        EXPECT_GT(kept.size(), text.size() * 9 / 10);
        const bytes variant = joined(drive(f.to().iconv, f.to(), 0, kept, 1 << 20, 1 << 20));
        // The first shape repeats the reference run. A piece of 1 byte cuts inside each multibyte
        // character, and room 4 just holds the longest reading.
        for (auto [piece, room] :
             {std::pair<size_t, size_t>{1 << 20, 1 << 20}, {5, 4}, {13, 7}, {1, 64}}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << " room " << room);
            EXPECT_TRUE(joined(drive(f.to().iconv, f.to(), 0, kept, piece, room)) == variant);
            EXPECT_TRUE(joined(drive(f.from().iconv, f.from(), 0, variant, piece, room)) == kept);
        }
    }
}

// Text that reaches every path of a UTF-8 source.
bytes awkward_utf8() {
    bytes t = read_testdata("sample/sample.txt").substr(0, 900);
    t +=
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF0\xA1\xB5\x93 \xEE\x80\x80 \xC2\xA2\xC2\xB0 "s;
    // Characters that can begin an HKSCS pair: one with its mark, one followed by another of its
    // kind, and a last one standing right before the illegal byte of the next line.
    t += "\xC3\x8A\xCC\x84 \xC3\x8A\xC3\x8A\xCC\x8C\xC3\xAA\xCC\x84\xC3\xAA"s;
    // In turn a stray continuation byte, a lead before ASCII, an overlong form, the surrogate
    // U+D800 and a byte that starts nothing, then a possible first character of a pair with an
    // illegal byte after it.
    t += "\x80\xC3\x41\xE0\x80\xAF\xED\xA0\x80\xFF\xC3\x8A\xFF"s;
    t += "a\0b\0"s;
    t += test_support::AWKWARD_ESCAPES + "\xC3\x8AIL--41 "s + test_support::CUT_ESCAPE;
    // Ends on U+00CA, which may still be waiting for a combining mark, so the flush has something
    // to write.
    t += "\xE4\xB8\xAD\xE6\x96\x87\xC3\x8A"s;
    return t;
}

// Bytes that reach every path of a Big5-family source.
bytes awkward_variant(const bytes &converted_sample) {
    bytes t = converted_sample;
    t += "\xA3\xE1\xA4\x40\x88\x62\x88\x66\x88\xA3\x88\xA5\x87\x7B\xFA\x40\xC6\xA1 "s;
    // Leads before ASCII, leads with bad trail bytes, and codes on which the variants differ: A3
    // C0 has no reading in CP950 but reads as U+2400 in HKSCS.
    t += "\xA4\x0A\xA4\x3F\xA4\x80\xA4\xFF\x80\xFF\x86\x40\x87\x40\xA3\xC0\xC8\x40\xF9\xFE"s;
    t += "a\0b\0"s;
    t += bytes(test_support::AWKWARD_ESCAPES) + test_support::CUT_ESCAPE;
    // The text stops on a lead without its trail byte, so the last call has to report cut-off
    // input.
    t += "\xA4\x40\xA4"s;
    return t;
}

TEST(BigFiveVariantModules, ConversionCallAgreesWithTheGenericLoop) {
    for (const family &f : families) {
        const bytes utf8_text = awkward_utf8();
        const bytes sample =
            joined(drive(f.to().iconv, f.to(), 0, read_testdata("sample/sample.txt").substr(0, 900),
                         1 << 16, 1 << 16));
        const bytes variant_text = awkward_variant(sample);
        for (const module *m : {&f.to(), &f.from()}) {
            const bytes &text = m == &f.to() ? utf8_text : variant_text;
            for (int flags : test_support::FLAG_WORDS) {
                if (flags == NON_ID_TRANSLIT)
                    continue;  // not compared for these modules
                for (auto [piece, room] : test_support::AGREEMENT_SHAPES) {
                    SCOPED_TRACE(testing::Message()
                                 << f.name << (m == &f.to() ? " written" : " read") << " flags "
                                 << std::hex << flags << std::dec << " piece " << piece << " room "
                                 << room);
                    // The lists of calls are compared, not the joined output, so both loops must
                    // also stop at the same points and for the same reasons.
                    EXPECT_TRUE(drive(m->iconv, *m, flags, text, piece, room) ==
                                drive(m->generic, *m, flags, text, piece, room));
                }
            }
        }
    }
}

// ---------------------------------------------------------------------
// The two-character codes of HKSCS, in pieces.

using test_support::CARON;
using test_support::composition_case;
using test_support::E_CIRC;
using test_support::E_CIRC_SMALL;
using test_support::MACRON;

void run_case(const module &m, const composition_case &c) {
    test_support::run_composition_case(handle(m, 0), c);
}

TEST(HkscsCompositions, PairsAreWrittenAsTheirCodes) {
    for (const composition_case &c : test_support::hkscs_writing_cases())
        run_case(utf8_to_hkscs(), c);
}

// A code is read as a whole or not at all. Its pair takes 2 + 2 bytes, so with room 3 nothing is
// written or consumed and the same code is offered again. With room 4 the pair fits, and it is the
// following A that runs out of room.
TEST(HkscsCompositions, CodesAreReadAsTheirPairs) {
    const std::vector<composition_case> cases = {
        {"the four codes",
         {{"\x88\x62\x88\x64\x88\xA3\x88\xA5\x88\x66", 64, 0, 0, 10,
           E_CIRC + MACRON + E_CIRC + CARON + E_CIRC_SMALL + MACRON + E_CIRC_SMALL + CARON +
               E_CIRC}},
         64,
         ""},
        {"cut between the bytes of a code",
         {{"x\x88", 64, FAIL, EINVAL, 1, "x"}, {"\x88\x62", 64, 0, 0, 2, E_CIRC + MACRON}},
         64,
         ""},
        {"no room for the second character",
         {{"\x88\x62", 3, FAIL, E2BIG, 0, ""}, {"\x88\x62", 4, 0, 0, 2, E_CIRC + MACRON}},
         64,
         ""},
        {"exactly room for the pair, then more input",
         {{"\x88\x62"
           "A",
           4, FAIL, E2BIG, 2, E_CIRC + MACRON},
          {"A", 1, 0, 0, 1, "A"}},
         64,
         ""},
    };
    for (const composition_case &c : cases)
        run_case(hkscs_to_utf8(), c);
}

TEST(HkscsCompositions, AnyCutGivesTheOutputOfOneCall) {
    const bytes text = test_support::hkscs_cut_text();
    const bytes one_call =
        joined(drive(utf8_to_hkscs().iconv, utf8_to_hkscs(), 0, text, 1 << 16, 1 << 16));
    const bytes back =
        joined(drive(hkscs_to_utf8().iconv, hkscs_to_utf8(), 0, one_call, 1 << 16, 1 << 16));
    // Checks the single-call result before it serves as the yardstick for the cut runs.
    EXPECT_EQ(back, text);
    for (auto [piece, room] : test_support::hkscs_cuts()) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << " room " << room);
        EXPECT_EQ(joined(drive(utf8_to_hkscs().iconv, utf8_to_hkscs(), 0, text, piece, room)),
                  one_call);
        // Reading back needs 4 bytes for a pair, and with less room it could never get past one.
        // Writing needs only 2 bytes for a code, so it is run with all the cuts.
        if (room >= 4) {
            EXPECT_EQ(
                joined(drive(hkscs_to_utf8().iconv, hkscs_to_utf8(), 0, one_call, piece, room)),
                text);
        }
    }
}

// ---------------------------------------------------------------------

// Written: rows of the writers' table (support/writer_cases.h).
TEST(BigFiveVariantModules, CharactersAboveTheBasicPlaneAreRead) {
    handle r(hkscs_to_utf8(), 0);
    const bytes four = "\xF0\xA1\xB5\x93";  // U+21D53, 877B
    EXPECT_EQ(convert(r, "\x87\x7B", 8).output, four);
    // One byte short of the character: the call must fail without leaving part of the sequence in
    // the output.
    const call cut = convert(r, "\x87\x7B", 3);
    EXPECT_EQ(cut.result, FAIL);
    EXPECT_EQ(cut.error, E2BIG);
    EXPECT_EQ(cut.output, "");
}

TEST(BigFiveVariantModules, IllegalInputNeverTakesTheNextCharacter) {
    struct illegal_case {
        const module &(*m)();
        bytes in;
        int flags;
        size_t result;
        int err;
        size_t consumed;
        bytes out;
    };
    // An ASCII byte after a lead that makes no character is read afresh, so A4 0A when skipped
    // leaves the newline. A trail byte of 80 or above goes with its lead, so A4 80 A leaves just
    // the A. Both bytes count as consumed either way.
    const std::vector<illegal_case> cases = {
        {cp950_to_utf8, "\xA4\x0A", ILLEGAL_SKIP, 0, 0, 2, "\n"},
        {cp950_to_utf8, "\xA4?", SUBST_INVALID, 0, 0, 2, "\xEF\xBF\xBD?"},
        {cp950_to_utf8,
         "\xA4\x80"
         "A",
         ILLEGAL_SKIP, 0, 0, 3, "A"},
        {cp950_to_utf8,
         "\xA4\xFF"
         "A",
         ILLEGAL_TO_HEX, 0, 0, 3, "IL--A4IL--FFA"},
        {cp950_to_utf8, "x\xA4\x0A", 0, FAIL, EILSEQ, 1, "x"},
        {cp950_to_utf8,
         "\xA3\xC0"
         "A",
         ILLEGAL_SKIP, 0, 0, 3, "A"},  // no reading
        {cp950_to_utf8,
         "\x80\xFF"
         "A",
         ILLEGAL_SKIP, 0, 0, 3, "A"},
        {cp950_to_utf8, "\x81\x40", 0, 0, 0, 2, "\xEE\xBA\xB8"},  // U+EEB8
        {hkscs_to_utf8, "\x86\x40", ILLEGAL_SKIP, 0, 0, 2, "@"},
        {hkscs_to_utf8, "\x88\x0A", ILLEGAL_TO_HEX, 0, 0, 2, "IL--88\n"},
        {hkscs_to_utf8, "\x88\x41", 0, 0, 0, 2, "\xE3\x87\x81"},    // 41 is a trail byte
        {hkscs_to_utf8, "x\x87\x40", 0, 0, 0, 3, "x\xE4\x8F\xB0"},  // U+43F0
        // A code with an ASCII trail that reads as nothing is its lead alone.
        {hkscs_to_utf8,
         "a\x87\x66"
         "b",
         SUBST_INVALID, 0, 0, 4,
         "a\xEF\xBF\xBD"
         "fb"},
        {hkscs_to_utf8,
         "a\x87\x66"
         "b",
         ILLEGAL_SKIP, 0, 0, 4, "afb"},
        {hkscs_to_utf8, "a\xA0\x72", ILLEGAL_TO_HEX, 0, 0, 3, "aIL--A0r"},
        {hkscs_to_utf8, "a\x87\x66", 0, FAIL, EILSEQ, 1, "a"},
        {hkscs_to_utf8,
         "\x87\xE0"
         "b",
         ILLEGAL_SKIP, 0, 0, 3, "b"},  // no ASCII trail: both
        // Codes that browsers write or read, read one way.
        {hkscs_to_utf8, "\xFB\x48\xC6\xDF", 0, 0, 0, 4, "\xE5\x98\x85\xE4\xBB\x9D"},
        {hkscs_to_utf8, "\xA3\xC0\xA3\xE1", 0, 0, 0, 4, "\xE2\x90\x80\xE2\x82\xAC"},
    };
    for (const illegal_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        handle h(c.m(), c.flags);
        const call r = convert(h, c.in, 64);
        EXPECT_EQ(r.result, c.result);
        // The error is compared only for failed calls, since a successful one has none to report.
        if (c.result == FAIL) {
            EXPECT_EQ(r.error, c.err);
        }
        // A call that stops on illegal input consumes only what precedes it: x A4 0A without flags
        // stops at 1, in front of the lead.
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.output, c.out);
    }
}

// The writers' own single calls, through their modules.
TEST(BigFiveVariantModules, WritersCallsAsTheRowsSay) {
    for (const test_support::writer_case &c : test_support::writer_cases()) {
        SCOPED_TRACE(testing::PrintToString(c));
        const std::string writer = c.writer;
        // The choice below takes any name other than cp950 for HKSCS, so an unknown writer has to
        // stop the test here before it runs against the wrong module.
        ASSERT_TRUE(writer == "cp950" || writer == "big5hkscs");
        handle h(writer == "cp950" ? utf8_to_cp950() : utf8_to_hkscs(), c.call.flags);
        test_support::expect_as_the_row_says(convert(h, c.call.input, c.call.room), c.call);
    }
}

}  // namespace

namespace {

// One-shot conversion runs the module's open, conversion call and flush,
// so a pair's first character at the end is written alone.
TEST(HkscsCompositions, OneShotConversionWritesWhatIsHeld) {
    using iconvstr_type = size_t(char *, size_t *, char *, size_t *, int);
    auto *iconvstr = utf8_to_hkscs().lib.symbol<iconvstr_type>("_icv_iconvstr");
    ASSERT_NE(iconvstr, nullptr);
    struct one_shot {
        std::string in, out;
    };
    // U+00CA alone must come out as 88 66 although a mark could still have followed, and with its
    // macron as 88 62. The last row ends with a lone first character right after a complete pair.
    for (const one_shot &c :
         std::vector<one_shot>{{"\xC3\x8A", "\x88\x66"},
                               {"\xC3\x8A\xCC\x84", "\x88\x62"},
                               {"a\xC3\x8A", "a\x88\x66"},
                               {"\xC3\xAA\xCC\x8C\xC3\x8A", "\x88\xA5\x88\x66"}}) {
        std::string in = c.in, out(16, '\0');
        // Both counts go in as sizes and come back as what is left. For C3 8A, il falls from 2 to
        // 0 and ol from 16 to 14, so the first 2 bytes of out are the result.
        size_t il = in.size(), ol = out.size();
        EXPECT_EQ(iconvstr(in.data(), &il, out.data(), &ol, 0), 0u);
        EXPECT_EQ(il, 0u);
        EXPECT_EQ(out.substr(0, out.size() - ol), c.out);
    }
}

}  // namespace
