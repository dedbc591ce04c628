// The host layer driving the real UTF-8%BIG5 module.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

#include "generic_iconv/generic_iconv.h"
#include "host/conversion.h"
#include "host/module_search.h"
#include "host/stream_driver.h"

namespace {

using test_support::read_file;

// Each call loads the module afresh. The check is an EXPECT because a gtest ASSERT needs a
// function returning void; a failed load is reported with the loader's message and the function
// still returns what it got.
std::shared_ptr<const icv::Module> big5_module() {
    icv::LoadResult loaded = icv::Module::load(ICV_MODULE_DIR, "UTF-8", "BIG5");
    EXPECT_TRUE(loaded) << loaded.error.message;
    return loaded.module;
}

// The bytes in out are gathered as the sink receives them, so a test can also check what was
// written before a stream stopped early.
struct Streamed {
    icv::StreamReport report;
    std::string out;
};

// Opens a new conversion for each run, so no held character or changed flag passes from one run to
// the next. The source and the sink are lambdas over in, pos and result.out, and the report is
// read only after the run has ended.
Streamed stream(const std::string &in, int flags, icv::StreamOptions options) {
    icv::OpenResult opened = icv::Conversion::open(big5_module(), flags);
    EXPECT_TRUE(opened);
    std::size_t pos = 0;
    Streamed result;
    result.report = icv::convert_stream(
        *opened.conversion,
        [&](std::span<char> buf) -> std::ptrdiff_t {
            // The source hands out at most one buffer and advances pos by exactly that. Once pos
            // equals the input's size, n is 0, the only sign of the end it gives. pos cannot pass
            // the size, which in.copy would answer with an exception.
            std::size_t n = std::min(buf.size(), in.size() - pos);
            in.copy(buf.data(), n, pos);
            pos += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        [&](std::span<const char> bytes) {
            result.out.append(bytes.data(), bytes.size());
            // The sink accepts whatever it is given, so in these tests a stream is not stopped
            // from the output side.
            return true;
        },
        options);
    return result;
}

TEST(HostWithBig5Module, SampleMatchesItsFixtureForEveryBlockSize) {
    const std::string text = read_file(ICV_TESTDATA_DIR "/sample/sample.txt");
    const std::string expected = read_file(ICV_TESTDATA_DIR "/sample/sample.big5");
    // Without this, an empty text and an empty fixture would match at once and the loops below
    // would prove nothing.
    ASSERT_FALSE(text.empty());
    // Blocks of 1 and 2 bytes cut through a three-byte UTF-8 character. An output size of 1 is
    // smaller than a two-byte Big5 code. The result must be the same for each pairing, with and
    // without the character count.
    for (std::size_t block : {1, 2, 3, 7, 4096}) {
        for (std::size_t output : {1, 5, 65536}) {
            for (bool counting : {false, true}) {
                SCOPED_TRACE("block " + std::to_string(block) + " output " +
                             std::to_string(output));
                Streamed s = stream(text, 0, {block, output, true, counting});
                EXPECT_TRUE(s.report.ok());
                EXPECT_EQ(s.out, expected);
                EXPECT_EQ(s.report.non_identical_bytes, 0u);
            }
        }
    }
}

// One input and what it must lead to. For a stream that stops, offset is the input byte where the
// refused sequence begins; finished streams expect 0. The two counts are compared only when status
// is done, so the stopping rows just carry zeros.
struct ModuleStreamCase {
    const char *name;
    std::string in;
    int flags;
    icv::StreamStatus status;
    std::uint64_t offset;
    std::string out;
    std::uint64_t non_identical_bytes;
    std::uint64_t non_identical_chars;
};

TEST(HostWithBig5Module, StreamOutcomesDoNotDependOnBlockSize) {
    const std::string e_acute = "\xC3\xA9";        // U+00E9, no Big5 code
    const std::string ext_b = "\xF0\xA0\x80\x80";  // U+20000, no Big5 code
    const std::string zhong = "\xE4\xB8\xAD";      // U+4E2D, Big5 A4 A4
    const ModuleStreamCase cases[] = {
        {"unmapped replaced and counted", "a" + e_acute + zhong + ext_b, 0, icv::StreamStatus::done,
         0, "a?\xA4\xA4?", 6, 2},
        {"unmapped dropped", "a" + e_acute + "b", NON_ID_SKIP, icv::StreamStatus::done, 0, "ab", 2,
         1},
        {"unmapped as hex", e_acute, NON_ID_TO_HEX, icv::StreamStatus::done, 0, "NI--C3NI--A9", 2,
         1},
        {"illegal stops at its offset", zhong + "ab\x80" + "cd", 0,
         icv::StreamStatus::illegal_input, 5,
         "\xA4\xA4"
         "ab",
         0, 0},
        {"illegal skipped",
         "a\x80"
         "b",
         ILLEGAL_SKIP, icv::StreamStatus::done, 0, "ab", 0, 0},
        {"illegal replaced",
         "a\x80"
         "b",
         SUBST_INVALID, icv::StreamStatus::done, 0, "a?b", 0, 0},
        {"illegal as hex",
         "a\x80"
         "b",
         ILLEGAL_TO_HEX, icv::StreamStatus::done, 0, "aIL--80b", 0, 0},
        {"escape restored", "aIL--80b", ILLEGAL_FROM_HEX, icv::StreamStatus::done, 0,
         "a\x80"
         "b",
         0, 0},
        {"escape after a refuted character", "IIL--80\n", ILLEGAL_FROM_HEX | NON_ID_FROM_HEX,
         icv::StreamStatus::done, 0, "I\x80\n", 0, 0},
        {"unfinished escape written at the end", "aIL--8", ILLEGAL_FROM_HEX,
         icv::StreamStatus::done, 0, "aIL--8", 0, 0},
        {"incomplete tail", "ab" + zhong.substr(0, 2), 0, icv::StreamStatus::incomplete_input, 2,
         "ab", 0, 0},
        {"NUL converted like any character", std::string("a\0b", 3), 0, icv::StreamStatus::done, 0,
         std::string("a\0b", 3), 0, 0},
    };
    for (const ModuleStreamCase &c : cases) {
        // The small blocks also cut inside the escapes: with 5, "aIL--80b" arrives as "aIL--" and
        // "80b", so a half-read escape has to survive from one call to the next.
        for (std::size_t block : {1, 2, 5, 65536}) {
            for (bool counting : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) +
                             (counting ? ", counting" : ""));
                Streamed s = stream(c.in, c.flags, {block, 65536, true, counting});
                EXPECT_EQ(s.report.status, c.status);
                EXPECT_EQ(s.report.offset, c.offset);
                EXPECT_EQ(s.out, c.out);
                if (c.status == icv::StreamStatus::done) {
                    EXPECT_TRUE(s.report.non_identical_exact);
                    EXPECT_EQ(s.report.non_identical_bytes, c.non_identical_bytes);
                    // The number of characters is compared only when counting was asked for; the
                    // number of bytes is expected either way.
                    if (counting) {
                        EXPECT_EQ(s.report.non_identical_chars, c.non_identical_chars);
                    }
                }
            }
        }
    }
}

TEST(HostWithBig5Module, ControlRequestsReachTheModule) {
    icv::OpenResult opened = icv::Conversion::open(big5_module(), NON_ID_TRANSLIT);
    ASSERT_TRUE(opened);
    icv::Conversion &conv = *opened.conversion;
    EXPECT_EQ(conv.behavior(), NON_ID_TRANSLIT);
    EXPECT_TRUE(conv.control(CTL_SET_SKIP_INVALID, 1).ok());
    // One request sets both skip flags and leaves the flag given at opening in place.
    EXPECT_EQ(conv.behavior(), NON_ID_TRANSLIT | ILLEGAL_SKIP | NON_ID_SKIP);
    EXPECT_EQ(conv.control(CTL_GET_SKIP_INVALID).value, 1);
    // The module's refusal must come back as the error of the result, not only in errno.
    EXPECT_EQ(conv.control(8).error, ENOTSUP);

    // The conversion now drops what it cannot convert.
    char out[16];
    icv::Step step = conv.convert("a\x80\xC3\xA9z", out);
    EXPECT_TRUE(step.ok());
    EXPECT_EQ(std::string(out, step.produced), "az");
    // The two are the bytes of C3 A9. The illegal 80 was dropped as well but is not counted.
    EXPECT_EQ(step.non_identical, 2u);
}

// An error of 0 means success. After a failure, out and consumed still describe the part converted
// before the offending byte.
struct StringCase {
    std::string in;
    int flag;
    int error;
    std::string out;
    std::size_t consumed;
    bool stopped_at_nul;
};

TEST(HostWithBig5Module, WholeStringConversion) {
    // Strings holding a NUL are built with an explicit length, since the literal alone would end
    // at it. Without SKIP_NUL the conversion stops in front of the NUL, so consumed is 2 of 5;
    // with it the NUL is consumed but not written. A lone C3 at the end is EINVAL with 1 byte
    // consumed, while SUBST_INVALID turns it into "?" and consumes both bytes.
    const StringCase cases[] = {
        {std::string("ab\0cd", 5), 0, 0, "ab", 2, true},
        {std::string("ab\0cd", 5), SKIP_NUL, 0, "abcd", 5, false},
        {"a\xC3", 0, EINVAL, "a", 1, false},
        {"a\xC3", SUBST_INVALID, 0, "a?", 2, false},
        {"a\x80"
         "b",
         0, EILSEQ, "a", 1, false},
        {"a\x80"
         "b",
         SUBST_INVALID, 0, "a?b", 3, false},
        {std::string(5000, 'x'), 0, 0, std::string(5000, 'x'), 5000, false},
    };
    auto module = big5_module();
    for (const StringCase &c : cases) {
        // Cutting the input to 8 characters keeps the row of 5000 from flooding a failure message.
        SCOPED_TRACE(c.in.substr(0, 8) + " flag " + std::to_string(c.flag));
        icv::StringConversion result = icv::convert_whole_string(*module, c.in, c.flag);
        EXPECT_EQ(result.step.error, c.error);
        EXPECT_EQ(result.text, c.out);
        EXPECT_EQ(result.step.consumed, c.consumed);
        EXPECT_EQ(result.stopped_at_nul, c.stopped_at_nul);
    }

    // Through a handle: its flag word applies.
    icv::OpenResult opened = icv::Conversion::open(module, SUBST_INVALID);
    ASSERT_TRUE(opened);
    char out[8];
    icv::Step step = opened.conversion->convert_string("\x80\xC3\xA9", out);
    EXPECT_TRUE(step.ok());
    EXPECT_EQ(std::string(out, step.produced), "??");
    // Both inputs became "?", but only the two bytes of C3 A9 count; the replaced 80 is illegal
    // input, not an unmapped character.
    EXPECT_EQ(step.non_identical, 2u);
}

}  // namespace

namespace {

// Characters without a Big5 code are counted and found, and the stream can
// stop in front of the first, the same wherever the input was cut.
TEST(HostWithBig5Module, UnmappedCharactersFoundWhereverTheInputIsCut) {
    const std::string e_acute = "\xC3\xA9";        // U+00E9
    const std::string ext_b = "\xF0\xA0\x80\x80";  // U+20000
    const std::string zhong = "\xE4\xB8\xAD";      // U+4E2D, Big5 A4 A4
    std::string clean = "ab";
    for (int i = 0; i < 5; ++i)
        clean += zhong;
    // Unmapped at 17 (2 bytes), 20 (4), 27 (2) and 29 (2).
    const std::string in = clean + e_acute + "x" + ext_b + zhong + e_acute + e_acute + "z";
    std::string clean_big5 = "ab";
    for (int i = 0; i < 5; ++i)
        clean_big5 += "\xA4\xA4";
    // Many, close together: where looking costs most.
    std::string dense;
    // A cycle of three gives 1000 unmapped characters of 2 bytes each among 3000, which is where
    // the 1000 and 2000 expected below come from.
    for (int i = 0; i < 3000; ++i)
        dense += i % 3 == 0 ? e_acute : i % 3 == 1 ? std::string("q") : zhong;

    for (std::size_t block : {1, 2, 3, 5, 7, 64, 65536}) {
        for (std::size_t output : {1, 7, 65536}) {
            SCOPED_TRACE("block " + std::to_string(block) + " output " + std::to_string(output));
            icv::StreamOptions counting{block, output, true, true};
            Streamed all = stream(in, 0, counting);
            EXPECT_TRUE(all.report.ok());
            // 2 + 4 + 2 + 2 bytes, from four characters.
            EXPECT_EQ(all.report.non_identical_bytes, 10u);
            EXPECT_EQ(all.report.non_identical_chars, 4u);
            EXPECT_TRUE(all.report.chars_exact);
            EXPECT_TRUE(all.report.first_unmapped_found);
            EXPECT_EQ(all.report.first_unmapped_offset, 17u);
            EXPECT_EQ(all.report.first_unmapped, e_acute);

            // NON_ID_SKIP leaves no trace of these characters in the output, and they must be
            // counted all the same.
            Streamed many = stream(dense, NON_ID_SKIP, counting);
            EXPECT_EQ(many.report.non_identical_chars, 1000u);
            EXPECT_EQ(many.report.non_identical_bytes, 2000u);
            EXPECT_TRUE(many.report.chars_exact);

            // Text that looks like the escapes the count reads is counted too.
            Streamed lookalike = stream("NI--C3" + in + "NI--41" + ext_b, 0, counting);
            // The four characters of the input plus the one appended, so 10 + 4 bytes. The six
            // ASCII characters in front move the first from 17 to 23; "NI--C3" and "NI--41" are
            // plain text and add nothing.
            EXPECT_EQ(lookalike.report.non_identical_chars, 5u);
            EXPECT_EQ(lookalike.report.non_identical_bytes, 14u);
            EXPECT_EQ(lookalike.report.first_unmapped_offset, 23u);

            // Asks for the first unmapped character without the character count. Its place must be
            // found and the output must equal that of a run with default options.
            icv::StreamOptions first{block, output, true, false, true};
            Streamed found = stream(in, 0, first);
            EXPECT_EQ(found.out, stream(in, 0, {}).out);
            EXPECT_EQ(found.report.non_identical_bytes, 10u);
            EXPECT_EQ(found.report.first_unmapped_offset, 17u);
            EXPECT_EQ(found.report.first_unmapped, e_acute);

            icv::StreamOptions stopping{block, output, true, false, false, true};
            // Stopping takes precedence over NON_ID_SKIP: the first unmapped character ends the
            // stream instead of being dropped, and the output holds exactly the 17 bytes before
            // it, converted.
            Streamed stopped = stream(in, NON_ID_SKIP, stopping);
            EXPECT_EQ(stopped.report.status, icv::StreamStatus::unmapped_input);
            EXPECT_EQ(stopped.report.offset, 17u);
            EXPECT_EQ(stopped.report.offending, e_acute);
            EXPECT_EQ(stopped.out, clean_big5);
        }
    }
}

// A call that stops at illegal input reports no count for what it had
// converted; the characters before the illegal byte are still counted.
TEST(HostWithBig5Module, UnmappedCountedInACallThatStopsAtIllegalInput) {
    // C3 at offset 4 opens a two-byte sequence that "A" cannot continue, so the offending bytes
    // include the "A" that proved it illegal. The unmapped character sits at offset 1.
    const std::string in =
        "a\xC3\xA9"
        "b\xC3"
        "A";
    // A block of 4 ends just before the illegal byte, while 65536 offers all six bytes together,
    // so the unmapped character and the illegal byte can meet in one call.
    for (std::size_t block : {1, 4, 65536}) {
        SCOPED_TRACE(block);
        Streamed s = stream(in, 0, {block, 65536, true, true});
        EXPECT_EQ(s.report.status, icv::StreamStatus::illegal_input);
        EXPECT_EQ(s.report.offset, 4u);
        EXPECT_EQ(s.report.offending,
                  "\xC3"
                  "A");
        EXPECT_EQ(s.out, "a?b");
        EXPECT_EQ(s.report.non_identical_bytes, 2u);
        EXPECT_EQ(s.report.non_identical_chars, 1u);
        EXPECT_TRUE(s.report.non_identical_exact);
        EXPECT_EQ(s.report.first_unmapped_offset, 1u);
    }
}

}  // namespace

namespace {

// iconv(3)'s reset without an output buffer forgets what is held; the
// module keeps it for the next call, so the host's reset writes it nowhere.
TEST(HostWithBig5Module, ResetDropsHeldCharacters) {
    icv::OpenResult opened = icv::Conversion::open(big5_module(), ILLEGAL_FROM_HEX);
    ASSERT_TRUE(opened);
    icv::Conversion &conversion = *opened.conversion;
    char out[64];
    icv::Step step = conversion.convert("abIL-", out);
    ASSERT_TRUE(step.ok());
    // "IL-" may be the start of an escape, so it is held back and only "ab" comes out.
    EXPECT_EQ(std::string(out, step.produced), "ab");
    ASSERT_TRUE(conversion.reset());
    step = conversion.convert("xy", out);
    ASSERT_TRUE(step.ok());
    // Flushing is part of the proof: characters still held could otherwise stay unseen. The flush
    // writes right behind the earlier output, so both pieces are compared as one string.
    icv::Step flushed = conversion.flush(std::span<char>(out).subspan(step.produced));
    ASSERT_TRUE(flushed.ok());
    EXPECT_EQ(std::string(out, step.produced + flushed.produced), "xy");
}

TEST(HostWithBig5Module, ACutOffEndTakesTheChosenTreatment) {
    // The last character lacks its third byte. Replacing gives one "?" for the whole remainder,
    // whereas hex gives one escape for each of its two bytes.
    const std::string in = "ab\xE4\xB8";
    struct EndCase {
        icv::CutOffEnd end;
        std::string out;
    };
    const EndCase cases[] = {
        {icv::CutOffEnd::skip, "ab"},
        {icv::CutOffEnd::replace, "ab?"},
        {icv::CutOffEnd::hex, "abIL--E4IL--B8"},
    };
    for (const EndCase &c : cases) {
        for (std::size_t block : {1, 3, 65536}) {
            SCOPED_TRACE(c.out + ", block " + std::to_string(block));
            Streamed s =
                stream(in, 0, {.block_size = block, .utf8_source = true, .cut_off_end = c.end});
            // A treated end counts as success; the report still says where the remainder began and
            // which bytes it had.
            EXPECT_TRUE(s.report.ok());
            EXPECT_EQ(s.out, c.out);
            EXPECT_TRUE(s.report.cut_off_end_treated);
            EXPECT_EQ(s.report.cut_off_offset, 2u);
            EXPECT_EQ(s.report.cut_off_bytes, "\xE4\xB8");
        }
    }
    // With no treatment chosen, the same input ends as incomplete.
    Streamed stopped = stream(in, 0, {.utf8_source = true});
    EXPECT_EQ(stopped.report.status, icv::StreamStatus::incomplete_input);
    EXPECT_FALSE(stopped.report.cut_off_end_treated);
}

}  // namespace
