#include "host/module_search.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/codeset_names.h"

namespace icv {

namespace fs = std::filesystem;

std::vector<std::string> default_module_dirs() {
    std::vector<std::string> dirs;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = (exe.parent_path() / ICV_MODULE_DIR_FROM_BINDIR).lexically_normal();
        dirs.push_back(beside.string());
    }
    // The build tree is laid out as the install tree, so the directory
    // beside the program serves both; the installed one comes next.
    const std::string installed = ICV_INSTALLED_MODULE_DIR;
    if (std::find(dirs.begin(), dirs.end(), installed) == dirs.end())
        dirs.push_back(installed);
    return dirs;
}

LoadResult find_module(const std::vector<std::string> &dirs, std::string_view given_from,
                       std::string_view given_to) {
    // Refused as written, before the alias table could make a name look harmless.
    for (std::string_view name : {given_from, given_to}) {
        if (!is_valid_code_set_name(name))
            return LoadResult{nullptr,
                              LoadError{LoadErrorKind::invalid_name,
                                        "invalid code set name '" + std::string(name) + "'"}};
    }
    const std::string from = canonical_code_set_name(given_from);
    const std::string to = canonical_code_set_name(given_to);
    std::string searched;
    for (const std::string &dir : dirs) {
        LoadResult result = Module::load(dir, from, to);
        if (result || result.error.kind != LoadErrorKind::not_found)
            return result;
        if (!searched.empty())
            searched += ", ";
        searched += dir;
    }
    // Names outside the alias table match module files without regard to case too.
    for (const ModuleListing &listed : list_modules(dirs)) {
        if (same_code_set_name(listed.from, from) && same_code_set_name(listed.to, to))
            return Module::load_file(listed.path);
    }
    return LoadResult{
        nullptr, LoadError{LoadErrorKind::not_found,
                           "no conversion from " + from + " to " + to + " (no module " +
                               module_file_name(from, to) + " in " +
                               (searched.empty() ? std::string("any directory") : searched) + ")"}};
}

std::vector<ModuleListing> list_modules(const std::vector<std::string> &dirs) {
    std::vector<ModuleListing> found;
    std::set<std::string> seen;
    for (const std::string &dir : dirs) {
        std::error_code ec;
        std::vector<ModuleListing> here;
        // Increment with an error code: a directory that vanishes mid-listing
        // ends the listing of that directory instead of throwing.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry &entry = *it;
            std::string name = entry.path().filename().string();
            if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0)
                continue;
            std::string stem = name.substr(0, name.size() - 3);
            std::size_t cut = stem.find('%');
            if (cut == std::string::npos)
                continue;
            std::string from = stem.substr(0, cut);
            std::string to = stem.substr(cut + 1);
            if (!is_valid_code_set_name(from) || !is_valid_code_set_name(to))
                continue;
            if (!seen.insert(stem).second)
                continue;
            here.push_back({from, to, entry.path().string()});
        }
        found.insert(found.end(), here.begin(), here.end());
    }
    std::sort(found.begin(), found.end(), [](const ModuleListing &a, const ModuleListing &b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    return found;
}

}  // namespace icv
