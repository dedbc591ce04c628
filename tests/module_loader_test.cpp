// The host layer's loader: a module is checked on the file really there,
// every symbolic link resolved and every directory on the way, loaded once
// and kept; the first directory that holds a module decides.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/module.h"
#include "host/module_search.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::temporary_directory;

const std::string module_dir = ICV_MODULE_DIR;

void copy_module(const std::string &from, const std::string &to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    chmod(to.c_str(), 0755);
}

std::string make_dir(const std::string &path, mode_t mode) {
    fs::create_directory(path);
    chmod(path.c_str(), mode);
    return path;
}

// The reproducer: safe/UTF-8%BIG5.so -> ww/m.so, ww writable by all.
struct LinkIntoWorldWritable : testing::Test {
    temporary_directory top{"loader_link"};
    std::string ww = make_dir(top.path() + "/ww", 0777);
    std::string safe = make_dir(top.path() + "/safe", 0755);
    void SetUp() override {
        copy_module(module_dir + "/UTF-8%BIG5.so", ww + "/m.so");
        fs::create_symlink(ww + "/m.so", safe + "/UTF-8%BIG5.so");
    }
};

TEST_F(LinkIntoWorldWritable, HostLoaderRefusesIt) {
    icv::LoadResult loaded = icv::find_module({safe}, "UTF-8", "BIG5");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error.kind, icv::LoadErrorKind::untrusted);
    EXPECT_EQ(loaded.error.message, safe + "/UTF-8%BIG5.so: refused: its directory " + ww +
                                        " is writable by group and others");
}

TEST_F(LinkIntoWorldWritable, IcvconvRefusesIt) {
    const std::string command =
        std::string("printf 'a' | '") + ICVCONV_PATH + "' -M '" + safe + "' -f UTF-8 -t BIG5 2>&1";
    std::FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        output.append(buf, n);
    const int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("refused: its directory " + ww + " is writable by group and others"),
              std::string::npos)
        << output;
}

// A directory above the module's own that anyone may write to could have
// the module's directory swapped; a sticky one (as /tmp) could not.
TEST(ModuleLoaderTrust, EveryDirectoryOnTheWayIsChecked) {
    temporary_directory top("loader_way");
    const std::string open_dir = make_dir(top.path() + "/open", 0777);
    const std::string inner = make_dir(open_dir + "/inner", 0755);
    copy_module(module_dir + "/UTF-8%BIG5.so", inner + "/UTF-8%BIG5.so");
    icv::LoadResult loaded = icv::Module::load_file(inner + "/UTF-8%BIG5.so");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error.kind, icv::LoadErrorKind::untrusted);
    EXPECT_NE(loaded.error.message.find("the directory on the way " + open_dir +
                                        " is writable by group and others"),
              std::string::npos)
        << loaded.error.message;
    chmod(open_dir.c_str(), 01777);
    EXPECT_TRUE(icv::Module::load_file(inner + "/UTF-8%BIG5.so")) << "sticky directories are safe";
}

// One file, reached under several names and from several threads at once:
// one module.
TEST(ModuleLoaderCache, OneFileIsOneModule) {
    temporary_directory top("loader_once");
    const std::string dir = make_dir(top.path() + "/m", 0755);
    copy_module(module_dir + "/UTF-8%CP950.so", dir + "/UTF-8%CP950.so");
    fs::create_symlink(dir + "/UTF-8%CP950.so", dir + "/UTF-8%MS950.so");
    std::vector<const icv::Module *> got(8, nullptr);
    std::vector<std::thread> pool;
    for (size_t t = 0; t < got.size(); ++t) {
        pool.emplace_back([&, t] {
            icv::LoadResult r = t % 2 ? icv::Module::load_file(dir + "/UTF-8%MS950.so")
                                      : icv::find_module({dir}, "utf8", "windows-950");
            got[t] = r.module.get();
        });
    }
    for (std::thread &t : pool)
        t.join();
    for (const icv::Module *m : got) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m, got[0]);
    }
    EXPECT_EQ(icv::Module::load_file(dir + "/../m/UTF-8%CP950.so").module.get(), got[0]);
}

// A module that cannot be used in the first directory that holds one is
// reported, naming it: a good one further on does not hide it.
TEST(ModuleLoaderSearch, BrokenModuleInAnEarlierDirectoryIsReported) {
    temporary_directory broken("loader_broken"), good("loader_good");
    const std::string bad = broken.path() + "/UTF-8%BIG5.so";
    std::FILE *f = std::fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a shared object\n", f);
    std::fclose(f);
    chmod(bad.c_str(), 0644);
    copy_module(module_dir + "/UTF-8%BIG5.so", good.path() + "/UTF-8%BIG5.so");
    icv::LoadResult loaded = icv::find_module({broken.path(), good.path()}, "UTF-8", "BIG5");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error.kind, icv::LoadErrorKind::cannot_load);
    EXPECT_EQ(loaded.error.message.rfind(bad + ": cannot load module", 0), 0u)
        << loaded.error.message;
    EXPECT_TRUE(icv::find_module({good.path(), broken.path()}, "UTF-8", "BIG5"));
}

}  // namespace
