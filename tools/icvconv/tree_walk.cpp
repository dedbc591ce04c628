/*
 * Turns the given names into one flat list of inputs in the same order, expanding a directory in
 * place when asked and collecting walk errors beside the list.
 */
#include "tools/icvconv/tree_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace icvconv {

namespace fs = std::filesystem;

namespace {

void walk_directory(const std::string &dir, Walk &walk) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    std::vector<std::string> found;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && !it->is_symlink(type_ec))
            found.push_back(it->path().string());
    }
    // An error ends this directory's walk early, but the files found before it are still sorted
    // and added.
    if (ec)
        walk.errors.push_back(dir + ": " + ec.message());
    std::sort(found.begin(), found.end());
    for (std::string &path : found)
        walk.inputs.push_back({std::move(path), false});
}

}  // namespace

Walk walk_inputs(const std::vector<std::string> &names, bool recursive) {
    Walk walk;
    for (const std::string &name : names) {
        struct stat st {};
        // stat follows links, so a link to a directory named outright is walked; a name that stat
        // fails on stays in the list as a plain input.
        if (recursive && name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            walk_directory(name, walk);
        else
            walk.inputs.push_back({name, true});
    }
    return walk;
}

}  // namespace icvconv
