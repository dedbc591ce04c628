// icv_open and icv_close.
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "capi/conversion_handle.h"
#include "capi/module_dirs.h"
#include "capi/names.h"
#include "capi/open_cache.h"
#include "host/module_search.h"

namespace {

// The iconv_open(3) convention for failure, (iconv_t)-1; open_conversion() checks for null as
// well.
void *const failed_handle = reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1));

int errno_of(icv::LoadErrorKind kind) {
    switch (kind) {
        case icv::LoadErrorKind::invalid_name:
            return EINVAL;
        case icv::LoadErrorKind::not_found:
            return ENOENT;
        default:
            return ENOEXEC;
    }
}

// The module for the names, searched for in the module directories;
// errno set and an empty target on failure.
icv::capi::OpenTarget search(const char *tocode, const char *fromcode) {
    icv::capi::ParsedName to = icv::capi::parse_code_set_name(tocode, true);
    icv::capi::ParsedName from = icv::capi::parse_code_set_name(fromcode, false);
    // The canonical names are checked before find_module() uses them to look for a module.
    if (!to.valid || !from.valid || !icv::is_valid_code_set_name(to.canonical) ||
        !icv::is_valid_code_set_name(from.canonical)) {
        errno = EINVAL;
        return {};
    }
    // The source name comes first here, the reverse of the argument order of icv_open().
    icv::LoadResult loaded =
        icv::find_module(icv::capi::module_dirs(), from.canonical, to.canonical);
    if (!loaded) {
        errno = errno_of(loaded.error.kind);
        return {};
    }
    // The loader keeps every module it loaded for the life of the process.
    return {loaded.module.get(), to.added_flags};
}

// Looks in the cache first, searches the directories only on a miss, then opens a conversion in
// the module found.
icv_t *open_conversion(const char *tocode, const char *fromcode, int flags) {
    if (tocode == nullptr || fromcode == nullptr || (flags & ~ICV_VALID_FLAGS) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The path is part of the cache key, so a changed ICV_MODULE_PATH leads to a new search. Unset
    // and empty share a key, since neither adds a directory.
    const char *path = icv::capi::module_path_variable();
    std::string_view module_path = path != nullptr ? path : "";
    icv::capi::OpenTarget target = icv::capi::find_opened(module_path, tocode, fromcode);
    if (target.module == nullptr) {
        target = search(tocode, fromcode);
        // Failures are not remembered: a module installed later can be found by the next open.
        if (target.module == nullptr)
            return nullptr;
        icv::capi::remember_opened(module_path, tocode, fromcode, target);
    }
    // Allocated before the module opens its handle, so that running out of memory here cannot
    // leave a handle that nobody closes.
    auto *cd = new icv_conversion{target.module, nullptr};
    // Cleared so that a value found after a failed open is the module's own; if it is still 0,
    // ENOMEM is reported.
    errno = 0;
    // The caller's flags are joined in at each open and are not cached; only those from the
    // suffixes are.
    void *handle = target.module->entry().open_attr(flags | target.added_flags, nullptr);
    if (handle == failed_handle || handle == nullptr) {
        delete cd;
        if (errno == 0)
            errno = ENOMEM;
        return nullptr;
    }
    cd->handle = handle;
    return cd;
}

}  // namespace

// Turns exceptions into errno values, since none may reach a C caller.
extern "C" icv_t *icv_open(const char *tocode, const char *fromcode, int flags) {
    try {
        return open_conversion(tocode, fromcode, flags);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
    } catch (...) {
        errno = ENOEXEC;
    }
    return nullptr;
}

extern "C" int icv_close(icv_t *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    // The module stays loaded for the next open.
    cd->module->entry().close(cd->handle);
    delete cd;
    return 0;
}
