// libicv: modules found once and kept, in the documented order, under the
// trust rule; what the calls refuse; and that a kept module converts as a
// freshly loaded one does.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capi/icv.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ICV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ICV_UNDER_SANITIZER 1
#endif
#endif
#ifndef ICV_UNDER_SANITIZER
#define ICV_UNDER_SANITIZER 0
#endif

#if ICV_UNDER_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// clang links its sanitizers' runtime statically, with an operator new of
// its own that a program cannot replace.
#if defined(__clang__) && ICV_UNDER_SANITIZER
#define ICV_CAN_FAIL_ALLOCATIONS 0
#else
#define ICV_CAN_FAIL_ALLOCATIONS 1
#endif

// Allocations through operator new fail once this many more have been made
// (negative: never). libicv's own allocations go through it.
static std::atomic<long> allocations_until_failure{-1};

#if ICV_CAN_FAIL_ALLOCATIONS
#if defined(__GNUC__) && !defined(__clang__)
// These replacements pair malloc with free; once it inlines them, GCC sees
// only a free of what operator new returned.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void *operator new(std::size_t size) {
    if (allocations_until_failure.load() == 0)
        throw std::bad_alloc();
    if (allocations_until_failure.load() > 0)
        --allocations_until_failure;
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The replacement pair allocates with malloc and frees with free; inlined,
// g++ takes the free for one that a new expression's pointer reaches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

namespace fs = std::filesystem;
using test_support::temporary_directory;

const std::string module_dir = ICV_MODULE_DIR;
const std::string nomem_dir = ICV_NOMEM_MODULE_DIR;

size_t heap_in_use() {
#if ICV_UNDER_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

size_t loaded_objects() {
    size_t count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *, size_t, void *data) { return ++*static_cast<size_t *>(data), 0; },
        &count);
    return count;
}

// ICV_MODULE_PATH for the scope of the object.
class module_path {
  public:
    explicit module_path(const std::string &value) { setenv("ICV_MODULE_PATH", value.c_str(), 1); }
    ~module_path() { unsetenv("ICV_MODULE_PATH"); }
};

void copy_module(const std::string &from, const std::string &to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// What the conversion writes for `in`, ended with a flush; "error N" if a call fails.
std::string convert(icv_t *cd, const std::string &in) {
    std::string out(in.size() * 8 + 16, '\0');
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t il = in.size(), ol = out.size();
    if (icv_convert(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
        return "error " + std::to_string(errno);
    if (icv_convert(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
        return "flush error " + std::to_string(errno);
    out.resize(out.size() - ol);
    return out;
}

std::string open_and_convert(const char *to, const char *from, int flags, const std::string &in) {
    icv_t *cd = icv_open(to, from, flags);
    if (cd == nullptr)
        return "open error " + std::to_string(errno);
    std::string out = convert(cd, in);
    icv_close(cd);
    return out;
}

const std::string euro = "\xE2\x82\xAC";   // A3E1 in CP950; not in BIG5
const std::string zhong = "\xE4\xB8\xAD";  // A4A4
const std::string e_acute = "\xC3\xA9";    // no Big5 code; transliterated "e"

// The directories libicv searches: ICV_MODULE_PATH comes before the
// library's own module directory. A CP950 module under the BIG5 name there
// tells which one was loaded.
TEST(LibicvModuleSearch, ModulePathComesBeforeTheLibrarysOwnDirectory) {
    temporary_directory dir("libicv_order");
    copy_module(module_dir + "/UTF-8%CP950.so", dir.path() + "/UTF-8%BIG5.so");
    EXPECT_EQ(test_support::hex(open_and_convert("BIG5", "UTF-8", 0, euro)), "3F");
    module_path path(dir.path());
    EXPECT_EQ(test_support::hex(open_and_convert("BIG5", "UTF-8", 0, euro)), "A3 E1");
}

// A module that cannot be used, in the first directory that has one, is an
// error: a good one further on must not hide it.
TEST(LibicvModuleSearch, BrokenModuleInAnEarlierDirectoryIsAnError) {
    temporary_directory broken("libicv_broken"), good("libicv_good");
    {
        std::FILE *f = std::fopen((broken.path() + "/UTF-8%BIG5.so").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a shared object\n", f);
        std::fclose(f);
        chmod((broken.path() + "/UTF-8%BIG5.so").c_str(), 0644);
    }
    copy_module(module_dir + "/UTF-8%BIG5.so", good.path() + "/UTF-8%BIG5.so");
    module_path path(broken.path() + ":" + good.path());
    errno = 0;
    EXPECT_EQ(icv_open("BIG5", "UTF-8", 0), nullptr);
    EXPECT_EQ(errno, ENOEXEC);
}

// The reproducer: a symbolic link in a safe directory to a module in a
// directory that anyone may write to is refused; one to a safe place is not.
TEST(LibicvModuleSearch, SymbolicLinkIntoAWorldWritableDirectoryIsRefused) {
    temporary_directory top("libicv_link");
    const std::string ww = top.path() + "/ww", safe = top.path() + "/safe", ok = top.path() + "/ok";
    fs::create_directory(ww);
    chmod(ww.c_str(), 0777);
    fs::create_directory(safe);
    chmod(safe.c_str(), 0755);
    fs::create_directory(ok);
    chmod(ok.c_str(), 0755);
    copy_module(module_dir + "/UTF-8%BIG5.so", ww + "/m.so");
    copy_module(module_dir + "/UTF-8%BIG5.so", ok + "/m.so");
    fs::create_symlink(ww + "/m.so", safe + "/UTF-8%BIG5.so");
    {
        module_path path(safe);
        errno = 0;
        EXPECT_EQ(icv_open("BIG5", "UTF-8", 0), nullptr);
        EXPECT_EQ(errno, ENOEXEC);
    }
    fs::remove(safe + "/UTF-8%BIG5.so");
    fs::create_symlink(ok + "/m.so", safe + "/UTF-8%BIG5.so");
    module_path path(safe);
    EXPECT_EQ(test_support::hex(open_and_convert("BIG5", "UTF-8", 0, zhong)), "A4 A4");
}

// A module replaced on disk after it was loaded: the process keeps the one
// it loaded (replacing by rename, as installers do).
TEST(LibicvModuleCache, ModuleReplacedOnDiskKeepsTheLoadedOne) {
    temporary_directory dir("libicv_replace");
    const std::string file = dir.path() + "/UTF-8%BIG5.so";
    copy_module(module_dir + "/UTF-8%BIG5.so", file);
    module_path path(dir.path());
    ASSERT_EQ(test_support::hex(open_and_convert("BIG5", "UTF-8", 0, zhong + euro)), "A4 A4 3F");
    const std::string replacement = dir.path() + "/new.so";
    copy_module(module_dir + "/UTF-8%CP950.so", replacement);
    fs::rename(replacement, file);
    EXPECT_EQ(test_support::hex(open_and_convert("BIG5", "UTF-8", 0, zhong + euro)), "A4 A4 3F");
    EXPECT_EQ(test_support::hex(open_and_convert("big-5", "utf8", 0, zhong + euro)), "A4 A4 3F");
}

// An open after the first loads nothing and leaves the heap as it was.
TEST(LibicvModuleCache, OpensAfterTheFirstLoadNothing) {
    icv_t *first = icv_open("BIG5", "UTF-8", 0);
    ASSERT_NE(first, nullptr);
    icv_close(first);
    const size_t objects = loaded_objects();
    for (const char *name : {"BIG5", "big5", "BIG-5", "x-big5", "BIG5//TRANSLIT", "BIG5//"}) {
        icv_t *cd = icv_open(name, "utf-8", 0);
        ASSERT_NE(cd, nullptr) << name;
        icv_close(cd);
    }
    EXPECT_EQ(loaded_objects(), objects);
}

TEST(LibicvModuleCache, MillionOpensAndClosesKeepTheHeapFlat) {
    constexpr int rounds = ICV_UNDER_SANITIZER ? 100000 : 1000000;
    for (int i = 0; i < 1000; ++i)
        icv_close(icv_open("BIG5", "UTF-8", 0));
    const size_t before = heap_in_use();
    for (int i = 0; i < rounds; ++i) {
        icv_t *cd = icv_open(i % 2 ? "BIG5" : "CP950", "UTF-8", ICV_SUBST_INVALID);
        ASSERT_NE(cd, nullptr);
        icv_close(cd);
    }
    const size_t after = heap_in_use();
    // One block lost per open would be megabytes; the allocator's and the
    // test framework's own bookkeeping move by a few KiB.
    EXPECT_LE(after, before + 64 * 1024) << "heap in use grew from " << before << " to " << after;
}

// A kept module converts exactly as a module loaded afresh from another
// copy of the file (with the transliteration library beside it, as in the
// module directory), under every flag word.
TEST(LibicvModuleCache, KeptModuleConvertsAsAFreshLoad) {
    temporary_directory dir("libicv_fresh");
    copy_module(module_dir + "/cjkv_translit.so.1", dir.path() + "/cjkv_translit.so.1");
    const std::string inputs[] = {"ab" + zhong + "cd", e_acute + euro, "x\x80y",
                                  "IL--41z",           "\xC3",         zhong + "\xE4\xB8"};
    for (const char *pair : {"UTF-8%BIG5", "UTF-8%CP950", "UTF-8%BIG5-HKSCS"}) {
        const std::string copy = dir.path() + "/" + pair + ".so";
        copy_module(module_dir + "/" + pair + ".so", copy);
        test_support::loaded_module fresh(copy);
        const std::string to = std::string(pair).substr(6);
        for (int flags : test_support::FLAG_WORDS) {
            if ((flags & ~ICV_VALID_FLAGS) != 0)
                continue;
            for (const std::string &in : inputs) {
                // Twice through libicv: the second open is served from its table.
                for (int round = 0; round < 2; ++round) {
                    icv_t *cd = icv_open(to.c_str(), "UTF-8", flags);
                    ASSERT_NE(cd, nullptr);
                    test_support::handle h(fresh.entries(), flags);
                    ASSERT_TRUE(h.is_open());
                    std::string want(in.size() * 8 + 16, '\0'), got = want;
                    char *ip = const_cast<char *>(in.data()), *op = want.data();
                    size_t il = in.size(), ol = want.size();
                    const size_t wr = h.call(&ip, &il, &op, &ol);
                    const int werr = wr == static_cast<size_t>(-1) ? errno : 0;
                    char *gip = const_cast<char *>(in.data()), *gop = got.data();
                    size_t gil = in.size(), gol = got.size();
                    const size_t gr = icv_convert(cd, &gip, &gil, &gop, &gol);
                    const int gerr = gr == static_cast<size_t>(-1) ? errno : 0;
                    EXPECT_EQ(gr, wr) << pair << " " << flags << " " << test_support::hex(in);
                    EXPECT_EQ(gerr, werr);
                    EXPECT_EQ(gil, il);
                    EXPECT_EQ(got.substr(0, got.size() - gol), want.substr(0, want.size() - ol));
                    icv_close(cd);
                }
            }
        }
    }
}

// Many threads opening the same conversions at once, the first of them
// loading the modules: each module is loaded once, and every thread
// converts as one alone would.
TEST(LibicvModuleCache, ManyThreadsOpenAndCloseAtOnce) {
    temporary_directory dir("libicv_threads");
    const char *pairs[] = {"UTF-8%BIG5", "UTF-8%CP950", "UTF-8%BIG5-HKSCS", "BIG5%UTF-8"};
    for (const char *pair : pairs)
        copy_module(module_dir + "/" + pair + ".so", dir.path() + "/" + pair + ".so");
    module_path path(dir.path());
    const size_t objects = loaded_objects();
    constexpr int threads = 8, loops = 200;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (int i = 0; i < loops; ++i) {
                const int which = (i + t) % 4;
                std::string out = which == 3   ? open_and_convert("UTF-8", "BIG5", 0, "\xA4\xA4")
                                  : which == 0 ? open_and_convert("BIG5", "UTF-8", 0, zhong)
                                  : which == 1 ? open_and_convert("CP950", "UTF-8", 0, zhong)
                                               : open_and_convert("BIG5-HKSCS", "UTF-8", 0, zhong);
                if (out != (which == 3 ? zhong : std::string("\xA4\xA4")))
                    ++failures;
            }
        });
    }
    go = true;
    for (std::thread &t : pool)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // The modules themselves (none was loaded before in this process under
    // these files); the transliteration library may have come with them.
    const size_t added = loaded_objects() - objects;
    EXPECT_GE(added, 4u);
    EXPECT_LE(added, 5u);
}

// Running out of memory at any allocation of an open: NULL with ENOMEM,
// nothing leaked (the leak checker of the sanitizer build judges at exit).
TEST(LibicvOpen, ModuleWithoutMemoryForItsStateIsEnomem) {
    module_path fake(nomem_dir);
    errno = 0;
    EXPECT_EQ(icv_open("NOMEM", "FAKE", 0), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

TEST(LibicvOpen, OutOfMemoryDuringOpenIsEnomem) {
    if (!ICV_CAN_FAIL_ALLOCATIONS)
        GTEST_SKIP() << "this build's sanitizer runtime owns operator new: allocations cannot be "
                        "made to fail here (the gcc and plain builds run this test)";
    temporary_directory dir("libicv_nomem");
    copy_module(module_dir + "/UTF-8%BIG5.so", dir.path() + "/UTF-8%BIG5.so");
    module_path path(dir.path());
    bool opened = false;
    for (long n = 0; n < 10000 && !opened; ++n) {
        allocations_until_failure = n;
        errno = 0;
        icv_t *cd = icv_open("BIG5//TRANSLIT", "utf8", 0);
        const int error = errno;
        allocations_until_failure = -1;
        if (cd == nullptr) {
            EXPECT_EQ(error, ENOMEM) << "allocation " << n;
            continue;
        }
        opened = true;
        EXPECT_EQ(test_support::hex(convert(cd, zhong)), "A4 A4");
        icv_close(cd);
    }
    EXPECT_TRUE(opened);
}

TEST(LibicvOpen, TrailingSlashesAndSuffixesAreAccepted) {
    for (const char *name : {"BIG5//", "big5//TRANSLIT", "BIG5//IGNORE", "BIG5//TRANSLIT//IGNORE",
                             "BIG5//TRANSLIT,IGNORE", "x-big5//"}) {
        icv_t *cd = icv_open(name, "UTF-8", 0);
        EXPECT_NE(cd, nullptr) << name << ": errno " << errno;
        if (cd != nullptr)
            icv_close(cd);
    }
    errno = 0;
    EXPECT_EQ(icv_open("BIG5//BOGUS", "UTF-8", 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(LibicvOpen, UnknownFlagBitsAreRefused) {
    for (int flags : {0x0004, 0x10000, -1}) {
        errno = 0;
        EXPECT_EQ(icv_open("BIG5", "UTF-8", flags), nullptr) << flags;
        EXPECT_EQ(errno, EINVAL) << flags;
    }
    icv_t *cd = icv_open("BIG5", "UTF-8", ICV_VALID_FLAGS);
    ASSERT_NE(cd, nullptr);
    icv_close(cd);
}

// Requests icv.h does not name, the module's own request 7 among them, and
// flag words with bits it does not name, are refused and change nothing.
TEST(LibicvControl, RequestsAndBitsTheHeaderDoesNotNameAreRefused) {
    icv_t *cd = icv_open("BIG5", "UTF-8", ICV_SUBST_INVALID);
    ASSERT_NE(cd, nullptr);
    for (int request : {0, 7, 8, -1, 99}) {
        int arg = 12345;
        errno = 0;
        EXPECT_EQ(icv_control(cd, request, &arg), -1) << request;
        EXPECT_EQ(errno, EINVAL) << request;
        EXPECT_EQ(arg, 12345) << request;
    }
    int word = ICV_NON_ID_SKIP | 0x10000;
    errno = 0;
    EXPECT_EQ(icv_control(cd, ICV_SET_BEHAVIOR, &word), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(icv_control(cd, ICV_GET_BEHAVIOR, &word), 0);
    EXPECT_EQ(word, ICV_SUBST_INVALID);
    for (int request = ICV_GET_BEHAVIOR; request <= ICV_SET_TRANSLIT; ++request) {
        int arg = 0;
        EXPECT_EQ(icv_control(cd, request, &arg), 0) << request;
    }
    icv_close(cd);
}

// The library beside the modules is used: transliteration works from the
// build tree, as from an installed tree.
TEST(LibicvTranslit, TransliteratesWithTheLibraryBesideTheModules) {
    EXPECT_EQ(open_and_convert("BIG5//TRANSLIT", "UTF-8", 0, "caf" + e_acute), "cafe");
    EXPECT_EQ(open_and_convert("BIG5", "UTF-8", ICV_NON_ID_TRANSLIT, "caf" + e_acute), "cafe");
    EXPECT_EQ(open_and_convert("BIG5", "UTF-8", 0, "caf" + e_acute), "caf?");
}

// The one-shot call converts as the open conversion does.
TEST(LibicvConvertString, MatchesTheOpenConversion) {
    icv_t *cd = icv_open("BIG5", "UTF-8", ICV_SUBST_INVALID);
    ASSERT_NE(cd, nullptr);
    for (const std::string &in :
         {std::string("ab") + zhong, e_acute + "x", std::string("a\x80z")}) {
        char out[64];
        size_t inlen = in.size(), outlen = sizeof out;
        const size_t r = icv_convert_string(cd, in.data(), &inlen, out, &outlen);
        EXPECT_NE(r, static_cast<size_t>(-1));
        EXPECT_EQ(inlen, 0u);
        EXPECT_EQ(std::string(out, sizeof out - outlen), convert(cd, in));
    }
    icv_close(cd);
}

}  // namespace
