/*
 * Finds the conversion module for an encoding pair, keeps it in a process-wide table, and lends
 * out open conversions of it. load_module searches the table under a mutex and turns to load_new,
 * and so to the host loader, for a pair not listed yet. take_conversion and give_back_conversion
 * work without that mutex, through the module's atomic spare slot.
 */
#include "gconv/module_loader.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "host/module_search.h"

namespace icv::gconv {

namespace {

void *const failed_handle = reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1));

std::string adapter_dir() {
    Dl_info info{};
    // An address inside this very function leads dladdr to the file that holds the adapter,
    // wherever it is installed.
    if (dladdr(reinterpret_cast<void *>(&adapter_dir), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string file = info.dli_fname;
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::vector<std::string> module_dirs() {
    std::vector<std::string> dirs;
    std::string here = adapter_dir();
    if (!here.empty())
        dirs.push_back(here + "/" + ICV_MODULE_DIR_FROM_GCONV_DIR);
    dirs.emplace_back(ICV_INSTALLED_MODULE_DIR);
    return dirs;
}

// The adapter's pairs, few and fixed by its table: a short list suffices.
struct Pair {
    std::string from, to;
    LoadedModule *module;
};

struct Pairs {
    std::mutex mutex;
    std::vector<Pair> loaded;
};

Pairs &pairs() {
    // Never destroyed, as the modules it names are never unloaded.
    static Pairs *table = new Pairs;
    return *table;
}

LoadedModule *load_new(const char *from, const char *to) {
    icv::LoadResult found = icv::find_module(module_dirs(), from, to);
    if (!found)
        return nullptr;
    const icv::ModuleEntryPoints &entry = found.module->entry();
    auto *module = new LoadedModule;
    module->open_attr = entry.open_attr;
    module->iconv = entry.iconv;
    module->close = entry.close;
    module->iconvctl = entry.iconvctl;
    module->utf8_source = std::strcmp(from, "UTF-8") == 0;
    return module;
}

}  // namespace

LoadedModule *load_module(const char *from, const char *to) {
    try {
        Pairs &table = pairs();
        std::lock_guard<std::mutex> lock(table.mutex);
        for (const Pair &pair : table.loaded) {
            if (pair.from == from && pair.to == to)
                return pair.module;
        }
        // The lock is held through the load, so two threads asking for one new pair cannot load it
        // twice. A failure is not recorded, and the next call searches again.
        LoadedModule *module = load_new(from, to);
        if (module != nullptr)
            table.loaded.push_back({from, to, module});
        return module;
    } catch (...) {
        // Out of memory: the C library hears that there is no such conversion.
        return nullptr;
    }
}

void *take_conversion(LoadedModule *module, int flags) {
    void *cd = module->spare.exchange(nullptr);
    if (cd == nullptr) {
        cd = module->open_attr(flags, nullptr);
        return cd == failed_handle ? nullptr : cd;
    }
    // The spare may have been opened with other flags, so it gets this caller's word before use.
    module->iconvctl(cd, CTL_SET_BEHAVIOR, &flags);
    return cd;
}

void give_back_conversion(LoadedModule *module, void *cd) {
    void *empty = nullptr;
    // Only an empty slot takes cd; if another thread has filled it, cd is closed.
    if (!module->spare.compare_exchange_strong(empty, cd))
        module->close(cd);
}

}  // namespace icv::gconv
