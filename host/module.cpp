#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/trusted_file.h"

namespace icv {

bool is_valid_code_set_name(std::string_view name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name) {
        // Control characters (NUL above all) would cut or garble the path.
        if (c == '/' || c == '%' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

std::string module_file_name(std::string_view from, std::string_view to)
{
    std::string name;
    name.reserve(from.size() + to.size() + 4);
    name.append(from).append("%").append(to).append(".so");
    return name;
}

Module::Module(void *handle, std::string file, int version, ModuleEntryPoints entry)
    : handle_(handle), file_(std::move(file)), version_(version), entry_(entry)
{
}

Module::~Module()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

std::shared_ptr<const Module> Module::linked_in(const ModuleEntryPoints &entry, std::string name)
{
    return std::shared_ptr<const Module>(
        new Module(nullptr, std::move(name), supported_module_version, entry));
}

namespace {

LoadResult failure(LoadErrorKind kind, std::string message)
{
    return LoadResult{nullptr, LoadError{kind, std::move(message)}};
}

template <typename Fn>
bool resolve(void *handle, const char *name, Fn &slot)
{
    void *sym = dlsym(handle, name);
    slot = reinterpret_cast<Fn>(sym);
    return sym != nullptr;
}

}  // namespace

LoadResult Module::load_file(const std::string &file)
{
    // A name without '/' would make dlopen search the library path.
    std::string path = file.find('/') == std::string::npos ? "./" + file : file;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);

    TrustedFile opened = open_trusted_file(dir, path.substr(slash + 1));
    if (opened.error != 0)
        return failure(LoadErrorKind::not_found, path + ": " + std::strerror(opened.error));
    if (opened.refusal == "not a regular file")
        return failure(LoadErrorKind::not_found, path + ": " + opened.refusal);
    if (!opened.refusal.empty())
        return failure(LoadErrorKind::untrusted, path + ": " + opened.refusal);

    // The loader opens the checked file itself, not whatever the path names now.
    std::string why;
    void *handle = dlopen_descriptor(opened.fd, path, why);
    if (handle == nullptr)
        return failure(LoadErrorKind::cannot_load, path + ": cannot load module: " + why);

    const auto *version = static_cast<const int *>(dlsym(handle, "_lib_version"));
    if (version == nullptr) {
        dlclose(handle);
        return failure(LoadErrorKind::bad_version,
                       path + ": not a conversion module (no _lib_version)");
    }
    if (*version != supported_module_version) {
        int found = *version;
        dlclose(handle);
        return failure(LoadErrorKind::bad_version,
                       path + ": module interface version " + std::to_string(found) +
                           " is not supported (this program speaks version " +
                           std::to_string(supported_module_version) + ")");
    }

    ModuleEntryPoints entry{};
    const char *missing = nullptr;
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

LoadResult Module::load(const std::string &dir, std::string_view from, std::string_view to)
{
    for (std::string_view name : {from, to}) {
        if (!is_valid_code_set_name(name))
            return failure(LoadErrorKind::invalid_name,
                           "invalid code set name '" + std::string(name) + "'");
    }
    std::string base = dir.empty() ? std::string(".") : dir;
    if (base.back() != '/')
        base += '/';
    return load_file(base + module_file_name(from, to));
}

}  // namespace icv
