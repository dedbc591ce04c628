/*
 * Builds the ordered list of directories that are searched for conversion modules. The environment
 * variable is read again on each call, while the library's own directory is worked out once and
 * kept. Every candidate goes through one helper that keeps only the first occurrence, so position
 * in the list is priority.
 */
#include "capi/module_dirs.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace icv::capi {

namespace {

void add(std::vector<std::string> &dirs, std::string dir) {
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
        dirs.push_back(std::move(dir));
}

// The directory holding this library's shared object.
std::string find_library_dir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&find_library_dir), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    // A file system error lands in ec instead of being thrown; the empty string then makes
    // module_dirs() leave this directory out.
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : file.parent_path().string();
}

// The library does not move while it is loaded.
const std::string &library_dir() {
    static const std::string dir = find_library_dir();
    return dir;
}

}  // namespace

const char *module_path_variable() {
    // secure_getenv: a set-user-ID program must not load modules that its
    // caller names.
    return secure_getenv("ICV_MODULE_PATH");
}

std::vector<std::string> module_dirs() {
    std::vector<std::string> dirs;
    if (const char *path = module_path_variable()) {
        std::string_view rest(path);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            // Without a colon, substr takes the whole rest. "/a::/b" yields "/a", "" and "/b", and
            // add() drops the empty one.
            add(dirs, std::string(rest.substr(0, colon)));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    const std::string &here = library_dir();
    // Normalised as text because add() compares strings: "/x/lib/../m" and "/x/m" would otherwise
    // both stay.
    if (!here.empty())
        add(dirs,
            (std::filesystem::path(here) / ICV_MODULE_DIR_FROM_LIBDIR).lexically_normal().string());
    add(dirs, ICV_INSTALLED_MODULE_DIR);
    return dirs;
}

}  // namespace icv::capi
