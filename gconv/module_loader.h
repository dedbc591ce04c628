// Our conversion modules as the adapter's steps use them: found and loaded
// by the host layer's loader, under its checks, once per process.
#pragma once

#include <atomic>
#include <cstddef>

namespace icv::gconv {

struct LoadedModule {
    void *(*open_attr)(int flag, void *reserved) = nullptr;
    std::size_t (*iconv)(void *cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                         std::size_t *outbytesleft) = nullptr;
    void (*close)(void *cd) = nullptr;
    int (*iconvctl)(void *cd, int request, void *arg) = nullptr;
    // One open conversion kept between calls, so that most calls need not
    // open one; taken and given back atomically, since the C library shares
    // one step among all descriptors of the same conversion.
    std::atomic<void *> spare{nullptr};
    // The source side is UTF-8 (the module may hold a character that could
    // start a composition until the next one arrives).
    bool utf8_source = false;
};

// FROM%TO.so from the module directories: the one beside the adapter's
// own directory, then the configured one. The first call
// for a pair loads it; later calls, from any step and any thread, return
// the same module, which stays loaded. Null when no usable module is found.
LoadedModule *load_module(const char *from, const char *to);

// An open conversion of the module with the given flag word, or null.
void *take_conversion(LoadedModule *module, int flags);
void give_back_conversion(LoadedModule *module, void *cd);

}  // namespace icv::gconv
