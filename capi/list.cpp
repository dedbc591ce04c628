// icv_list: the installed conversions.
#include <cerrno>
#include <new>

#include "capi/icv.h"
#include "capi/module_dirs.h"
#include "host/module_search.h"

// The count rises before the call, so the entry at which fn stops the listing is included. With a
// null fn the loop only counts the installed conversions.
extern "C" int icv_list(icv_list_fn fn, void *context) {
    try {
        std::vector<icv::ModuleListing> found = icv::list_modules(icv::capi::module_dirs());
        int calls = 0;
        for (const icv::ModuleListing &entry : found) {
            ++calls;
            if (fn != nullptr &&
                fn(entry.from.c_str(), entry.to.c_str(), entry.path.c_str(), context) != 0)
                break;
        }
        return calls;
    } catch (...) {
        // No exception may cross into a C caller, so whatever was thrown becomes an error return.
        errno = ENOMEM;
        return -1;
    }
}
