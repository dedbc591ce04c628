#include "gconv/module_loader.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <string>

#include "generic_iconv/generic_iconv.h"

namespace icv::gconv {

namespace {

void *const failed_handle = reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1));

std::string adapter_dir()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&adapter_dir), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string file = info.dli_fname;
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

bool is_regular_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <typename Fn>
bool resolve(void *library, const char *name, Fn &slot)
{
    void *sym = dlsym(library, name);
    slot = reinterpret_cast<Fn>(sym);
    return sym != nullptr;
}

LoadedModule *load_file(const std::string &path)
{
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    const auto *version = static_cast<const int *>(dlsym(library, "_lib_version"));
    auto *module = new (std::nothrow) LoadedModule;
    if (version == nullptr || *version != 1 || module == nullptr ||
        !resolve(library, "_icv_open_attr", module->open_attr) ||
        !resolve(library, "_icv_iconv", module->iconv) ||
        !resolve(library, "_icv_close", module->close) ||
        !resolve(library, "_icv_iconvctl", module->iconvctl)) {
        delete module;
        dlclose(library);
        return nullptr;
    }
    module->library = library;
    return module;
}

}  // namespace

LoadedModule *load_module(const char *from, const char *to)
{
    std::string file = std::string(from) + "%" + to + ".so";
    const std::string dirs[] = {adapter_dir() + "/" + ICV_MODULE_DIR_FROM_GCONV_DIR,
                                ICV_INSTALLED_MODULE_DIR, ICV_BUILD_MODULE_DIR};
    for (const std::string &dir : dirs) {
        if (dir.empty() || dir == "/")
            continue;
        std::string path = dir + "/" + file;
        if (is_regular_file(path))
            return load_file(path);
    }
    return nullptr;
}

void unload_module(LoadedModule *module)
{
    if (module == nullptr)
        return;
    if (void *cd = module->spare.exchange(nullptr))
        module->close(cd);
    dlclose(module->library);
    delete module;
}

void *take_conversion(LoadedModule *module, int flags)
{
    void *cd = module->spare.exchange(nullptr);
    if (cd == nullptr) {
        cd = module->open_attr(flags, nullptr);
        return cd == failed_handle ? nullptr : cd;
    }
    module->iconvctl(cd, CTL_SET_BEHAVIOR, &flags);
    return cd;
}

void give_back_conversion(LoadedModule *module, void *cd)
{
    void *empty = nullptr;
    if (!module->spare.compare_exchange_strong(empty, cd))
        module->close(cd);
}

}  // namespace icv::gconv
