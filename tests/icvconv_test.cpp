// End-to-end tests of the icvconv command: the built program run on files
// and standard input, its output, messages and exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

// Runs the built icvconv as a separate process and compares its standard output, error text and
// exit status with exact expectations. The fixture gives each test a temporary directory; its
// run() stores the input in a file there, forks, redirects the descriptors as a Spawn asks,
// executes the program with this process's environment and collects an Outcome. Most tests are
// tables of Case rows passed through run() and check(). Tests that must act while the program
// runs, or measure its memory, fork for themselves. The expected statuses are 0 for success, 1
// when the conversion stops early, and 2 for other trouble.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// ICV_TESTDATA_DIR is a string literal from the build, joined to the next literal at compile time.
// The two files hold the same text, 909 bytes in UTF-8 and 626 in Big5.
const std::string sample_txt = ICV_TESTDATA_DIR "/sample/sample.txt";
const std::string sample_big5 = ICV_TESTDATA_DIR "/sample/sample.big5";

using test_support::read_file;

// Replaces any old contents. The temporary stream is destroyed at the end of the statement, which
// flushes and closes the file, so a program started afterwards finds all the data.
void write_file(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

struct Outcome {
    // Remains -1 if fork fails, a value that no exit status can have, so expectations on the
    // status then fail.
    int status = -1;
    std::string out;
    std::string err;
};

// How the program's standard descriptors and limits differ from the
// usual: input from a file of the test's own, output and errors to files.
struct Spawn {
    // The descriptor is first redirected like the others and closed just before the program
    // starts, so the program begins with that number free.
    bool close_stdin = false;
    bool close_stderr = false;
    std::string stdin_file;         // this file instead of the `input` text
    std::string stdout_append;      // this file, opened for appending, instead of the output file
    int stdout_fd = -1;             // this descriptor as standard output
    bool stderr_to_stdout = false;  // standard error is standard output (2>&1)
    rlim_t address_space = 0;       // RLIMIT_AS, if not 0
};

// An empty file name means that the `input` text is used after all; appending_to relies on this to
// change standard output alone.
Spawn stdin_from(const std::string &file, const std::string &append_to = "") {
    Spawn s;
    s.stdin_file = file;
    s.stdout_append = append_to;
    return s;
}

Spawn appending_to(const std::string &file) {
    return stdin_from("", file);
}

// The arguments say which of the two descriptors to close, standard input first; standard output
// stays open in both uses.
Spawn closing(bool stdin, bool stderr) {
    Spawn s;
    s.close_stdin = stdin;
    s.close_stderr = stderr;
    return s;
}

// The output goes to the caller's descriptor, so run() has nothing to read back and leaves `out`
// empty. The descriptor must stay open until run() returns.
Spawn stdout_to(int fd) {
    Spawn s;
    s.stdout_fd = fd;
    return s;
}

class Icvconv : public ::testing::Test {
  protected:
    // A directory of its own under TMPDIR, mode 0700: modules copied into
    // it pass the module search's checks.
    test_support::temporary_directory tmp_{"icvconv_test"};
    // Depends on the order of the members: tmp_ is declared first and is therefore constructed
    // before its path is copied here.
    const std::string dir_ = tmp_.path();

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Returns the full path, which can go directly into an argument list or an expected message.
    std::string file(const std::string &name, const std::string &data) const {
        write_file(path(name), data);
        return path(name);
    }

    // Runs icvconv with `args`, `input` on standard input, in the test's directory.
    Outcome run(const std::vector<std::string> &args, const std::string &input = "",
                const Spawn &setup = {}) const {
        // The input is complete in a file before the program starts. With a pipe, the test would
        // have to feed input while the program writes, and either side could block on the other.
        write_file(path(".stdin"), input);
        const std::string in = setup.stdin_file.empty() ? path(".stdin") : setup.stdin_file;
        // Appending to a file of the test's own leaves its earlier contents in place, whereas
        // .stdout is emptied for every run.
        const std::string out = setup.stdout_append.empty() ? path(".stdout") : setup.stdout_append;
        const std::string err = path(".stderr");
        std::vector<std::string> all{ICVCONV_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers refer to the strings in `all`, so that vector must not change or go away
        // before execve. The list is built before the fork because allocating memory is not among
        // the calls allowed after it.
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        // execve finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        Outcome outcome;
        pid_t pid = fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            int fd = ::open(in.c_str(), O_RDONLY);
            // Replaces standard input with the opened file; the extra descriptor is closed by the
            // loop below.
            dup2(fd, 0);
            fd = ::open(out.c_str(),
                        O_WRONLY | O_CREAT | (setup.stdout_append.empty() ? O_TRUNC : O_APPEND),
                        0644);
            // A descriptor supplied by the test takes precedence over the file just opened. This
            // has to come before standard error is set up, which may copy descriptor 1.
            dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : fd, 1);
            fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Copying descriptor 1 makes both streams share one open file and one offset, as 2>&1
            // does in a shell. With separate opens, the two would overwrite each other's bytes.
            dup2(setup.stderr_to_stdout ? 1 : fd, 2);
            // Drops the descriptors opened above and those inherited from the test, up to number
            // 63, so the program starts with at most the three standard ones. For a broken pipe
            // this leaves only the copy at descriptor 1.
            for (int k = 3; k < 64; ++k)
                ::close(k);
            // Comes after all the opens: a standard descriptor closed earlier would be handed out
            // again by the next open, and the program would not find it closed.
            if (setup.close_stdin)
                ::close(0);
            if (setup.close_stderr)
                ::close(2);
            // A run that reads what it writes ends at 64 MiB, not with a full disk.
            struct rlimit file_size = {rlim_t{64} << 20, rlim_t{64} << 20};
            // Past the limit the kernel sends SIGXFSZ, which by default ends the program; the
            // status then shows a signal, not an exit code.
            setrlimit(RLIMIT_FSIZE, &file_size);
            if (setup.address_space != 0) {
                struct rlimit limit = {setup.address_space, setup.address_space};
                // Set last, so that the limit applies to the program and not to the redirections
                // before it.
                setrlimit(RLIMIT_AS, &limit);
            }
            execve(ICVCONV_PATH, argv.data(), environ);
            // Reached only if execve fails; 127 is what shells use for a command that cannot be
            // run. _exit skips the exit handlers and stdio buffers copied from the test process,
            // which would otherwise run or be written twice.
            _exit(127);
        }
        if (pid > 0) {
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            // Follows the shell's convention for a signal: death by SIGSEGV, number 11, gives 139.
            // No expected status here is that high, so a crash cannot pass for an ordinary
            // failure.
            outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        // Reads .stdout only when the program wrote there. For an appended file or a foreign
        // descriptor `out` stays empty and the test looks at the target itself.
        if (setup.stdout_append.empty() && setup.stdout_fd < 0)
            outcome.out = read_file(path(".stdout"));
        // With stderr_to_stdout this file exists but stays empty, because the messages went to
        // standard output.
        outcome.err = read_file(err);
        return outcome;
    }
};

// One run and everything it must produce. An empty `err` is a real expectation: the program must
// print no message at all.
struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string out;
    int status;
    std::string err;  // the whole of standard error
};

// The tests' standard unmapped character: two bytes of valid UTF-8, so byte counts and character
// counts differ for it.
const std::string e_acute = "\xC3\xA9";    // U+00E9, no Big5 code
const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D, Big5 A4 A4
const std::string zhong_big5 = "\xA4\xA4";

// The three expectations are not fatal, so one failing row reports output, status and messages
// together and the remaining rows still run.
void check(const Case &c, const Outcome &got) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.err, c.err);
}

TEST_F(Icvconv, SampleFromFilesAndStandardInput) {
    const std::string expected = read_file(sample_big5);
    // read_file results are used as the expected output below; an empty one would let a program
    // that prints nothing match.
    ASSERT_FALSE(expected.empty());
    const std::string text = read_file(sample_txt);
    // The defaults are UTF-8 to BIG5, which is why the rows without -f and -t expect the same
    // bytes as the explicit one. Blocks of 1 and 3 bytes cut multibyte characters at their
    // boundaries, and a one-byte output buffer cannot hold a two-byte Big5 code at once.
    const Case cases[] = {
        {"file", {sample_txt}, "", expected, 0, ""},
        {"explicit code sets", {"-f", "UTF-8", "-t", "BIG5", sample_txt}, "", expected, 0, ""},
        {"attached and long forms", {"-fUTF-8", "--to-code=BIG5", sample_txt}, "", expected, 0, ""},
        {"standard input", {}, text, expected, 0, ""},
        {"dash is standard input", {"-"}, text, expected, 0, ""},
        {"two inputs in turn", {sample_txt, "-"}, text, expected + expected, 0, ""},
        {"block size 1", {"--block-size=1", sample_txt}, "", expected, 0, ""},
        {"block size 1, one-byte output buffer",
         {"--block-size=1", "--output-buffer=1", sample_txt},
         "",
         expected,
         0,
         ""},
        {"block size 3, stats",
         {"--block-size=3", "--stats", "-"},
         text,
         expected,
         0,
         "icvconv: (standard input): 909 bytes read, 626 bytes written; 0 characters (0 bytes) "
         "without a "
         "BIG5 equivalent replaced\n"},
        {"whole string", {"--string", sample_txt}, "", expected, 0, ""},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

// Covers where the result goes: with -o it is in the named file and standard output stays empty.
TEST_F(Icvconv, OutputFile) {
    Outcome got = run({"-o", path("out.big5"), sample_txt});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(read_file(path("out.big5")), read_file(sample_big5));

    // "-" is standard output, not a file of that name.
    got = run({"-o", "-", sample_txt});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, read_file(sample_big5));
    EXPECT_FALSE(fs::exists(path("-")));

    got = run({"-o", path("no/such/dir/out"), sample_txt});
    // A missing directory is trouble with the output, not with the conversion, hence 2 and not 1.
    // The message carries the system's own error text.
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "icvconv: " + path("no/such/dir/out") + ": No such file or directory\n");
}

// Reading a file while writing it would empty it or grow it without end:
// every input, standard input included, is compared with the output, and
// the output file is left as it was.
TEST_F(Icvconv, InputThatIsTheOutputIsRefusedBeforeAnythingIsLost) {
    const std::string n = file("n.txt", "keep\n");
    struct InputCase {
        const char *name;
        std::vector<std::string> args;
        Spawn setup;
        std::string err;
    };
    // The rows agree on one naming rule: with -o the message names the output as it was typed,
    // even "/dev/stdin"; without it the input is named, as "(standard input)" if it has no name.
    // The comparison cannot rest on names, since most rows reach the same file by two different
    // routes.
    const InputCase cases[] = {
        {"named input",
         {"--output=" + n, n},
         {},
         "icvconv: " + n + ": input file is output file\n"},
        {"standard input, no input named",
         {"-o", n},
         stdin_from(n),
         "icvconv: " + n + ": input file is output file\n"},
        {"standard input as -",
         {"-o", n, "-"},
         stdin_from(n),
         "icvconv: " + n + ": input file is output file\n"},
        {"output through /dev/stdin",
         {"-o", "/dev/stdin"},
         stdin_from(n),
         "icvconv: /dev/stdin: input file is output file\n"},
        {"standard output appending to the input",
         {n},
         appending_to(n),
         "icvconv: " + n + ": input file is output file\n"},
        {"standard output and standard input the same file",
         {},
         stdin_from(n, n),
         "icvconv: (standard input): input file is output file\n"},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got = run(c.args, "", c.setup);
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.err, c.err);
        // The file is not written again between rows, so damage done by one row also shows in the
        // following ones.
        EXPECT_EQ(read_file(n), "keep\n");
    }
    // Devices are not files that could be lost: the same terminal or
    // /dev/null in and out is fine.
    Outcome null = run({"-o", "/dev/null"}, "", stdin_from("/dev/null"));
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.err, "");
}

// With a standard descriptor closed, the next file opened would take its
// number: the output file would receive the messages, or be read as input.
TEST_F(Icvconv, ClosedStandardDescriptorsAreNotReused) {
    const std::string cafe = file("cafe.txt", "caf\xC3\xA9\n");
    // The unmapped character causes a warning while standard error is closed. If the output file
    // had been given descriptor 2, the warning text would stand in it beside "caf?".
    Outcome got = run({"-o", path("o.big5"), cafe}, "", closing(false, true));
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read_file(path("o.big5")), "caf?\n");

    // No input is named, so the program reads its closed standard input. The expected result is an
    // empty conversion: status 0, no message and an empty output file.
    got = run({"-o", path("from_stdin.big5")}, "", closing(true, false));
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read_file(path("from_stdin.big5")), "");
}

// A pipe whose reader is gone fails every write (EPIPE; SIGPIPE is
// ignored here, and the program inherits that), on any machine.
class BrokenPipe {
  public:
    BrokenPipe() {
        // An ignored signal stays ignored across fork and execve. Without this, SIGPIPE would kill
        // the program at its first write, and there would be neither a message nor an exit status
        // of 2 to check.
        signal(SIGPIPE, SIG_IGN);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        ::close(fds[0]);
        // The writing end is kept open for the object's lifetime, because each run duplicates it
        // anew.
        fd_ = fds[1];
    }
    ~BrokenPipe() { ::close(fd_); }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Each way of producing output has to notice that the write failed, including help, version and
// the listing, which do not pass through the conversion.
TEST_F(Icvconv, EveryPathReportsAWriteError) {
    BrokenPipe broken;
    const std::string in = file("in.txt", "ok\n");
    struct WriteCase {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    };
    // The conversion row names two inputs but expects one message: the run ends at the first
    // failed write. The listing is given -s because the fake modules would otherwise add their
    // warnings to standard error.
    const WriteCase cases[] = {
        {"conversion", {in, in}, "icvconv: (standard output): write error: Broken pipe\n"},
        {"whole string",
         {"--string", in},
         "icvconv: (standard output): write error: Broken pipe\n"},
        {"listing", {"-l", "-M", ICV_FAKE_MODULE_DIR, "-s"}, "icvconv: write error: Broken pipe\n"},
        {"help", {"--help"}, "icvconv: write error: Broken pipe\n"},
        {"version", {"--version"}, "icvconv: write error: Broken pipe\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got = run(c.args, "", stdout_to(broken.fd()));
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.err, c.err);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros, Clang through __has_feature. The latter is
// tested in a nested #if, since a preprocessor without __has_feature could not parse the call in
// the same condition.
#define ICV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ICV_SANITIZED 1
#endif
#endif

TEST_F(Icvconv, OutOfMemoryIsAnErrorMessage) {
#ifdef ICV_SANITIZED
    GTEST_SKIP()
        << "sanitizer runtimes reserve more address space than the limit allows, and their "
           "allocators abort instead of throwing std::bad_alloc";
#else
    // A sparse file of 768 MiB, mapped whole by --string: room for its
    // output does not fit beside it in 1 GiB of address space.
    const std::string big = path("big.txt");
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending an empty file this way allocates no data blocks, so the test needs almost no
        // disk space; the bytes read as zero.
        ASSERT_EQ(ftruncate(fd, off_t{768} << 20), 0);
        ::close(fd);
    }
    Spawn limited;
    // 1 GiB less the 768 MiB of input leaves 256 MiB for the output, the program and its libraries
    // together.
    limited.address_space = rlim_t{1} << 30;
    // The file consists of NUL bytes, so --skip-nul is required: without it the string would end
    // at the first byte.
    Outcome got = run({"--string", "--skip-nul", big}, "", limited);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "icvconv: " + big + ": out of memory\n");
#endif
}

TEST_F(Icvconv, FileNamesWithControlCharactersAreQuoted) {
    // Holds a line feed, an escape character and a double quote. Printed raw, the first would
    // break the message into two lines and the second could change the terminal's colours.
    const std::string odd = path("a\nb\x1B[31m\"c");
    Outcome got = run({odd});
    EXPECT_EQ(got.status, 2);
    // A name with such characters is put in quotes, which is why a quote inside it needs a
    // backslash as well.
    EXPECT_EQ(got.err,
              "icvconv: \"" + dir_ + "/a\\nb\\x1b[31m\\\"c\": No such file or directory\n");
    // Other names that reach a message, such as a module directory, are
    // escaped too.
    got = run({"-M", dir_ + "/\x1B[2J"});
    EXPECT_EQ(got.status, 2);
    // First that no raw escape character gets through, then that its written form is there, so
    // simply dropping the character would not pass.
    EXPECT_EQ(got.err.find('\x1B'), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(dir_ + "/\\x1b[2J"), std::string::npos) << got.err;
}

TEST_F(Icvconv, BehaviourOptions) {
    // One illegal byte, one unmapped character, one character with a Big5 code, and ASCII around
    // them. Each policy therefore leaves a recognisable trace: "--illegal=skip" gives one '?', for
    // U+00E9, and "--illegal=replace" gives two.
    const std::string mixed = "a\x80" + e_acute + zhong + "b";
    // Hex escapes are written per byte, "IL--" for illegal input and "NI--" for unmapped
    // characters, so U+00E9 becomes NI--C3NI--A9. Asking for "--unmapped=replace" gives the same
    // output as the default but no warning, because the replacement was chosen. Without --stats
    // the warning counts bytes; --stats counts characters as well, except with --string.
    const Case cases[] = {
        {"default: unmapped replaced, with a warning",
         {},
         "x" + e_acute + "y",
         "x?y",
         0,
         "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent replaced "
         "by '?'; the "
         "first is U+00E9, at byte 1 (see --unmapped; -s silences this)\n"},
        {"-s silences the warning", {"-s"}, "x" + e_acute + "y", "x?y", 0, ""},
        {"-c drops illegal and unmapped", {"-c"}, mixed, "a" + zhong_big5 + "b", 0, ""},
        {"--illegal=skip", {"--illegal=skip", "-s"}, mixed, "a?" + zhong_big5 + "b", 0, ""},
        {"--illegal=replace", {"--illegal=replace", "-s"}, mixed, "a??" + zhong_big5 + "b", 0, ""},
        {"--illegal=hex", {"--illegal=hex", "-s"}, mixed, "aIL--80?" + zhong_big5 + "b", 0, ""},
        {"--illegal=stop",
         {"--illegal=stop", "-s"},
         mixed,
         "a",
         1,
         "icvconv: (standard input): illegal input sequence at byte 1 (80)\n"},
        {"--unmapped=skip", {"--unmapped=skip"}, "x" + e_acute + "y", "xy", 0, ""},
        {"--unmapped=hex", {"--unmapped=hex"}, "x" + e_acute + "y", "xNI--C3NI--A9y", 0, ""},
        {"--unmapped=replace", {"--unmapped=replace"}, "x" + e_acute + "y", "x?y", 0, ""},
        {"explicit policy outranks -c",
         {"-c", "--illegal=hex"},
         mixed,
         "aIL--80" + zhong_big5 + "b",
         0,
         ""},
        {"--restore-hex=illegal",
         {"--restore-hex=illegal"},
         "aIL--80bNI--C3",
         "a\x80"
         "bNI--C3",
         0,
         ""},
        {"--restore-hex=unmapped",
         {"--restore-hex=unmapped"},
         "aIL--80bNI--C3",
         "aIL--80b\xC3",
         0,
         ""},
        {"--restore-hex=both",
         {"--restore-hex=both"},
         "aIL--80bNI--C3",
         "a\x80"
         "b\xC3",
         0,
         ""},
        {"restoring across 1-byte blocks",
         {"--restore-hex=both", "--block-size=1"},
         "aIL--80bNI--C3",
         "a\x80"
         "b\xC3",
         0,
         ""},
        {"--stats counts characters and bytes",
         {"--stats", "--unmapped=skip"},
         "x" + e_acute + zhong + "\xF0\xA0\x80\x80",
         "x" + zhong_big5,
         0,
         "icvconv: (standard input): 10 bytes read, 3 bytes written; 2 characters (6 bytes) "
         "without a BIG5 "
         "equivalent dropped; the first is U+00E9, at byte 1\n"},
        {"-v is --stats",
         {"-v"},
         "x" + e_acute,
         "x?",
         0,
         "icvconv: (standard input): 3 bytes read, 2 bytes written; 1 character (2 bytes) without "
         "a BIG5 "
         "equivalent replaced; the first is U+00E9, at byte 1\n"},
        {"--string stops at a NUL",
         {"--string"},
         std::string("ab\0cd", 5),
         "ab",
         1,
         "icvconv: (standard input): NUL byte at byte 2 ends the string; the rest is not converted "
         "(see "
         "--skip-nul)\n"},
        {"--string --skip-nul",
         {"--string", "--skip-nul"},
         std::string("ab\0cd", 5),
         "abcd",
         0,
         ""},
        {"--string replaces illegal input",
         {"--string", "--illegal=replace", "-s"},
         "a\x80"
         "b\xC3",
         "a?b?",
         0,
         ""},
        {"--string illegal input",
         {"--string"},
         "ab\x80"
         "c",
         "ab",
         1,
         "icvconv: (standard input): illegal input sequence at byte 2 (80)\n"},
        {"--string incomplete input",
         {"--string"},
         "ab" + zhong.substr(0, 1),
         "ab",
         1,
         "icvconv: (standard input): incomplete input sequence at byte 2 (E4)\n"},
        {"--string stats in bytes",
         {"--string", "-v"},
         "x" + e_acute,
         "x?",
         0,
         "icvconv: (standard input): 3 bytes read, 2 bytes written; 2 bytes of input without a "
         "BIG5 "
         "equivalent replaced\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

// Reading Big5: -f BIG5 -t UTF-8, with the options that make sense for it.
// A code without a Unicode reading is illegal input; nothing is unmapped.
TEST_F(Icvconv, ReadsBig5) {
    const std::string text = read_file(sample_txt);
    const std::string big5 = read_file(sample_big5);
    const std::vector<std::string> from = {"-f", "BIG5", "-t", "UTF-8"};
    // Returns the fixed Big5 to UTF-8 arguments followed by the row's own. It works on a copy, so
    // one row's options do not reach the next.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = from;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // U+FFFD in UTF-8, which replaces illegal input when the output is Unicode, where Big5 output
    // gets '?'.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string mixed = "a" + zhong_big5 +
                              "\xC8\x40"
                              "b\xA4\n";  // C8 40 has no reading: C8 is illegal alone
    // In `mixed`, "a" is byte 0 and the Big5 character bytes 1 and 2, so the illegal lead C8
    // stands at byte 3. The message shows C8 40, but only C8 is consumed: 40 is '@' and appears in
    // the output. In the same way the final line feed survives the lone A4 before it.
    const Case cases[] = {
        {"sample", with({sample_big5}), "", text, 0, ""},
        {"sample in 1-byte blocks", with({"--block-size=1", "-"}), big5, text, 0, ""},
        {"sample as one string", with({"--string"}), big5, text, 0, ""},
        {"stats", with({"-v"}), big5, text, 0,
         "icvconv: (standard input): 626 bytes read, 909 bytes written; 0 characters (0 bytes) "
         "without a "
         "UTF-8 equivalent replaced\n"},
        {"stop", with({}), mixed, "a" + zhong, 1,
         "icvconv: (standard input): illegal input sequence at byte 3 (C8 40)\n"},
        {"-c keeps the ASCII bytes after a lone lead", with({"-c"}), mixed, "a" + zhong + "@b\n", 0,
         ""},
        {"replace", with({"--illegal=replace"}), mixed, "a" + zhong + fffd + "@b" + fffd + "\n", 0,
         ""},
        {"hex", with({"--illegal=hex"}), mixed, "a" + zhong + "IL--C8@bIL--A4\n", 0, ""},
        {"restore", with({"--restore-hex=both"}),
         "caf"
         "NI--C3NI--A9 IL--80",
         "caf" + e_acute + " \x80", 0, ""},
        {"cut-off lead", with({"--block-size=1"}), "ok" + zhong_big5.substr(0, 1), "ok", 1,
         "icvconv: (standard input): incomplete input sequence at byte 2 (A4)\n"},
        {"cut-off lead as one string, replaced", with({"--string", "--illegal=replace"}),
         "ok" + zhong_big5.substr(0, 1), "ok" + fffd, 0, ""},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));

    // Any bytes written with both escapes read back as they were.
    const std::string bytes = "caf" + e_acute + " \x80\xFF" + zhong +
                              " \xE4\xB8"
                              "A\n";
    Outcome there = run({"--illegal=hex", "--unmapped=hex"}, bytes);
    // Fatal, because the way back would only repeat the failure with a misleading message.
    ASSERT_EQ(there.status, 0) << there.err;
    // The first run wrote 80, FF and the cut-off E4 B8 as IL-- escapes and U+00E9 as NI-- escapes.
    // Restoring both kinds while reading Big5 brings back the raw bytes, so this output need not
    // be valid UTF-8.
    Outcome back = run(with({"--restore-hex=both"}), there.out);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, bytes);
}

TEST_F(Icvconv, TransliterationFallsBackToReplacement) {
    // The same module, built to load the tests' library (which writes "e"
    // for U+00E9) and built to load one that never exists.
    const std::string translit_warning =
        "icvconv: warning: no transliteration library could be loaded (this build's modules look "
        "for " ICV_TRANSLIT_PATH
        "): characters without a BIG5 equivalent become '?' (-s silences this)\n";
    // The option and the //TRANSLIT suffix have to act alike, with the library and without it. A
    // library that cannot be loaded is no error: the status stays 0, each character becomes '?',
    // and one warning is printed however many characters are affected.
    const Case cases[] = {
        {"library present",
         {"-M", ICV_TRANSLIT_PRESENT_MODULE_DIR, "--unmapped=translit"},
         "x" + e_acute + "y",
         "xey",
         0,
         ""},
        {"library present, suffix",
         {"-M", ICV_TRANSLIT_PRESENT_MODULE_DIR, "-t", "big5//translit"},
         "x" + e_acute + "y",
         "xey",
         0,
         ""},
        // Said once, not for every character.
        {"library absent",
         {"-M", ICV_TRANSLIT_ABSENT_MODULE_DIR, "--unmapped=translit"},
         "x" + e_acute + "y" + e_acute,
         "x?y?",
         0,
         translit_warning},
        {"library absent, suffix",
         {"-M", ICV_TRANSLIT_ABSENT_MODULE_DIR, "-t", "BIG5//TRANSLIT"},
         "x" + e_acute + "y",
         "x?y",
         0,
         translit_warning},
        {"library absent, silenced",
         {"-M", ICV_TRANSLIT_ABSENT_MODULE_DIR, "-s", "--unmapped=translit"},
         "x" + e_acute + "y",
         "x?y",
         0,
         ""},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

// What stops a conversion loses nothing silently: characters replaced
// before an illegal byte of the same block are still reported, and the
// bytes of a cut-off end that no policy converts are named.
TEST_F(Icvconv, NothingIsLostWithoutAWord) {
    // The character sits after "caf", so its offset is 3, although the text around it in the rows
    // also holds illegal bytes.
    const std::string replaced_e_acute =
        "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent replaced "
        "by '?'; the "
        "first is U+00E9, at byte 3 (see --unmapped; -s silences this)\n";
    // In "caf", U+00E9, F0 C1 the two illegal bytes are replaced one by one, which with the
    // unmapped character makes three question marks. Only U+00E9 counts as a character without an
    // equivalent: 7 bytes read, 6 written, 1 character of 2 bytes. When the run stops, the error
    // is printed before the warning about earlier replacements.
    const Case cases[] = {
        {"unmapped, then illegal in the same block",
         {},
         "x" + e_acute + "\x80",
         "x?",
         1,
         "icvconv: (standard input): illegal input sequence at byte 3 (80)\n"
         "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent replaced "
         "by '?'; the "
         "first is U+00E9, at byte 1 (see --unmapped; -s silences this)\n"},
        // F0 looks like the start of a sequence that C1 breaks.
        {"unmapped, then replaced illegal input in the same block",
         {"--illegal=replace"},
         "caf" + e_acute + "\xF0\xC1",
         "caf???",
         0,
         replaced_e_acute},
        {"the same, counted",
         {"--illegal=replace", "-v"},
         "caf" + e_acute + "\xF0\xC1",
         "caf???",
         0,
         "icvconv: (standard input): 7 bytes read, 6 bytes written; 1 character (2 bytes) without "
         "a BIG5 "
         "equivalent replaced; the first is U+00E9, at byte 3\n"},
        {"no policy: a cut-off end is an error",
         {},
         "ok" + zhong.substr(0, 2),
         "ok",
         1,
         "icvconv: (standard input): incomplete input sequence at byte 2 (E4 B8)\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

TEST_F(Icvconv, ConversionErrorsReportTheirOffsetAndKeepEarlierOutput) {
    const std::string good = "ok " + zhong + "\n";  // 7 bytes
    const std::string good_big5 = "ok " + zhong_big5 + "\n";
    // Seven good bytes and the "x" precede FF, so the expected offset is 8, and "x" must still be
    // written.
    std::string bad = file("bad.txt", good +
                                          "x\xFF"
                                          "rest");
    // Ends after two of the three bytes of U+4E2D; the offset reported is that of its first byte,
    // 7.
    std::string cut = file("cut.txt", good + zhong.substr(0, 2));
    std::string fine = file("fine.txt", good);
    // The three-byte character occupies bytes 3 to 5, so blocks of 2 split it after its first byte
    // and blocks of 1 after every byte. Offsets have to count bytes of the file, not of the
    // current block.
    for (const char *block : {"--block-size=1", "--block-size=2", "--block-size=65536"}) {
        // Built inside the loop because the block size is part of each row's arguments.
        const Case cases[] = {
            {"illegal",
             {block, bad},
             "",
             good_big5 + "x",
             1,
             "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
            {"incomplete tail",
             {block, cut},
             "",
             good_big5,
             1,
             "icvconv: " + cut + ": incomplete input sequence at byte 7 (E4 B8)\n"},
            {"stdin",
             {block},
             good + "\x80",
             good_big5,
             1,
             "icvconv: (standard input): illegal input sequence at byte 7 (80)\n"},
            {"offsets count from the start of each file",
             {block, fine, bad},
             "",
             good_big5 + good_big5 + "x",
             1,
             "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
            {"a conversion error ends the run",
             {block, bad, fine},
             "",
             good_big5 + "x",
             1,
             "icvconv: " + bad + ": illegal input sequence at byte 8 (FF)\n"},
        };
        for (const Case &c : cases) {
            // The rows have the same names for every block size, so the size is added to the
            // trace.
            SCOPED_TRACE(block);
            check(c, run(c.args, c.input));
        }
    }
}

// Status 2 also holds when another input was converted: a missing file is reported and skipped,
// "ok" from the next one is written, and the exit status still records the trouble.
TEST_F(Icvconv, TroubleBeforeConversion) {
    const std::string missing = path("missing.txt");
    const std::string fine = file("fine.txt", "ok\n");
    // A directory can be opened and fails only when read, hence "read error". Mistakes in the
    // arguments add the line about --help, while failures with files and modules do not. For a
    // missing conversion a second line says which ones the directory does have.
    const Case cases[] = {
        {"unreadable file",
         {missing},
         "",
         "",
         2,
         "icvconv: " + missing + ": No such file or directory\n"},
        {"unreadable file is skipped",
         {missing, fine},
         "",
         "ok\n",
         2,
         "icvconv: " + missing + ": No such file or directory\n"},
        {"directory", {dir_}, "", "", 2, "icvconv: " + dir_ + ": read error: Is a directory\n"},
        {"unknown module",
         {"-t", "KOI8", "-M", dir_},
         "",
         "",
         2,
         "icvconv: no conversion from UTF-8 to KOI8 (no module UTF-8%KOI8.so in " + dir_ +
             ")\nicvconv: no conversion modules are installed in " + dir_ + "\n"},
        {"unknown pair says what exists",
         {"-f", "FAKE", "-t", "koi8-r", "-M", ICV_FAKE_MODULE_DIR},
         "",
         "",
         2,
         "icvconv: no conversion from FAKE to koi8-r (no module FAKE%koi8-r.so "
         "in " ICV_FAKE_MODULE_DIR ")\nicvconv: available conversions: FAKE to NOCTL, FAKE to "
         "NOVERSION, FAKE to TEXT, FAKE to UCS-2BE, "
         "FAKE to V2 (icvconv -l lists their aliases)\n"},
        {"code set name with a slash",
         {"-t", "../BIG5"},
         "",
         "",
         2,
         "icvconv: invalid code set name '../BIG5'\n"},
        {"module of another interface version",
         {"-M", ICV_FAKE_MODULE_DIR, "-f", "FAKE", "-t", "V2"},
         "",
         "",
         2,
         "icvconv: " ICV_FAKE_MODULE_DIR
         "/FAKE%V2.so: module interface version 2 is not supported (this "
         "program speaks version 1)\n"},
        {"module lacking an entry point",
         {"-M", ICV_FAKE_MODULE_DIR, "-f", "FAKE", "-t", "NOCTL"},
         "",
         "",
         2,
         "icvconv: " ICV_FAKE_MODULE_DIR
         "/FAKE%NOCTL.so: module lacks the entry point _icv_iconvctl\n"},
        {"unknown option",
         {"--frobnicate"},
         "",
         "",
         2,
         "icvconv: unrecognized option '--frobnicate'\nTry 'icvconv --help' for more "
         "information.\n"},
        {"bad policy",
         {"--illegal=ignore"},
         "",
         "",
         2,
         "icvconv: invalid argument 'ignore' for '--illegal' (valid: stop, skip, replace, "
         "hex)\nTry 'icvconv "
         "--help' for more information.\n"},
        {"missing argument",
         {"-f"},
         "",
         "",
         2,
         "icvconv: option '-f' requires an argument\nTry 'icvconv --help' for more information.\n"},
        {"--skip-nul alone",
         {"--skip-nul"},
         "",
         "",
         2,
         "icvconv: --skip-nul needs --string (NUL bytes are converted like any other "
         "character)\nTry "
         "'icvconv --help' for more information.\n"},
        {"--string with a policy it cannot apply",
         {"--string", "--unmapped=hex"},
         "",
         "",
         2,
         "icvconv: --string supports only --illegal=stop|replace and --skip-nul\nTry 'icvconv "
         "--help' for "
         "more information.\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

TEST_F(Icvconv, OtherModulesAndListing) {
    // A directory of its own, so that modules installed on the machine do not show.
    const std::string own = path("modules");
    fs::create_directory(own);
    // Owner only, whatever the umask: a group-writable module directory is refused.
    fs::permissions(own, fs::perms::owner_all);
    // A real module, copied into a directory whose mode the test can change later without touching
    // the built one.
    fs::copy_file(ICV_MODULE_DIR "/UTF-8%BIG5.so", own + "/UTF-8%BIG5.so");
    Outcome list = run({"-l", "-M", own});
    EXPECT_EQ(list.status, 0);
    // One line for each module: the names of both code sets with their aliases, a tab, and the
    // path.
    EXPECT_EQ(
        list.out,
        "UTF-8, UTF8, UNICODE-1-1-UTF-8, UNICODE11UTF8, UNICODE20UTF8, X-UNICODE20UTF8, CSUTF8 -> "
        "BIG5, BIG-5, BIG-FIVE, BIGFIVE, CN-BIG5, CSBIG5, X-BIG5, X-X-BIG5\t" +
            own + "/UTF-8%BIG5.so\n");
    EXPECT_EQ(list.err, "");

    // Only modules that load are listed; the others are named with the reason.
    Outcome fakes = run({"--list", "-M", ICV_FAKE_MODULE_DIR});
    // Four of the five fake modules cannot be used, yet the listing succeeds: it warns about each
    // and goes on.
    EXPECT_EQ(fakes.status, 0);
    EXPECT_EQ(fakes.out, "FAKE -> UCS-2BE\t" ICV_FAKE_MODULE_DIR "/FAKE%UCS-2BE.so\n");
    EXPECT_EQ(fakes.err, "icvconv: warning: " ICV_FAKE_MODULE_DIR
                         "/FAKE%NOCTL.so: module lacks the entry point _icv_iconvctl "
                         "(not listed)\n"
                         "icvconv: warning: " ICV_FAKE_MODULE_DIR
                         "/FAKE%NOVERSION.so: not a conversion module (no "
                         "_lib_version) (not listed)\n"
                         "icvconv: warning: " ICV_FAKE_MODULE_DIR
                         "/FAKE%TEXT.so: cannot load module: " ICV_FAKE_MODULE_DIR
                         "/FAKE%TEXT.so: file too short (not listed)\n"
                         "icvconv: warning: " ICV_FAKE_MODULE_DIR
                         "/FAKE%V2.so: module interface version 2 is not supported "
                         "(this program speaks version 1) (not listed)\n");
    Outcome quiet = run({"--list", "-s", "-M", ICV_FAKE_MODULE_DIR});
    // Silencing removes the warnings only; the unusable modules must not slip into the list.
    EXPECT_EQ(quiet.out, fakes.out);
    EXPECT_EQ(quiet.err, "");

    // A module that anyone could have replaced is not loaded.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    // Ordinary input that would otherwise convert, so the refusal is the only cause of status 2.
    Outcome planted = run({"-M", own}, "ok");
    EXPECT_EQ(planted.status, 2);
    EXPECT_EQ(planted.err, "icvconv: " + own + "/UTF-8%BIG5.so: refused: its directory " + own +
                               " is writable by group and others\n");
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);

    // The working module in the subdirectory "modules" is not found from here: the search looks
    // only in the given directory itself. Finding nothing is still status 0, with a message.
    Outcome none = run({"-l", "-M", dir_});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "icvconv: no conversion modules found in " + dir_ + "\n");

    // Code set names match without regard to case, on both sides: "fake" finds FAKE and "ucs-2be"
    // finds UCS-2BE.
    for (const char *to : {"UCS-2BE", "ucs-2be"}) {
        Outcome other = run({"-M", ICV_FAKE_MODULE_DIR, "-f", "fake", "-t", to}, "hi");
        EXPECT_EQ(other.status, 0) << to;
        // The length is given because the text contains NUL bytes and would otherwise end at the
        // first. Each ASCII character becomes two bytes, the high one first and zero.
        EXPECT_EQ(other.out, std::string("\0h\0i", 4)) << to;
    }
}

TEST_F(Icvconv, HelpAndVersion) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this tests a prefix; what follows
    // is free to change.
    EXPECT_EQ(help.out.rfind("Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n", 0), 0u);
    // "-c" is searched with spaces around it, since the bare letters also occur inside
    // "--from-code" and "--to-code".
    for (const char *option : {"--from-code", "--to-code", "--output", "--module-dir", "--list",
                               "--silent", "--stats", "--illegal", "--unmapped", "--restore-hex",
                               "--string", "--skip-nul", "--version", "  -c  "}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("icvconv ", 0), 0u);
}

}  // namespace

namespace {

// The invocations that users of iconv(1) type first.
TEST_F(Icvconv, IconvHabits) {
    const std::string cafe = "caf" + e_acute + " " + zhong + "\n";
    const std::string replaced = "caf? " + zhong_big5 + "\n";
    const std::string warning =
        "icvconv: (standard input): warning: 2 bytes of input without a BIG5 equivalent "
        "replaced by '?'; the first is U+00E9, at byte 3 (see --unmapped; -s silences "
        "this)\n";
    const std::string try_help = "Try 'icvconv --help' for more information.\n";
    // In "--unmapped=error" the bytes before U+00E9 are 3 for the first character, 1 for "x" and 3
    // for "caf", so it is reported at byte 7. With -c before it, 80 is still dropped but the
    // unmapped character stops the run at byte 6. An alias that is known, such as utf8, appears in
    // messages under its main name, an unknown one as typed.
    const Case cases[] = {
        {"lower-case names", {"-f", "utf8", "-t", "big5"}, cafe, replaced, 0, warning},
        {"aliases", {"-f", "UTF8", "-t", "BIG-FIVE"}, cafe, replaced, 0, warning},
        {"more aliases", {"-f", "Utf-8", "-t", "csbig5"}, cafe, replaced, 0, warning},
        {"abbreviated long options", {"--from=utf-8", "--to=cn-big5"}, cafe, replaced, 0, warning},
        {"//IGNORE drops",
         {"-t", "BIG5//IGNORE"},
         cafe + "\x80",
         "caf " + zhong_big5 + "\n",
         0,
         ""},
        {"-c drops", {"-c", "-t", "BIG5"}, cafe + "\x80", "caf " + zhong_big5 + "\n", 0, ""},
        {"--unmapped=error stops at the first",
         {"--unmapped=error"},
         zhong + "x" + cafe,
         zhong_big5 + "xcaf",
         1,
         "icvconv: (standard input): cannot convert U+00E9 at byte 7\n"},
        {"--unmapped=error, short blocks",
         {"--unmapped=error", "--block-size=1"},
         zhong + "x" + cafe,
         zhong_big5 + "xcaf",
         1,
         "icvconv: (standard input): cannot convert U+00E9 at byte 7\n"},
        {"--unmapped=error outranks -c",
         {"-c", "--unmapped=error", "-v"},
         "a\x80"
         "b" +
             cafe,
         "abcaf",
         1,
         "icvconv: (standard input): cannot convert U+00E9 at byte 6\nicvconv: (standard input): "
         "13 bytes read, "
         "5 bytes written; 1 character (2 bytes) without a BIG5 equivalent found\n"},
        {"--unmapped=error with nothing to stop at",
         {"--unmapped=error"},
         zhong,
         zhong_big5,
         0,
         ""},
        {"an astral character",
         {"--unmapped=error"},
         "a\xF0\xA0\x80\x80",
         "a",
         1,
         "icvconv: (standard input): cannot convert U+20000 at byte 1\n"},
        {"bad suffix",
         {"-t", "BIG5//FOO"},
         cafe,
         "",
         2,
         "icvconv: invalid suffix '//FOO' in 'BIG5//FOO' (valid: BIG5//TRANSLIT, BIG5//IGNORE, "
         "BIG5//TRANSLIT//IGNORE)\n" +
             try_help},
        {"conflicting options",
         {"-t", "BIG5//TRANSLIT", "--unmapped=error"},
         cafe,
         "",
         2,
         "icvconv: --unmapped=error conflicts with //TRANSLIT: use -t BIG5//TRANSLIT to "
         "transliterate, or "
         "--unmapped=error to stop at the first character without an equivalent\n" +
             try_help},
        {"ambiguous abbreviation",
         {"--s"},
         cafe,
         "",
         2,
         "icvconv: option '--s' is ambiguous; possibilities: '--silent' '--stats' '--string' "
         "'--skip-nul'\n" +
             try_help},
        {"unknown code set",
         {"-f", "utf8", "-t", "koi8", "-M", dir_},
         cafe,
         "",
         2,
         "icvconv: no conversion from UTF-8 to koi8 (no module UTF-8%koi8.so in " + dir_ +
             ")\nicvconv: no conversion modules are installed in " + dir_ + "\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));

    // "-?" and the abbreviation have to print the same help as the full option, with status 0 and
    // not as a usage error.
    for (const char *help : {"-?", "-h", "--help", "--he"}) {
        Outcome got = run({help});
        EXPECT_EQ(got.status, 0) << help;
        EXPECT_EQ(got.out.rfind("Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n", 0), 0u)
            << help;
    }
    for (const char *version : {"-V", "--version", "--vers"}) {
        Outcome got = run({version});
        EXPECT_EQ(got.status, 0) << version;
        EXPECT_EQ(got.out.rfind("icvconv ", 0), 0u) << version;
    }
    Outcome usage = run({"--usage"});
    EXPECT_EQ(usage.status, 0);
    // Only the beginning of the usage line is fixed; the options after it may grow.
    EXPECT_EQ(
        usage.out.rfind("Usage: icvconv [-cls?vV] [-f NAME] [-t NAME[//TRANSLIT][//IGNORE]]", 0),
        0u);
}

}  // namespace

namespace {

// A cut-off end of the input gets the policy chosen for illegal input,
// with a warning; what the module held is written first.
TEST_F(Icvconv, ACutOffEndGetsTheIllegalInputPolicy) {
    // Two good bytes and then two of the three bytes of a character, so each warning for this
    // input names byte 2 and the bytes E4 B8.
    const std::string cut = "ok" + zhong.substr(0, 2);
    const std::string fffd = "\xEF\xBF\xBD";
    // Builds the whole warning. The offset is fixed at 2, so the row whose cut-off end lies at
    // byte 3 has to spell out its own text.
    auto warning = [](const std::string &bytes, const char *verb) {
        return "icvconv: (standard input): warning: incomplete input sequence at byte 2 (" + bytes +
               ") at the end of the input " + verb + "\n";
    };
    // The cut-off end counts as one unit for replacement, giving a single '?', but hex escapes are
    // written for each of its bytes. The -s option silences the warning, not the error: without a
    // policy the message and status 1 remain.
    const Case cases[] = {
        {"replace", {"--illegal=replace"}, cut, "ok?", 0, warning("E4 B8", "replaced")},
        {"skip", {"--illegal=skip"}, cut, "ok", 0, warning("E4 B8", "dropped")},
        {"-c", {"-c"}, cut, "ok", 0, warning("E4 B8", "dropped")},
        {"//IGNORE", {"-t", "BIG5//IGNORE"}, cut, "ok", 0, warning("E4 B8", "dropped")},
        {"hex",
         {"--illegal=hex"},
         cut,
         "okIL--E4IL--B8",
         0,
         warning("E4 B8", "written as hex escapes")},
        {"-s silences the warning", {"--illegal=replace", "-s"}, cut, "ok?", 0, ""},
        {"in one-byte blocks",
         {"--illegal=replace", "--block-size=1", "--output-buffer=1"},
         cut,
         "ok?",
         0,
         warning("E4 B8", "replaced")},
        {"a lead byte of Big5",
         {"-f", "BIG5", "-t", "UTF-8", "--illegal=replace"},
         "ok\xA4",
         "ok" + fffd,
         0,
         warning("A4", "replaced")},
        {"a lead byte of Big5, hex",
         {"-f", "BIG5", "-t", "UTF-8", "--illegal=hex"},
         "ok\xA4",
         "okIL--A4",
         0,
         warning("A4", "written as hex escapes")},
        // Held by the module as part of an escape, "IL-" comes out before the end's replacement.
        {"held characters first",
         {"--illegal=replace", "--restore-hex=illegal"},
         "IL-" + zhong.substr(0, 1),
         "IL-?",
         0,
         "icvconv: (standard input): warning: incomplete input sequence at byte 3 (E4) at the end "
         "of the input "
         "replaced\n"},
        {"no policy",
         {"-s"},
         cut,
         "ok",
         1,
         "icvconv: (standard input): incomplete input sequence at byte 2 (E4 B8)\n"},
    };
    for (const Case &c : cases)
        check(c, run(c.args, c.input));
}

// Every figure of a run, its output, messages and status, whatever the
// block and output buffer sizes: characters held across pieces and
// sequences cut between them come out as in one piece.
TEST_F(Icvconv, NothingDependsOnBlockOrBufferSize) {
    // U+00EA followed by U+030C forms a single HKSCS code. The module must hold the first until it
    // has seen what follows, which is where a block boundary could change the result.
    const std::string e_circumflex = "\xC3\xAA", caron = "\xCC\x8C", euro = "\xE2\x82\xAC";
    // Collects what can be split: a composing pair, three- and four-byte characters, broken
    // sequences, and escapes that are plain text unless they are being restored.
    const std::string mixed = "abc" + e_circumflex + caron + euro + " caf" + e_acute + zhong +
                              "\xF0\xC1" + "IL--80 NI--C3" + e_circumflex + "\xF0\x9F\x98\x80" +
                              "x\xE4\xB8" + "y" + e_acute + "\xC3\x8A\xCC\x84" + "\xF7\xB8\xDC" +
                              "\n";
    struct SizeCase {
        const char *name;
        std::vector<std::string> args;
        std::string input;
    };
    // Rows with -v also compare the byte and character counts; the others compare the wording and
    // offset of the warnings or errors.
    const SizeCase cases[] = {
        {"default warning", {"--illegal=replace"}, mixed},
        {"counted", {"--illegal=replace", "-v"}, mixed},
        {"escapes both ways", {"--illegal=hex", "--unmapped=hex", "-v"}, mixed},
        {"restoring escapes", {"--illegal=skip", "--restore-hex=both", "-v"}, mixed},
        {"dropped", {"-c", "-v"}, mixed},
        {"HKSCS compositions", {"-t", "BIG5-HKSCS", "--illegal=replace"}, mixed},
        {"HKSCS compositions, counted", {"-t", "BIG5-HKSCS", "--illegal=replace", "-v"}, mixed},
        {"stopped by illegal input", {}, "a" + e_acute + zhong + "b" + e_acute + "\x80" + "c"},
        {"reading Big5",
         {"-f", "BIG5", "-t", "UTF-8", "--illegal=replace", "-v"},
         zhong_big5 +
             "\x80\xA4"
             "a\xC8\x40" +
             zhong_big5 + "\xFF" + zhong_big5 + "\xA4"},
    };
    // Sizes 1, 2, 3, 5 and 7 move the cuts to different places in the two- to four-byte sequences,
    // and 65536 takes each input in one piece.
    const char *blocks[] = {"1", "2", "3", "5", "7", "65536"};
    const char *buffers[] = {"1", "3", "64", "65536"};
    // Each row runs once with default sizes and then with all 24 combinations, which makes 225
    // runs for the nine rows.
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The reference comes from the program itself: this test shows that results agree, while
        // the other tests show that they are right.
        const Outcome whole = run(c.args, c.input);
        for (const char *block : blocks) {
            for (const char *buffer : buffers) {
                SCOPED_TRACE(std::string("block ") + block + ", buffer " + buffer);
                std::vector<std::string> args = c.args;
                args.push_back(std::string("--block-size=") + block);
                args.push_back(std::string("--output-buffer=") + buffer);
                const Outcome cut = run(args, c.input);
                EXPECT_EQ(cut.out, whole.out);
                EXPECT_EQ(cut.err, whole.err);
                EXPECT_EQ(cut.status, whole.status);
            }
        }
    }
}

TEST_F(Icvconv, TheFirstUnmappedCharacterIsNamedWhereItIs) {
    // U+00EA U+030C is the single code 88A5 of HKSCS: U+20AC is the first
    // character without a code, whatever the cut, also when a piece
    // starts with the mark.
    const std::string pair_then_euro = "\xC3\xAA\xCC\x8C\xE2\x82\xAC";
    // The prefix of three bytes shifts the cuts. Without it, blocks of 2 start a piece with the
    // mark U+030C; with it, blocks of 5 do.
    for (const std::string &prefix : {std::string(), std::string("abc")}) {
        for (const char *block : {"1", "2", "3", "5", "6", "65536"}) {
            SCOPED_TRACE(prefix + " block " + block);
            Outcome got = run({"-t", "BIG5-HKSCS", std::string("--block-size=") + block},
                              prefix + pair_then_euro);
            // One two-byte code for the pair and one '?' for the euro sign; two codes here would
            // mean that the pair had been separated.
            EXPECT_EQ(got.out, prefix + "\x88\xA5?");
            EXPECT_EQ(got.err,
                      "icvconv: (standard input): warning: 3 bytes of input without a BIG5-HKSCS "
                      "equivalent replaced by '?'; the first is U+20AC, at byte " +
                          std::to_string(prefix.size() + 4) +
                          " (see --unmapped; -s silences this)\n");
        }
    }
}

// The old contents of -o FILE stay until there is output to put in their place.
TEST_F(Icvconv, OutputFileIsReplacedOnlyByOutput) {
    const std::string out = path("keep.big5");
    const std::string missing = path("missing.txt");
    const std::string fine = file("fine.txt", "ok\n");
    const std::string empty = file("empty.txt", "");
    struct KeepCase {
        const char *name;
        std::vector<std::string> inputs;
        std::string contents;  // of FILE afterwards
    };
    // An empty input that converts counts as a result and empties the file, whereas inputs that
    // cannot be opened leave it alone. So the decision depends on a successful open, not on the
    // number of bytes written.
    const KeepCase cases[] = {
        {"missing input", {missing}, "OLD\n"},
        {"missing input, twice", {missing, missing}, "OLD\n"},
        {"missing, then converted", {missing, fine}, "ok\n"},
        {"an empty input converted", {empty}, ""},
    };
    for (const KeepCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same old contents, since the previous one may have replaced
        // them.
        write_file(out, "OLD\n");
        std::vector<std::string> args{"-o", out};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        run(args);
        EXPECT_EQ(read_file(out), c.contents);
    }
    // A file that was not there is not left behind empty.
    const std::string fresh = path("fresh.big5");
    Outcome got = run({"-o", fresh, missing});
    EXPECT_EQ(got.status, 2);
    // The output file must not be created before an input has been opened, or a failed run would
    // leave an empty one.
    EXPECT_FALSE(fs::exists(fresh));
    got = run({"-o", fresh, fine});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read_file(fresh), "ok\n");
}

// With standard error on the output file or pipe, the progress line would
// end up in the conversion.
TEST_F(Icvconv, ProgressNeverGoesIntoTheOutput) {
    Spawn both;
    both.stderr_to_stdout = true;
    Outcome got = run({"--progress=always", sample_txt}, "", both);
    EXPECT_EQ(got.status, 0);
    // Equality with the sample shows that not one byte of the progress line got in, even though
    // "always" asks for it.
    EXPECT_EQ(got.out, read_file(sample_big5));
    // And a named output that is standard error too.
    Spawn appended = appending_to(path("both.big5"));
    appended.stderr_to_stdout = true;
    got = run({"--progress=always", "-o", path("both.big5"), sample_txt}, "", appended);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read_file(path("both.big5")), read_file(sample_big5));
    // Elsewhere it is still drawn.
    got = run({"--progress=always", sample_txt});
    // Only the end of the path is searched for, since long names are cut at the front of the
    // progress line.
    EXPECT_NE(got.err.find("sample.txt: 0 B of 909 B (0%)"), std::string::npos) << got.err;
}

// Characters held at the end of one input are written there, never joined
// with the next input: each input starts from the initial state.
TEST_F(Icvconv, HeldCharactersStayWithTheirInput) {
    // Joined, the two files would contain the escape IL--80, and --restore-hex would turn it into
    // the byte 80. Kept apart, both halves are plain text.
    const std::string first = file("first.txt", "abIL-");
    const std::string second = file("second.txt", "-80xy");
    Outcome got = run({"--restore-hex=illegal", first, second});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "abIL--80xy");
    // U+00CA at the end of one, U+0304 at the start of the next: 8866 then
    // a mark without a code, not the pair 8862.
    const std::string base = file("base.txt", "\xC3\x8A");
    const std::string mark = file("mark.txt",
                                  "\xCC\x84"
                                  "z");
    // Silenced because the lone mark has no code and its replacement would cause a warning that is
    // not the subject here.
    got = run({"-t", "BIG5-HKSCS", "-s", base, mark});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "\x88\x66?z");
}

// A file that shrinks while --string reads it gives what could be read,
// never a fault or bytes from past its end.
TEST_F(Icvconv, StringInputThatShrinksIsReadSafely) {
    const std::string big = path("shrinking.txt");
    const std::string line = "abcdefghijklmnopqrstuvwxyz0123456789\n";
    {
        std::ofstream f(big, std::ios::binary);
        // The line has 37 bytes, so about 2.7 million copies make up nearly 96 MiB, enough that
        // reading and converting take a while. The inner block closes the file before the fork.
        for (std::size_t n = 0; n < (std::size_t{96} << 20) / line.size(); ++n)
            f << line;
    }
    const std::string out = path("shrinking.big5");
    // run() returns only after the program has ended, but the file has to be cut while it may
    // still be reading, so this test forks for itself.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        // The argument list is variadic, so the null that ends it needs a pointer type; a bare 0
        // might be passed as an int.
        execl(ICVCONV_PATH, ICVCONV_PATH, "--string", big.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The pause only makes it likely that the cut falls into the reading. The expectations below
    // hold wherever it falls: before the file is opened, in the middle, or after the end.
    usleep(50 * 1000);
    ASSERT_EQ(truncate(big.c_str(), 1000), 0);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Touching a mapped page beyond the new end of a file raises SIGBUS; such a death would show
    // here.
    ASSERT_TRUE(WIFEXITED(wstatus)) << "killed by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    // Plain ASCII converts to itself: the output is a prefix of the text.
    const std::string got = read_file(out);
    std::string text;
    // The output length is not known beforehand, so the expected text is repeated until it is at
    // least as long and then cut to size.
    while (text.size() < got.size())
        text += line;
    // NUL bytes from a stale or partly filled buffer, or any other foreign data, would break the
    // match with the repeated line.
    EXPECT_EQ(got, text.substr(0, got.size()));
}

TEST_F(Icvconv, StringModeNeedsLittleMoreThanTheInput) {
#ifdef ICV_SANITIZED
    GTEST_SKIP() << "sanitizer runtimes add their own memory to the peak";
#else
    // 64 MiB of NUL bytes, dropped: the input whole, and almost no output.
    const std::string zeros = path("zeros");
    const off_t size = off_t{64} << 20;
    {
        int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sparse again, so it costs no disk space, but once read its 64 MiB count in the program's
        // memory.
        ASSERT_EQ(ftruncate(fd, size), 0);
        ::close(fd);
    }
    // Forked here because the peak memory is needed, which an Outcome does not carry.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        execl(ICVCONV_PATH, ICVCONV_PATH, "--string", "--skip-nul", zeros.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    struct rusage usage {};
    // wait4 reports the resources of this one child. getrusage for all children would give the
    // largest peak of any earlier run in the same process.
    wait4(pid, &wstatus, 0, &usage);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    // Linux gives this figure in KiB, and it is the peak of resident memory: address space that
    // was reserved but not touched does not count.
    const long peak_kib = usage.ru_maxrss;
    // The bound is one and a half times the input: 64 MiB allows 98304 KiB, or 96 MiB. A second
    // full copy, or an output buffer filled to the input's size, would reach 128 MiB and fail.
    EXPECT_LT(peak_kib, size * 3 / 2 / 1024)
        << "peak " << peak_kib << " KiB for " << size / 1024 << " KiB of input";
#endif
}

}  // namespace
