// Host layer against stand-in modules: loading and refusing modules, the
// conversion handle, and the streaming driver's block and buffer handling.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "host/conversion.h"
#include "host/module_search.h"
#include "host/stream_driver.h"
#include "support/test_support.h"

namespace {

using icv::LoadErrorKind;

const std::string fake_dir = ICV_FAKE_MODULE_DIR;

// Uses EXPECT because a fatal gtest assertion can only return from a void function. After a failed
// load the pointer returned may be empty, so a test that dereferences it should assert it first.
std::shared_ptr<const icv::Module> fake_module() {
    icv::LoadResult loaded = icv::Module::load(fake_dir, "FAKE", "UCS-2BE");
    EXPECT_TRUE(loaded) << loaded.error.message;
    return loaded.module;
}

// The stand-in's count of open handles, reached through its own exported function.
int open_handles() {
    std::string path = fake_dir + "/FAKE%UCS-2BE.so";
    // RTLD_NOLOAD yields a handle only if the library is already resident, so asking for the count
    // never loads the module. That is why -1 means "not loaded", which is distinct from a count of
    // 0.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "fake_open_handles"));
    int n = count();
    // The dlopen above took a reference even with RTLD_NOLOAD. Giving it back keeps this helper
    // from pinning the module in memory.
    dlclose(handle);
    return n;
}

// Widens byte by byte, so "ab" becomes 00 61 00 62. It decodes nothing, so it gives correct
// expectations for ASCII only; other characters have to be spelled out by the test. The zero is
// built as a counted string because a "\0" literal would append as an empty one.
std::string ucs2(const std::string &ascii) {
    std::string out;
    for (char c : ascii)
        out += std::string(1, '\0') + c;
    return out;
}

// The message is matched by substring. The row that loads has an empty part, which is found at
// position 0 of whatever message there is.
struct LoadCase {
    const char *from;
    const char *to;
    LoadErrorKind kind;
    const char *message_part;
};

TEST(ModuleLoading, AcceptsOrRefusesWithAClearReason) {
    // The invalid_name rows hold names that are empty, start with a dot, contain a slash, or
    // contain the '%' that joins the two halves of a file name. With '%' allowed, "FAKE%UCS" and
    // "2BE" would together form a name with two separators, which no longer says where the halves
    // meet.
    const LoadCase cases[] = {
        {"FAKE", "UCS-2BE", LoadErrorKind::none, ""},
        {"FAKE", "V2", LoadErrorKind::bad_version, "interface version 2 is not supported"},
        {"FAKE", "NOVERSION", LoadErrorKind::bad_version, "no _lib_version"},
        {"FAKE", "NOCTL", LoadErrorKind::missing_entry, "lacks the entry point _icv_iconvctl"},
        {"FAKE", "TEXT", LoadErrorKind::cannot_load, "cannot load module"},
        {"FAKE", "MISSING", LoadErrorKind::not_found, "FAKE%MISSING.so"},
        {"..", "x", LoadErrorKind::invalid_name, "invalid code set name '..'"},
        {"FAKE", "../../UCS-2BE", LoadErrorKind::invalid_name, "invalid code set name"},
        {"a/b", "x", LoadErrorKind::invalid_name, "invalid code set name"},
        {".hidden", "x", LoadErrorKind::invalid_name, "invalid code set name"},
        {"FAKE%UCS", "2BE", LoadErrorKind::invalid_name, "invalid code set name"},
        {"", "x", LoadErrorKind::invalid_name, "invalid code set name"},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(std::string(c.from) + "%" + c.to);
        icv::LoadResult loaded = icv::Module::load(fake_dir, c.from, c.to);
        EXPECT_EQ(loaded.error.kind, c.kind);
        // The result's truth value and its error kind must agree: it is true for kind none and
        // false for every refusal.
        EXPECT_EQ(static_cast<bool>(loaded), c.kind == LoadErrorKind::none);
        EXPECT_NE(loaded.error.message.find(c.message_part), std::string::npos)
            << loaded.error.message;
    }
}

TEST(ModuleLoading, LoadedModuleReportsItsFileAndVersion) {
    auto module = fake_module();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->version(), 1);
    // The path reported is directory plus module name, not the descriptor path through which the
    // loader was given the file.
    EXPECT_EQ(module->file(), fake_dir + "/FAKE%UCS-2BE.so");
}

TEST(ModuleSearch, FirstDirectoryHavingTheModuleWinsAndMissesNameEveryDirectory) {
    // A directory that does not exist counts as a miss and not as an error, so the search goes on
    // to fake_dir.
    icv::LoadResult found = icv::find_module({"/nonexistent", fake_dir}, "FAKE", "UCS-2BE");
    ASSERT_TRUE(found) << found.error.message;
    EXPECT_EQ(found.module->file(), fake_dir + "/FAKE%UCS-2BE.so");

    icv::LoadResult missing = icv::find_module({"/nonexistent", fake_dir}, "FAKE", "KOI8");
    EXPECT_EQ(missing.error.kind, LoadErrorKind::not_found);
    // The message lists the directories in the order they were searched, so this whole-string
    // comparison also fixes that order.
    EXPECT_EQ(missing.error.message,
              "no conversion from FAKE to KOI8 (no module FAKE%KOI8.so in /nonexistent, " +
                  fake_dir + ")");

    // A broken module is reported as it is, not passed over for a later directory.
    icv::LoadResult broken = icv::find_module({fake_dir, "/nonexistent"}, "FAKE", "V2");
    EXPECT_EQ(broken.error.kind, LoadErrorKind::bad_version);
}

TEST(ModuleSearch, ListsEveryModuleNameOnce) {
    // Passing fake_dir twice shows that duplicates are merged, and the unreadable directory adds
    // nothing. The names come back sorted. They are listed without regard to whether they load:
    // TEXT and V2 appear although Module::load refuses both.
    std::vector<icv::ModuleListing> listed =
        icv::list_modules({fake_dir, fake_dir, "/nonexistent"});
    std::vector<std::string> names;
    for (const auto &m : listed)
        names.push_back(m.from + "%" + m.to);
    EXPECT_EQ(names, (std::vector<std::string>{"FAKE%NOCTL", "FAKE%NOVERSION", "FAKE%TEXT",
                                               "FAKE%UCS-2BE", "FAKE%V2"}));
}

TEST(ModuleSearch, DefaultDirectoriesStartBesideTheProgram) {
    namespace fs = std::filesystem;
    std::vector<std::string> dirs = icv::default_module_dirs();
    // Fatal, because the checks below index the first two entries.
    ASSERT_GE(dirs.size(), 2u);
    // This test program stands where icvconv would: its own directory
    // first, then the directory modules are installed to.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // lexically_normal folds "." and ".." steps by text alone, without consulting the file system.
    // The directory returned must be in that same folded form for the strings to be equal.
    EXPECT_EQ(
        dirs[0],
        (program.parent_path() / ICV_TEST_MODULE_DIR_FROM_BINDIR).lexically_normal().string());
    EXPECT_EQ(dirs[1], ICV_TEST_INSTALLED_MODULE_DIR);
}

// Anyone who can write the module file or its directory could have planted
// code that runs at load: such a module is refused before it is loaded.
TEST(ModuleLoading, RefusesModulesOthersCouldHaveWritten) {
    test_support::temporary_directory tmp("host_test");
    const std::string dir = tmp.path();
    const std::string module = dir + "/FAKE%UCS-2BE.so";
    // Works on a private copy so that the changes of mode never touch the built module that the
    // other tests load.
    std::filesystem::copy_file(fake_dir + "/FAKE%UCS-2BE.so", module);
    struct ModeCase {
        mode_t dir_mode, file_mode;
        std::string refusal;  // empty: loads
    };
    // Rows vary one thing at a time: directory rows keep the file at 0644 and file rows keep the
    // directory at 0700, so each refusal has a single cause. Only write bits for group (020) and
    // others (002) matter. That is why 0755 loads for both, while 0703 is refused for the 2 inside
    // its last digit.
    const ModeCase cases[] = {
        {0700, 0644, ""},
        {0755, 0755, ""},
        {0770, 0644, "refused: its directory " + dir + " is writable by group"},
        {0703, 0644, "refused: its directory " + dir + " is writable by others"},
        {0777, 0644, "refused: its directory " + dir + " is writable by group and others"},
        {0700, 0664, "refused: the file is writable by group"},
        {0700, 0646, "refused: the file is writable by others"},
    };
    for (const ModeCase &c : cases) {
        // The trace prints the modes in decimal: 0770 with 0644 shows as "504 420".
        SCOPED_TRACE(std::to_string(c.dir_mode) + " " + std::to_string(c.file_mode));
        // Both modes are set for every row, so nothing carries over from the row before. chmod
        // sets the exact bits whatever the umask is. The owner keeps full access to the directory
        // in each row, so the file can still be reached.
        ASSERT_EQ(chmod(module.c_str(), c.file_mode), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
        icv::LoadResult loaded = icv::Module::load(dir, "FAKE", "UCS-2BE");
        if (c.refusal.empty()) {
            EXPECT_TRUE(loaded) << loaded.error.message;
        } else {
            EXPECT_EQ(loaded.error.kind, LoadErrorKind::untrusted);
            // Compared in full, so the message must start with the module's path even when the
            // directory is the cause.
            EXPECT_EQ(loaded.error.message, module + ": " + c.refusal);
        }
    }
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
}

TEST(ModuleLoading, RefusesModulesOfOtherUsers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    test_support::temporary_directory tmp("host_test");
    const std::string module = tmp.path() + "/FAKE%UCS-2BE.so";
    std::filesystem::copy_file(fake_dir + "/FAKE%UCS-2BE.so", module);
    // A group of -1 leaves the group as it is. The user id need not belong to an account, since
    // chown works on bare numbers.
    ASSERT_EQ(chown(module.c_str(), 4242, static_cast<gid_t>(-1)), 0);
    icv::LoadResult loaded = icv::Module::load(tmp.path(), "FAKE", "UCS-2BE");
    EXPECT_EQ(loaded.error.kind, LoadErrorKind::untrusted);
    EXPECT_EQ(
        loaded.error.message,
        module + ": refused: the file is owned by user 4242, neither root nor the running user");
    // The file goes back to root, which is the running user here, so the directory's owner is the
    // only ground left for the second refusal.
    ASSERT_EQ(chown(module.c_str(), 0, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(tmp.path().c_str(), 4242, static_cast<gid_t>(-1)), 0);
    loaded = icv::Module::load(tmp.path(), "FAKE", "UCS-2BE");
    EXPECT_EQ(loaded.error.message,
              module + ": refused: its directory " + tmp.path() +
                  " is owned by user 4242, neither root nor the running user");
}

// The loader is handed the checked file through a descriptor path; one
// loaded earlier under the same path must not be taken for it.
TEST(ModuleLoading, EachFileLoadsAsItself) {
    // Holding this pointer to the end keeps the first library resident, which makes the address
    // comparison at the end meaningful. The name hides the ucs2() helper within this test.
    auto ucs2 = fake_module();
    ASSERT_TRUE(ucs2);
    icv::LoadResult v2 = icv::Module::load(fake_dir, "FAKE", "V2");
    EXPECT_EQ(v2.error.kind, LoadErrorKind::bad_version) << v2.error.message;
    icv::LoadResult again = icv::Module::load(fake_dir, "FAKE", "UCS-2BE");
    ASSERT_TRUE(again) << again.error.message;
    // Equal function addresses show that the third load reached the same library as the first, and
    // not the V2 file loaded in between.
    EXPECT_EQ(again.module->entry().open, ucs2->entry().open);
}

TEST(ConversionHandle, ClosesExactlyOnceAcrossMoves) {
    auto module = fake_module();
    // Taken after the module is loaded, since open_handles() gives -1 before that. Later counts
    // are relative to it.
    int before = open_handles();
    {
        icv::OpenResult opened = icv::Conversion::open(module, 0);
        ASSERT_TRUE(opened);
        EXPECT_EQ(open_handles(), before + 1);
        // Two moves in a row pass one handle along without opening or closing anything, so the
        // count stays at one above the baseline.
        icv::Conversion moved = std::move(*opened.conversion);
        icv::Conversion target = std::move(moved);
        EXPECT_EQ(open_handles(), before + 1);
        icv::OpenResult other = icv::Conversion::open(module, 0);
        EXPECT_EQ(open_handles(), before + 2);
        target = std::move(*other.conversion);  // closes the handle it held
        EXPECT_EQ(open_handles(), before + 1);
    }
    // Only target still owned a handle when the block ended. If a moved-from object closed as
    // well, the count would fall below the baseline; if the assignment had dropped its old handle
    // unclosed, it would stay above.
    EXPECT_EQ(open_handles(), before);
}

TEST(ConversionHandle, ConvertReportsErrorsWithTheirPosition) {
    // The pointer from fake_module() is a temporary that ends with this statement, so the test
    // relies on the conversion itself to keep the module loaded.
    icv::OpenResult opened = icv::Conversion::open(fake_module(), 0);
    ASSERT_TRUE(opened);
    icv::Conversion &conv = *opened.conversion;
    char out[16];

    struct Case {
        std::string in;
        std::size_t room;
        int error;
        std::size_t consumed;
        std::size_t produced;
        std::size_t non_identical;
    };
    // On an error, consumed stops in front of the offending sequence. "abc" with room for 5 shows
    // the arithmetic: two characters fill 4 bytes, the third would need 6, so E2BIG comes with 2
    // consumed and 4 produced. In the last row the four-byte character has no two-byte form and
    // becomes '?': 5 bytes read, 4 written, and non_identical is 4 because it counts input bytes,
    // not characters.
    const Case cases[] = {
        {"abc", 16, 0, 3, 6, 0},          {"", 16, 0, 0, 0, 0},
        {"ab\x80z", 16, EILSEQ, 2, 4, 0}, {"ab\xC3", 16, EINVAL, 2, 4, 0},
        {"abc", 5, E2BIG, 2, 4, 0},       {"a\xF0\x9F\x98\x80", 16, 0, 5, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // All rows run on one handle with no reset between them, so a row that fails must leave
        // nothing behind that alters the next one.
        icv::Step step = conv.convert(c.in, std::span<char>(out, c.room));
        EXPECT_EQ(step.error, c.error);
        EXPECT_EQ(step.consumed, c.consumed);
        EXPECT_EQ(step.produced, c.produced);
        EXPECT_EQ(step.non_identical, c.non_identical);
    }
    // An empty span gives the flush no room at all, so it can succeed only because this conversion
    // has nothing to write at its end.
    EXPECT_TRUE(conv.flush(std::span<char>()).ok());
}

TEST(ConversionHandle, ControlRequestsReadAndChangeTheFlagWord) {
    icv::OpenResult opened = icv::Conversion::open(fake_module(), ILLEGAL_SKIP);
    ASSERT_TRUE(opened);
    icv::Conversion &conv = *opened.conversion;
    EXPECT_EQ(conv.behavior(), ILLEGAL_SKIP);
    EXPECT_TRUE(conv.control(CTL_SET_BEHAVIOR, 0).ok());
    EXPECT_EQ(conv.behavior(), 0);
    // A request the module does not know comes back as an error in the result.
    icv::ControlResult unknown = conv.control(99);
    EXPECT_EQ(unknown.error, ENOTSUP);
}

TEST(StringConversion, GrowsTheOutputUntilTheWholeStringFits) {
    auto module = fake_module();
    // The result takes 2000 bytes, twice the input, so a buffer sized to the input would not hold
    // it.
    std::string in(1000, 'x');
    icv::StringConversion done = icv::convert_whole_string(*module, in, 0);
    EXPECT_TRUE(done.step.ok());
    EXPECT_EQ(done.text, ucs2(in));

    // A failure still hands back the text converted before it: 2 bytes consumed and 4 bytes of
    // output.
    icv::StringConversion bad = icv::convert_whole_string(*module, "ok\x80", 0);
    EXPECT_EQ(bad.step.error, EILSEQ);
    EXPECT_EQ(bad.step.consumed, 2u);
    EXPECT_EQ(bad.text, ucs2("ok"));
}

// An in-memory source that hands out at most `chunk` bytes per read.
struct Source {
    std::string data;
    std::size_t chunk = SIZE_MAX;
    std::size_t pos = 0;
    int fail_at = -1;  // read number that fails with EIO
    int reads = 0;
    // The reader captures this object by address, so the Source must outlive it and must not be
    // moved while it is in use.
    icv::StreamReader reader() {
        return [this](std::span<char> buf) -> std::ptrdiff_t {
            // Reads are numbered from 0, so fail_at = 2 fails the third one. The default of -1
            // never matches.
            if (reads++ == fail_at) {
                errno = EIO;
                return -1;
            }
            // Once pos reaches the end of the data, the minimum is 0, and returning 0 is how a
            // reader signals the end of input.
            std::size_t n = std::min({buf.size(), chunk, data.size() - pos});
            data.copy(buf.data(), n, pos);
            pos += n;
            return static_cast<std::ptrdiff_t>(n);
        };
    }
};

// offset is the position of the sequence that stopped the stream, counted from the start of the
// input, and stays 0 when the stream ends well. non_identical_bytes counts input bytes, so two
// four-byte characters that are replaced make 8.
struct StreamCase {
    std::string in;
    icv::StreamStatus status;
    std::uint64_t offset;
    std::string out;
    std::uint64_t non_identical_bytes;
};

TEST(StreamDriver, SameResultForEveryBlockAndBufferSize) {
    const std::string smile = "\xF0\x9F\x98\x80";
    const StreamCase cases[] = {
        {"hello, world", icv::StreamStatus::done, 0, ucs2("hello, world"), 0},
        {"", icv::StreamStatus::done, 0, "", 0},
        {"caf\xC3\xA9", icv::StreamStatus::done, 0, ucs2("caf") + std::string("\0\xE9", 2), 0},
        {"a" + smile + "b" + smile, icv::StreamStatus::done, 0, ucs2("a?b?"), 8},
        {"abcdef\x80gh", icv::StreamStatus::illegal_input, 6, ucs2("abcdef"), 0},
        {"abc\xE4\xB8", icv::StreamStatus::incomplete_input, 3, ucs2("abc"), 0},
        {"\xC3", icv::StreamStatus::incomplete_input, 0, "", 0},
    };
    // Blocks of 1, 2 and 3 bytes must split the four-byte character, and a block of 5 splits some
    // sequences by position. An output size of 1 is smaller than a single two-byte unit, and 3
    // leaves an odd byte over. The large sizes take each input in one piece.
    const std::size_t block_sizes[] = {1, 2, 3, 5, 64 * 1024};
    const std::size_t output_sizes[] = {1, 3, 64 * 1024};
    for (const StreamCase &c : cases) {
        for (std::size_t block : block_sizes) {
            for (std::size_t output : output_sizes) {
                // Mode 0 is plain, 1 sets utf8, and 2 sets utf8 and counting; counting without
                // utf8 is not tried.
                for (int mode = 0; mode < 3; ++mode) {
                    bool utf8 = mode > 0;
                    bool count = mode == 2;
                    SCOPED_TRACE(c.in + " block " + std::to_string(block) + " output " +
                                 std::to_string(output) + (utf8 ? " utf8" : "") +
                                 (count ? " counting" : ""));
                    // A new handle for each combination keeps one run's state out of the next.
                    icv::OpenResult opened = icv::Conversion::open(fake_module(), 0);
                    ASSERT_TRUE(opened);
                    Source source{c.in};
                    std::string out;
                    std::size_t writes = 0;
                    icv::StreamReport report =
                        icv::convert_stream(*opened.conversion, source.reader(),
                                            [&](std::span<const char> bytes) {
                                                out.append(bytes.data(), bytes.size());
                                                ++writes;
                                                return true;
                                            },
                                            {block, output, utf8, count});
                    EXPECT_EQ(report.status, c.status);
                    // The offset must not depend on the block size: "abc\xE4\xB8" gives 3, the
                    // start of the cut sequence, even when its bytes arrive one at a time.
                    EXPECT_EQ(report.offset, c.offset);
                    EXPECT_EQ(out, c.out);
                    EXPECT_EQ(report.bytes_written, c.out.size());
                    // When a stream stops early, how much was read depends on the block size, so
                    // bytes_read is compared only for complete runs.
                    if (c.status == icv::StreamStatus::done) {
                        EXPECT_EQ(report.bytes_read, c.in.size());
                        // Pieces cut at character boundaries always succeed.
                        if (utf8) {
                            EXPECT_TRUE(report.non_identical_exact);
                        }
                        // Without utf8 the driver may report its count as inexact, and then the
                        // number is not compared.
                        if (report.non_identical_exact) {
                            EXPECT_EQ(report.non_identical_bytes, c.non_identical_bytes);
                        }
                    }
                    EXPECT_EQ(report.chars_counted, count);
                    if (count) {
                        // The only characters replaced in these rows take four bytes each, so 8
                        // bytes mean 2 characters.
                        EXPECT_EQ(report.non_identical_chars, c.non_identical_bytes / 4);
                    }
                }
            }
        }
    }
}

TEST(StreamDriver, ShortReadsAreJoinedAcrossSequences) {
    icv::OpenResult opened = icv::Conversion::open(fake_module(), 0);
    ASSERT_TRUE(opened);
    // One byte per read spreads each three-byte character over three reads, so the driver has to
    // carry an unfinished sequence across two of them.
    Source source{"\xE4\xB8\xAD\xE6\x96\x87-\xE4\xB8\xAD", 1};
    std::string out;
    icv::StreamReport report =
        icv::convert_stream(*opened.conversion, source.reader(), [&](std::span<const char> b) {
            out.append(b.data(), b.size());
            return true;
        });
    EXPECT_TRUE(report.ok());
    // The length is given because the third unit, 00 2D, contains a zero byte that would end a
    // plain literal.
    EXPECT_EQ(out, std::string("\x4E\x2D\x65\x87\x00\x2D\x4E\x2D", 8));
}

TEST(StreamDriver, ReadAndWriteFailuresKeepWhatWasConverted) {
    auto module = fake_module();
    {
        icv::OpenResult opened = icv::Conversion::open(module, 0);
        // Reads 0 and 1 deliver "ab" and "cd". Read 2 fails with EIO, and the four characters
        // already read must still reach the writer.
        Source source{"abcdef", 2, 0, 2};  // the third read fails
        std::string out;
        icv::StreamReport report =
            icv::convert_stream(*opened.conversion, source.reader(), [&](std::span<const char> b) {
                out.append(b.data(), b.size());
                return true;
            });
        EXPECT_EQ(report.status, icv::StreamStatus::read_failed);
        EXPECT_EQ(report.error, EIO);
        EXPECT_EQ(out, ucs2("abcd"));
    }
    {
        icv::OpenResult opened = icv::Conversion::open(module, 0);
        Source source{"abcdef", 2};
        int writes = 0;
        // With blocks of 2 the first write carries "ab" as 4 bytes and is accepted. The second is
        // refused, so bytes_written stays at 4. The writer sets errno before returning false, and
        // that value becomes report.error.
        icv::StreamReport report = icv::convert_stream(*opened.conversion, source.reader(),
                                                       [&](std::span<const char>) {
                                                           if (++writes == 2) {
                                                               errno = ENOSPC;
                                                               return false;
                                                           }
                                                           return true;
                                                       },
                                                       {2, 64, false, false});
        EXPECT_EQ(report.status, icv::StreamStatus::write_failed);
        EXPECT_EQ(report.error, ENOSPC);
        EXPECT_EQ(report.bytes_written, 4u);
    }
}

TEST(StreamDriver, FlagsOfTheHandleApply) {
    // The flag is given when the handle is opened, not to the driver. With flags of 0, an illegal
    // byte like these stops the stream with illegal_input.
    icv::OpenResult opened = icv::Conversion::open(fake_module(), ILLEGAL_SKIP);
    ASSERT_TRUE(opened);
    Source source{"a\x80\x80z"};
    std::string out;
    icv::StreamReport report =
        icv::convert_stream(*opened.conversion, source.reader(), [&](std::span<const char> b) {
            out.append(b.data(), b.size());
            return true;
        });
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(out, ucs2("az"));
}

}  // namespace
