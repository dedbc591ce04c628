// icvconv --in-place, -f auto and -r run as a program on files: every
// original is either as it was or wholly converted, whatever fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

// Starts the converter as a child process on files under the fixture's temporary directory, then
// checks its exit status, its messages and what is left on disk. A test usually records a file's
// state, calls the fixture's run helper, which forks, execs, waits and reads back the output, and
// compares afterwards. The kill tests call the start and wait steps themselves, to act between the
// two. Status 1 is expected where input could not be converted or identified, 2 for I/O failures,
// refused files and wrong usage. Tests that need a tiny or read-only disk mount a tmpfs, and skip
// or fall back to directory modes without one.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using test_support::read_file;

// The two samples hold the same text, so converting the Big5 one must give the UTF-8 one byte for
// byte. The directory macro has to be a string literal, as it is joined to the name by the
// compiler.
const std::string sample_txt = ICV_TESTDATA_DIR "/sample/sample.txt";
const std::string sample_big5 = ICV_TESTDATA_DIR "/sample/sample.big5";

// The stream is a temporary, so it is flushed and closed before the function returns and a program
// started next sees all the data. An existing file is truncated and rewritten, not replaced, so it
// keeps its inode.
void write_file(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

struct Limits {
    rlim_t file_size = 0;  // RLIMIT_FSIZE with SIGXFSZ ignored, if not 0
};

// The program started; its pid, to wait for or kill.
pid_t start(const std::vector<std::string> &args, const std::string &dir,
            const Limits &limits = {}) {
    std::vector<std::string> all{ICVCONV_PATH, "-M", ICV_MODULE_DIR};
    all.insert(all.end(), args.begin(), args.end());
    // execve wants writable, null-terminated pointers. They point into the strings of `all`, so
    // `all` must be complete before this loop and must not change after it.
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard input is empty, so a run that reads it by mistake ends at once instead of
        // waiting for a terminal.
        int fd = ::open("/dev/null", O_RDWR);
        dup2(fd, 0);
        // Truncating here means that each run's output replaces that of the run before. The names
        // start with a dot and lie directly in `dir`, so tests give -r a subdirectory to keep
        // these two files out of the tree.
        fd = ::open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        fd = ::open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        // Drops what the test process had open, and the descriptors just duplicated, so that the
        // program starts with 0, 1 and 2 only in this range.
        for (int k = 3; k < 64; ++k)
            ::close(k);
        if (limits.file_size != 0) {
            // A write past the limit then fails with EFBIG, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            // Set in the child only, so the test itself can still write larger files. An ignored
            // signal stays ignored across execve, which is why it can be arranged before the
            // program starts.
            struct rlimit limit = {limits.file_size, limits.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(ICVCONV_PATH, argv.data(), environ);
        // Reached only if execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed twice. No test expects
        // 127, so a status check shows the failure.
        _exit(127);
    }
    return pid;
}

// Folds both ways of ending into one number, as a shell does: exit(2) gives 2, death by SIGKILL
// (signal 9) gives 128 + 9 = 137. It also reaps the child, so call it once for each pid.
int wait_for(pid_t pid) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

struct FileState {
    std::string bytes;
    struct stat st {};
};

// lstat describes the path itself, while the bytes come from opening it. For a symbolic link the
// two would belong to different files, so tests pass the regular file.
FileState state_of(const std::string &path) {
    FileState s;
    s.bytes = read_file(path);
    EXPECT_EQ(::lstat(path.c_str(), &s.st), 0) << path;
    return s;
}

// The file is exactly as it was: bytes, inode, mode and modification time.
void expect_untouched(const std::string &path, const FileState &before) {
    SCOPED_TRACE(path);
    FileState now = state_of(path);
    EXPECT_EQ(now.bytes, before.bytes);
    // Catches a file that was replaced by an identical copy: the bytes would match, but a rename
    // over the name brings another inode.
    EXPECT_EQ(now.st.st_ino, before.st.st_ino);
    EXPECT_EQ(now.st.st_mode, before.st.st_mode);
    EXPECT_EQ(now.st.st_mtim.tv_sec, before.st.st_mtim.tv_sec);
    EXPECT_EQ(now.st.st_mtim.tv_nsec, before.st.st_mtim.tv_nsec);
}

// No temporary file is left beside the files.
void expect_no_leftovers(const std::string &dir) {
    // Looks at one directory and not below it. A test whose files lie in a subdirectory has to
    // pass that subdirectory.
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".icvconv-"), std::string::npos) << e.path();
}

class InPlace : public ::testing::Test {
  protected:
    // Must stay declared before `dir_`, which is initialised from it; members are initialised in
    // order of declaration.
    test_support::temporary_directory tmp_{"icvconv_in_place"};
    const std::string dir_ = tmp_.path();

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Returns the full path, which is also how the program names the file in its messages. A name
    // with a directory in it needs that directory to exist already.
    std::string file(const std::string &name, const std::string &data) const {
        write_file(path(name), data);
        return path(name);
    }

    // The output is read only after the child has ended, so it is complete. Both files are in
    // `dir_` itself, not on a disk a test mounts below it, so messages get through even when that
    // disk is full or read-only.
    Outcome run(const std::vector<std::string> &args, const Limits &limits = {}) const {
        Outcome o;
        o.status = wait_for(start(args, dir_, limits));
        o.out = read_file(path(".stdout"));
        o.err = read_file(path(".stderr"));
        return o;
    }

    const std::string big5_ = read_file(sample_big5);
    const std::string utf8_ = read_file(sample_txt);
};

TEST_F(InPlace, ConvertsKeepingModeAndReplacingOnlyWhenWhole) {
    std::string a = file("a.txt", big5_), b = file("b.txt", big5_);
    // 0640 is not what a new file gets under the usual umask of 022 (0644), so a copy that did not
    // take over the mode would show.
    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", a, b});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read_file(a), utf8_);
    EXPECT_EQ(read_file(b), utf8_);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    expect_no_leftovers(dir_);
}

TEST_F(InPlace, PreserveTimeAndBackup) {
    std::string a = file("a.txt", big5_), b = file("b.txt", big5_);
    // Access and modification time, both far in the past, so that a time set by the run cannot be
    // mistaken for a kept one.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old_times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), old_times, 0), 0);

    Outcome got =
        run({"-f", "BIG5", "-t", "UTF-8", "--in-place", "--preserve-time", "--backup", a});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(read_file(a), utf8_);
    EXPECT_EQ(read_file(a + "~"), big5_);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // The backup carries the original's time as well, not the time at which it was made.
    ASSERT_EQ(::stat((a + "~").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "--backup=.orig", b});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(read_file(b + ".orig"), big5_);
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, 1000000000);  // without --preserve-time: now
    expect_no_leftovers(dir_);
}

// Illegal input: that file stays as it was, named with the byte offset;
// the others are converted; the status says some failed.
TEST_F(InPlace, FileThatCannotBeConvertedStaysAndTheOthersGoOn) {
    std::string broken = big5_;
    // `broken` is one whole sample at this point, so the bad bytes go at its end and their offset
    // is exactly big5_.size(). Valid text follows, so the error comes in the middle of the file,
    // with part of it already convertible.
    broken.insert(big5_.size(), "\xFF\xFF");
    broken += big5_;
    std::string bad = file("bad.txt", broken);
    std::string good = file("good.txt", big5_);
    FileState before = state_of(bad);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", bad, good});
    EXPECT_EQ(got.status, 1);
    EXPECT_NE(
        got.err.find(bad + ": illegal input sequence at byte " + std::to_string(big5_.size())),
        std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find(bad + ": left as it was"), std::string::npos) << got.err;
    expect_untouched(bad, before);
    EXPECT_EQ(read_file(good), utf8_);
    expect_no_leftovers(dir_);
}

// A write that fails (the file size limit, as a full disk would): the
// original stays, the message names it and how far it got.
TEST_F(InPlace, WriteFailureLeavesTheOriginal) {
    std::string text;
    // At least 256 KiB of Big5, which grows as UTF-8, against a limit of 128 KiB: the copy has to
    // fail partway. Reading is not limited, and the small file's copy stays below the limit, so
    // only the big one is affected.
    while (text.size() < 256 * 1024)
        text += big5_;
    std::string big = file("big.txt", text);
    std::string small = file("small.txt", big5_);
    FileState before = state_of(big);
    Limits limits;
    limits.file_size = 128 * 1024;
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", big, small}, limits);
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(big + ": cannot write the converted copy after byte "),
              std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find("File too large"), std::string::npos) << got.err;
    expect_untouched(big, before);
    EXPECT_EQ(read_file(small), utf8_);
    expect_no_leftovers(dir_);
}

// A small file system of its own (root only; skipped elsewhere).
class Mounted {
  public:
    // The directory is made even when nothing can be mounted on it, and the read-only test uses it
    // as a plain directory then. Without root, mount is not even tried.
    Mounted(const std::string &dir, const char *options) : dir_(dir) {
        fs::create_directory(dir_);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
    }
    // MNT_DETACH takes the mount out of the tree even if something still uses it. A test's local
    // object goes before the fixture does, so the temporary directory is no longer covered by a
    // mount when it is removed.
    ~Mounted() {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Files have to be written before this call. A remount keeps the contents and changes only the
    // flags.
    bool make_read_only() {
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};

TEST_F(InPlace, FullDiskLeavesTheOriginal) {
    // Declared before the files are written: a mount made later would hide them.
    Mounted disk(path("disk"), "size=96k");
    if (!disk.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // 64 KiB of Big5 becomes about 90 KiB of UTF-8: with the original
    // beside it, the copy cannot fit.
    std::string text;
    while (text.size() < 60 * 1024)
        text += big5_;
    std::string big = path("disk/big.txt"), small = path("disk/small.txt");
    write_file(big, text);
    write_file(small, big5_);
    FileState before = state_of(big);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", big, small});
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(big + ": cannot write the converted copy"), std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find("No space left on device"), std::string::npos) << got.err;
    expect_untouched(big, before);
    // The failure on the big file must not stop the small one, although both are on the disk that
    // ran full.
    EXPECT_EQ(read_file(small), utf8_);
    expect_no_leftovers(path("disk"));
}

TEST_F(InPlace, ReadOnlyDirectoryLeavesTheOriginal) {
    std::string ro_dir = path("ro");
    Mounted disk(ro_dir, "size=1m");
    std::string a = ro_dir + "/a.txt";
    // Two ways to a directory that takes no new file: a read-only tmpfs for root, or a directory
    // without write permission for others. In both the file is written first, as it could not be
    // afterwards.
    if (disk.mounted()) {
        write_file(a, big5_);
        ASSERT_TRUE(disk.make_read_only());
    } else if (::geteuid() != 0) {
        write_file(a, big5_);
        // Permission is given back at the end of the test, so that the fixture can delete the file
        // in this directory.
        ASSERT_EQ(::chmod(ro_dir.c_str(), 0555), 0);
    } else {
        GTEST_SKIP() << "root ignores directory modes, and no tmpfs could be mounted";
    }
    FileState before = state_of(a);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", a});
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(a + ": cannot create a temporary file in " + ro_dir), std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find("left as it was"), std::string::npos) << got.err;
    expect_untouched(a, before);
    ::chmod(ro_dir.c_str(), 0755);
}

// Killed at any moment: each file is as it was or wholly converted.
TEST_F(InPlace, KillDuringTheRunLeavesEachFileWholeOrConverted) {
    std::vector<std::string> files;
    std::string text;
    while (text.size() < 32 * 1024)
        text += big5_;
    for (char c = 'a'; c <= 'z'; ++c)
        files.push_back(path(std::string(1, c) + ".txt"));
    // Big5 keeps no state between characters, so the conversion of n samples in a row is n
    // converted samples in a row. `text` is made of whole samples, so the division is exact.
    std::string converted;
    for (std::size_t n = 0; n < text.size() / big5_.size(); ++n)
        converted += utf8_;
    // The delays are meant to hit different stages of the run, but none is relied on: a run that
    // has not begun or is already over passes too.
    for (int delay_ms : {5, 30, 120}) {
        // Every round starts from Big5 again, since the one before may have left any mix of
        // converted and original files.
        for (const std::string &f : files)
            write_file(f, text);
        std::vector<std::string> args{"-f", "BIG5", "-t", "UTF-8", "-i", "--block-size=64"};
        args.insert(args.end(), files.begin(), files.end());
        pid_t pid = start(args, dir_);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGKILL);
        // Only after this is the process surely gone and the files at rest. Until then the pid
        // stays reserved, so the kill cannot hit another process even if the run had ended. The
        // status is ignored, as either ending is fine. Temporary files are not checked for: a
        // killed process cannot remove its own.
        wait_for(pid);
        for (const std::string &f : files) {
            std::string now = read_file(f);
            EXPECT_TRUE(now == text || now == converted)
                << f << " after " << delay_ms << " ms: " << now.size();
        }
    }
}

// Killed between batches too: more files than one batch holds.
TEST_F(InPlace, KillAcrossBatchesLeavesEachFileWholeOrConverted) {
    std::vector<std::string> files;
    // Each file is a single sample, so the run is spent on going from file to file rather than on
    // converting, and a kill is likely to fall between replacements.
    for (int i = 0; i < 600; ++i) {
        std::string name = "s";
        name += std::to_string(i);
        files.push_back(path(name));
    }
    for (int delay_ms : {20, 60, 150}) {
        for (const std::string &f : files)
            write_file(f, big5_);
        std::vector<std::string> args{"-f", "BIG5", "-t", "UTF-8", "-i"};
        args.insert(args.end(), files.begin(), files.end());
        pid_t pid = start(args, dir_);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGKILL);
        wait_for(pid);
        for (const std::string &f : files) {
            std::string now = read_file(f);
            EXPECT_TRUE(now == big5_ || now == utf8_)
                << f << " after " << delay_ms << " ms: " << now.size();
        }
    }
}

// Written to while read: the converted copy would miss what came after,
// so it is dropped and the file keeps everything written to it.
TEST_F(InPlace, FileChangingWhileReadIsLeftAlone) {
    std::string text;
    while (text.size() < 64 * 1024)
        text += big5_;
    std::string a = file("a.txt", text);
    // Shared by the two threads, hence atomic. It is set only after the run has ended, so the
    // appending goes on for the whole of it.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            // Opened anew each time, by name, in append mode. The sample starts with a two-byte
            // character, so the file remains valid Big5 and the run cannot fail for illegal input
            // instead.
            std::ofstream(a, std::ios::binary | std::ios::app) << big5_.substr(0, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "--block-size=1", a});
    done = true;
    // Joined before the file is read, so no append is under way during the comparison.
    writer.join();
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(a + ": changed while being read; left as it was"), std::string::npos)
        << got.err;
    std::string now = read_file(a);
    // The file has grown by an unknown number of characters, so only its original part can be
    // compared.
    EXPECT_EQ(now.substr(0, text.size()), text);  // never replaced by a conversion
    expect_no_leftovers(dir_);
}

TEST_F(InPlace, RefusesWhatItCannotReplaceSafely) {
    std::string linked = file("linked.txt", big5_);
    std::string other = path("other-name.txt");
    // Both names now share one inode with a link count of 2. Replacing one name would leave the
    // other on the old contents, so the program wants --force for it.
    ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);
    std::string fifo = path("fifo");
    // Nothing ever writes to this fifo, so a program that simply opened it for reading would block
    // and the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(path("subdir"));
    FileState before = state_of(linked);

    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", linked, fifo, path("subdir")});
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(linked + ": has 2 hard links"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("--force"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(fifo + ": not a regular file"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(path("subdir") + ": not a regular file"), std::string::npos) << got.err;
    expect_untouched(linked, before);

    got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "--force", linked});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(read_file(linked), utf8_);
    EXPECT_EQ(read_file(other), big5_);  // the other name keeps the original
}

TEST_F(InPlace, SymbolicLinkIsFollowedAndItsTargetReplaced) {
    fs::create_directory(path("real"));
    std::string target = path("real/t.txt");
    write_file(target, big5_);
    std::string link = path("link.txt");
    // A relative target counts from the directory of the link, not from the working directory of
    // the program.
    ASSERT_EQ(::symlink("real/t.txt", link.c_str()), 0);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", link});
    EXPECT_EQ(got.status, 0) << got.err;
    // A rename onto the link's own name would have put a regular file in its place and left the
    // target in Big5.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), utf8_);
    expect_no_leftovers(path("real"));
}

// -f auto -t UTF-8 -i: UTF-8 and ASCII files are left exactly as they are,
// a file of no known code set too, as an error; the rest is converted.
TEST_F(InPlace, AutoLeavesUtf8AloneAndConvertsTheRest) {
    std::string big5 = file("big5.txt", big5_);
    // A3 E1 is the euro sign in CP950, expected below as E2 82 AC, U+20AC in UTF-8. It makes the
    // file CP950 rather than plain Big5.
    std::string cp950 = file("cp950.txt", big5_ + "\xA3\xE1");
    std::string utf8 = file("utf8.txt", utf8_);
    std::string ascii = file("ascii.txt", "plain\n");
    // 0x80 is a continuation byte in UTF-8, so it cannot begin a character and the file is invalid
    // from byte 0.
    std::string neither = file("neither.txt", "\x80\x80\x80");
    FileState utf8_before = state_of(utf8), ascii_before = state_of(ascii),
              neither_before = state_of(neither);
    Outcome got = run({"-f", "auto", "-t", "UTF-8", "-i", big5, cp950, utf8, ascii, neither});
    // Comes from the unidentified file alone; leaving UTF-8 and ASCII files as they are is no
    // error.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(read_file(big5), utf8_);
    EXPECT_EQ(read_file(cp950), utf8_ + "\xE2\x82\xAC");
    expect_untouched(utf8, utf8_before);
    expect_untouched(ascii, ascii_before);
    expect_untouched(neither, neither_before);
    // The text starts with a three-byte character. Its first two bytes pass as one Big5 pair, so
    // the first offset that fails is 2.
    EXPECT_NE(got.err.find(
                  utf8 + ": already UTF-8 (valid UTF-8; invalid as Big5 at byte 2); left as it is"),
              std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find(neither + ": not Big5 or UTF-8 (invalid as UTF-8 at byte 0"),
              std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find(neither + ": left as it was"), std::string::npos) << got.err;
}

// -r takes the regular files of a tree, skipping binary ones unless named;
// --detect reports them.
TEST_F(InPlace, RecursiveSkipsBinaryFilesUnlessNamed) {
    fs::create_directories(path("tree/sub"));
    std::string a = file("tree/a.txt", big5_), b = file("tree/sub/b.txt", big5_);
    // The length is needed because of the NUL: without it the string would end after the first
    // byte.
    std::string bin = file("tree/sub/c.bin", std::string("\x01\x00\xA4\xA4", 4));
    // A link inside the tree is not followed: it stays a link here, and the exact --detect output
    // further down has no line for it.
    ASSERT_EQ(::symlink("a.txt", path("tree/link").c_str()), 0);
    FileState bin_before = state_of(bin);
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "-r", path("tree")});
    EXPECT_EQ(got.status, 0) << got.err;
    // Skipping the binary file is silent and does not change the status.
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read_file(a), utf8_);
    EXPECT_EQ(read_file(b), utf8_);
    EXPECT_TRUE(fs::is_symlink(path("tree/link")));
    expect_untouched(bin, bin_before);

    got = run({"--detect", "-r", path("tree")});
    // Unlike the conversion, --detect counts the binary file as one it could not identify, hence
    // 1. The comparison is exact, so the order of the files within the tree matters too.
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.out, a + ": UTF-8 (valid UTF-8; invalid as Big5 at byte 2)\n" + b +
                           ": UTF-8 (valid UTF-8; invalid as Big5 at byte 2)\n" + bin +
                           ": not Big5 or UTF-8 (looks binary: a NUL byte at byte 1)\n");
    // Named, it is converted like any other file.
    got = run({"-f", "BIG5", "-t", "UTF-8", "-i", bin});
    EXPECT_EQ(got.status, 0) << got.err;
    // The two control bytes stay, and the pair A4 A4 becomes E4 B8 AD, so 4 bytes become 5.
    EXPECT_EQ(read_file(bin), std::string("\x01\x00\xE4\xB8\xAD", 5));
}

// A character without an equivalent would become "?" and be lost with the
// original: in place, that stops the file unless a policy is chosen.
TEST_F(InPlace, CharacterWithoutEquivalentStopsTheFileUnlessAPolicyIsChosen) {
    const std::string cafe = "caf\xC3\xA9 \xE4\xB8\xAD\n";  // é has no Big5 code
    std::string a = file("a.txt", cafe), b = file("b.txt", cafe);
    FileState before = state_of(a);
    Outcome got = run({"-t", "BIG5", "-i", a});
    EXPECT_EQ(got.status, 1);
    // "caf" takes bytes 0 to 2, so the é is at byte 3. The whole of standard error is compared:
    // one line for the reason, one for the outcome.
    EXPECT_EQ(got.err, "icvconv: " + a + ": cannot convert U+00E9 at byte 3\nicvconv: " + a +
                           ": left as it was\n");
    expect_untouched(a, before);

    got = run({"-t", "BIG5", "-i", "--unmapped=replace", b});
    EXPECT_EQ(got.status, 0) << got.err;
    // Only the é is replaced; the character after it has a Big5 code, A4 A4, and is converted.
    EXPECT_EQ(read_file(b), "caf? \xA4\xA4\n");
}

// --progress over several files: files done and bytes, on standard error
// only, cleared before each message and at the end.
TEST_F(InPlace, ProgressOverManyFiles) {
    std::string a = file("a.txt", big5_), b = file("b.txt", big5_), bad = file("bad.txt", "\xFF");
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "--progress=always", a, b, bad});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    const std::string first = "\ricvconv: 0 of 3 files, 0 B: ";
    ASSERT_EQ(got.err.substr(0, first.size()), first) << got.err;
    // Each message starts on a cleared line.
    std::size_t width = got.err.find('\r', 1) - 1;
    // Clearing is a return, `width` spaces over the old text, and a return. If the first text is
    // 40 characters, it fills 1 to 40, the next return is at 41, and the 42 characters from there
    // must be this string.
    std::string cleared(width + 2, ' ');
    cleared.front() = cleared.back() = '\r';
    EXPECT_EQ(got.err.substr(width + 1, width + 2), cleared) << got.err;
    // The return right before the message shows that it starts at the left edge and not behind
    // progress text.
    EXPECT_NE(got.err.find("\ricvconv: " + bad + ": illegal input sequence at byte 0 (FF)\n"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(read_file(a), utf8_);
}

// --detect reads the first 256 KiB unless --detect=full.
TEST_F(InPlace, DetectReadsTheStartUnlessFull) {
    std::string text;
    while (text.size() < 300 * 1024)
        text += big5_;
    // The offset of the character appended next, which the full scan has to report.
    const std::size_t at = text.size();
    text += "\x88\x62";  // an HKSCS character, past the first 256 KiB
    std::string a = file("a.txt", text);
    Outcome got = run({"--detect", a});
    EXPECT_EQ(got.status, 0) << got.err;
    // The start of the file is plain Big5, so without the full scan the later character does not
    // count.
    EXPECT_EQ(got.out, a + ": BIG5 (invalid as UTF-8 at byte 0; valid Big5)\n");
    got = run({"--detect=full", a});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, a + ": BIG5-HKSCS (HKSCS codes at byte " + std::to_string(at) + ")\n");
}

// A backup that does not fit leaves the original too.
TEST_F(InPlace, BackupOnAFullDiskLeavesTheOriginal) {
    Mounted disk(path("disk"), "size=160k");
    if (!disk.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    std::string text;
    // At least 60 KiB, and the copy of about 88 KiB beside it, leave roughly 12 of the 160 KiB,
    // far too little for a second original.
    while (text.size() < 60 * 1024)
        text += big5_;
    std::string big = path("disk/big.txt");
    write_file(big, text);
    FileState before = state_of(big);
    // The copy (about 88 KiB) fits beside the original; the backup does not.
    Outcome got = run({"-f", "BIG5", "-t", "UTF-8", "-i", "--backup", big});
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find(big + ": cannot write the backup " + big + "~"), std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find("left as it was"), std::string::npos) << got.err;
    expect_untouched(big, before);
    // A partly written backup must be removed, or it could be taken for a complete one.
    EXPECT_FALSE(fs::exists(big + "~"));
    expect_no_leftovers(path("disk"));
}

TEST_F(InPlace, UsageErrors) {
    // A file that could be converted, so each refusal below comes from the options and not from
    // the input.
    std::string a = file("a.txt", big5_);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-i"}, "icvconv: --in-place needs files named (not standard input)\n"},
        {{"-i", "-"}, "icvconv: --in-place needs files named (not standard input)\n"},
        {{"-i", "-o", path("out"), a},
         "icvconv: --in-place writes each file back to itself; it does not go with -o\n"},
        {{"--backup", a}, "icvconv: --backup goes with --in-place\n"},
        {{"--force", a}, "icvconv: --force goes with --in-place\n"},
        {{"--preserve-time", a}, "icvconv: --preserve-time goes with --in-place\n"},
        {{"-i", "--backup=x/y", a},
         "icvconv: invalid argument 'x/y' for '--backup' (a suffix without '/')\n"},
        {{"--detect=some", a}, "icvconv: invalid argument 'some' for '--detect' (valid: full)\n"},
        {{"--detect", "-i", a},
         "icvconv: --detect converts nothing; it does not go with --in-place\n"},
        {{"-f", "auto", "--string", a}, "icvconv: -f auto does not go with --string\n"},
        {{"-i", "--string", a},
         "icvconv: --in-place converts streams; it does not go with --string\n"},
        {{"--detect", "-o", path("out"), a},
         "icvconv: --detect prints to standard output; it does not go with -o\n"},
    };
    for (const Case &c : cases) {
        Outcome got = run(c.args);
        EXPECT_EQ(got.status, 2) << c.args[0];
        // Compared as a whole, so a usage error prints its reason and the hint and nothing else.
        EXPECT_EQ(got.err, c.err + "Try 'icvconv --help' for more information.\n");
    }
    // No refused command line may have touched the file, not even one with -i.
    EXPECT_EQ(read_file(a), big5_);
}

}  // namespace
