// icv_open and icv_close.
#include <cerrno>
#include <cstdint>
#include <new>

#include "capi/conversion_handle.h"
#include "capi/module_dirs.h"
#include "capi/names.h"
#include "host/module_search.h"

namespace {

void *const failed_handle = reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1));

int errno_of(icv::LoadErrorKind kind)
{
    switch (kind) {
    case icv::LoadErrorKind::invalid_name:
        return EINVAL;
    case icv::LoadErrorKind::not_found:
        return ENOENT;
    default:
        return ENOEXEC;
    }
}

icv_t *open_conversion(const char *tocode, const char *fromcode, int flags)
{
    if (tocode == nullptr || fromcode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    icv::capi::ParsedName to = icv::capi::parse_code_set_name(tocode, true);
    icv::capi::ParsedName from = icv::capi::parse_code_set_name(fromcode, false);
    if (!to.valid || !from.valid || !icv::is_valid_code_set_name(to.canonical) ||
        !icv::is_valid_code_set_name(from.canonical)) {
        errno = EINVAL;
        return nullptr;
    }
    icv::LoadResult loaded =
        icv::find_module(icv::capi::module_dirs(), from.canonical, to.canonical);
    if (!loaded) {
        errno = errno_of(loaded.error.kind);
        return nullptr;
    }
    errno = 0;
    void *handle = loaded.module->entry().open_attr(flags | to.added_flags, nullptr);
    if (handle == failed_handle || handle == nullptr) {
        if (errno == 0)
            errno = ENOMEM;
        return nullptr;
    }
    return new icv_conversion{std::move(loaded.module), handle};
}

}  // namespace

extern "C" icv_t *icv_open(const char *tocode, const char *fromcode, int flags)
{
    try {
        return open_conversion(tocode, fromcode, flags);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
    } catch (...) {
        errno = ENOEXEC;
    }
    return nullptr;
}

extern "C" int icv_close(icv_t *cd)
{
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    cd->module->entry().close(cd->handle);
    delete cd;
    return 0;
}
