/*
 * Turns a file path or a pair of code set names into a shared Module with its entry points
 * resolved. load builds the file name and calls load_file, which checks the path, then looks it up
 * in a process-wide table under a mutex; only on a miss does load_checked open the file, load it
 * and test its version and symbols. Failures come back as a LoadError whose kind tells callers
 * such as find_module whether to try another directory.
 */
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "generic_iconv/trusted_path.h"
#include "host/trusted_file.h"

namespace icv {

bool is_valid_code_set_name(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused as control characters.
    for (char c : name) {
        // Control characters (NUL above all) would cut or garble the path.
        if (c == '/' || c == '%' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

std::string module_file_name(std::string_view from, std::string_view to) {
    std::string name;
    // The 4 extra bytes are "%" and ".so".
    name.reserve(from.size() + to.size() + 4);
    name.append(from).append("%").append(to).append(".so");
    return name;
}

Module::Module(void *handle, std::string file, int version, ModuleEntryPoints entry)
    : handle_(handle), file_(std::move(file)), version_(version), entry_(entry) {}

Module::~Module() {
    // Null for a module made by linked_in, which has nothing to unload.
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool Module::ask_for_transliteration() const {
    constexpr int non_id_translit = 0x4000;
    void *cd = entry_.open_attr(non_id_translit, nullptr);
    // Null and -1 both count as a failed open, as in Conversion::open.
    if (cd == nullptr || cd == reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1)))
        return false;
    char thai_ko_kai[] = "\xE0\xB8\x81";
    char out[64];
    char *in = thai_ko_kai, *op = out;
    // The size without the NUL is 3, the bytes of the one character.
    std::size_t inleft = sizeof thai_ko_kai - 1, outleft = sizeof out;
    int saved = errno;
    std::size_t non_identical = entry_.iconv(cd, &in, &inleft, &op, &outleft);
    entry_.close(cd);
    errno = saved;
    // A failed call returns the largest size_t value, which would pass the test for more than 0,
    // so it is excluded first.
    return non_identical != static_cast<std::size_t>(-1) && non_identical > 0;
}

std::shared_ptr<const Module> Module::linked_in(const ModuleEntryPoints &entry, std::string name) {
    return std::shared_ptr<const Module>(
        new Module(nullptr, std::move(name), supported_module_version, entry));
}

namespace {

LoadResult failure(LoadErrorKind kind, std::string message) {
    return LoadResult{nullptr, LoadError{kind, std::move(message)}};
}

// Fn is deduced from the slot, so the cast always matches the field's signature. A missing symbol
// leaves the slot null.
template <typename Fn>
bool resolve(void *handle, const char *name, Fn &slot) {
    void *sym = dlsym(handle, name);
    slot = reinterpret_cast<Fn>(sym);
    return sym != nullptr;
}

}  // namespace

namespace {

// Every module the process has loaded, by its resolved file. A module is
// loaded once and stays loaded: later loads of the same file, under any
// name, get the same one.
struct LoadedModules {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Module>> by_file;
};

LoadedModules &loaded_modules() {
    // Never destroyed: conversions of other threads may outlive main.
    static LoadedModules *table = new LoadedModules;
    return *table;
}

}  // namespace

LoadResult Module::load_file(const std::string &file) {
    // A name without '/' would make dlopen search the library path.
    std::string path = file.find('/') == std::string::npos ? "./" + file : file;

    // The checks are made on the file that is really there, every symbolic
    // link resolved, and on each directory on the way to it.
    char resolved[PATH_MAX];
    char why[PATH_MAX + 100];
    errno = 0;
    switch (trusted_path_check(path.c_str(), resolved, why, sizeof why)) {
        case TRUSTED_PATH_OK:
            break;
        case TRUSTED_PATH_MISSING:
            return failure(LoadErrorKind::not_found, path + ": " + std::strerror(errno));
        case TRUSTED_PATH_NOT_REGULAR:
            return failure(LoadErrorKind::not_found, path + ": not a regular file");
        case TRUSTED_PATH_UNTRUSTED:
            return failure(LoadErrorKind::untrusted, path + ": refused: " + why);
    }

    LoadedModules &table = loaded_modules();
    // Held through load_checked as well, so two threads asking for the same new file cannot both
    // miss the table and load it twice.
    std::lock_guard<std::mutex> lock(table.mutex);
    // Two links to one file share an entry, and the Module's file() keeps the path used by the
    // first load.
    if (auto found = table.by_file.find(resolved); found != table.by_file.end())
        return LoadResult{found->second, {}};
    LoadResult loaded = load_checked(path, resolved);
    // Only successes are stored, so a file that failed is tried afresh on the next call.
    if (loaded)
        table.by_file.emplace(resolved, loaded.module);
    return loaded;
}

LoadResult Module::load_checked(const std::string &path, const std::string &resolved) {
    std::size_t slash = resolved.rfind('/');
    // For "/a.so" the slash is at 0 and the substring would be empty, hence the explicit root.
    std::string dir = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    TrustedFile opened = open_trusted_file(dir, resolved.substr(slash + 1));
    if (opened.error != 0)
        return failure(LoadErrorKind::not_found, path + ": " + std::strerror(opened.error));
    // This compares the refusal's text, so it must stay in step with the wording used by
    // open_trusted_file. The kind matters: find_module moves on to the next directory after
    // not_found but stops at untrusted.
    if (opened.refusal == "not a regular file")
        return failure(LoadErrorKind::not_found, path + ": " + opened.refusal);
    if (!opened.refusal.empty())
        return failure(LoadErrorKind::untrusted, path + ": " + opened.refusal);

    // The loader opens the checked file itself, not whatever the path names now.
    std::string why;
    void *handle = dlopen_descriptor(opened.fd, path, why);
    if (handle == nullptr)
        return failure(LoadErrorKind::cannot_load, path + ": cannot load module: " + why);

    // _lib_version is a data symbol, so dlsym yields the address of an int inside the module.
    const auto *version = static_cast<const int *>(dlsym(handle, "_lib_version"));
    if (version == nullptr) {
        dlclose(handle);
        return failure(LoadErrorKind::bad_version,
                       path + ": not a conversion module (no _lib_version)");
    }
    if (*version != supported_module_version) {
        // Copied before dlclose, since the int lies in the module's own memory, which may be
        // unmapped by then.
        int found = *version;
        dlclose(handle);
        return failure(LoadErrorKind::bad_version,
                       path + ": module interface version " + std::to_string(found) +
                           " is not supported (this program speaks version " +
                           std::to_string(supported_module_version) + ")");
    }

    ModuleEntryPoints entry{};
    const char *missing = nullptr;
    // The chain stops at the first symbol that is absent, and the message names that one. Past
    // this point every pointer in `entry` is set, so callers use them without null tests.
    if (!resolve(handle, "_icv_open", entry.open))
        missing = "_icv_open";
    else if (!resolve(handle, "_icv_open_attr", entry.open_attr))
        missing = "_icv_open_attr";
    else if (!resolve(handle, "_icv_iconv", entry.iconv))
        missing = "_icv_iconv";
    else if (!resolve(handle, "_icv_close", entry.close))
        missing = "_icv_close";
    else if (!resolve(handle, "_icv_iconvctl", entry.iconvctl))
        missing = "_icv_iconvctl";
    else if (!resolve(handle, "_icv_iconvstr", entry.iconvstr))
        missing = "_icv_iconvstr";
    if (missing != nullptr) {
        dlclose(handle);
        return failure(LoadErrorKind::missing_entry,
                       path + ": module lacks the entry point " + missing);
    }

    // make_shared cannot reach the private constructor.
    std::shared_ptr<const Module> module(new Module(handle, path, *version, entry));
    return LoadResult{std::move(module), {}};
}

LoadResult Module::load(const std::string &dir, std::string_view from, std::string_view to) {
    for (std::string_view name : {from, to}) {
        if (!is_valid_code_set_name(name))
            return failure(LoadErrorKind::invalid_name,
                           "invalid code set name '" + std::string(name) + "'");
    }
    // An empty `dir` means the current directory: with names A and B it gives "./A%B.so", and
    // "mods" gives "mods/A%B.so".
    std::string base = dir.empty() ? std::string(".") : dir;
    if (base.back() != '/')
        base += '/';
    return load_file(base + module_file_name(from, to));
}

}  // namespace icv
