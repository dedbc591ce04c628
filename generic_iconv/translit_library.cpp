/*
 * The transliteration library, loaded the first time a conversion asks
 * for it and kept for the life of the process: an open touches no file.
 * It is looked for beside the module's own file first, under the checks
 * that the module directory passes, so that a build tree, a moved install
 * and a package each use their own copy; then at the configured path.
 */
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/trusted_path.h"

#ifndef ICV_TRANSLIT_PATH
#define ICV_TRANSLIT_PATH "/usr/lib/iconv/cjkv_translit.so.1"
#endif

namespace {

struct translit_library {
    void *handle;
    transliterate_fn_t fn;
};

translit_library open_library(const char *path) {
    translit_library lib = {dlopen(path, RTLD_LAZY), NULL};
    if (lib.handle == NULL)
        return lib;
    lib.fn = reinterpret_cast<transliterate_fn_t>(dlsym(lib.handle, "transliterate"));
    if (lib.fn == NULL) {
        dlclose(lib.handle);
        lib.handle = NULL;
    }
    return lib;
}

/* The file that the mapping holding `addr` comes from, as the kernel
   names it: hosts load modules through /proc/self/fd names that are gone
   once the load is done, so the loader's own name for the module may
   lead nowhere. False if there is none. */
bool mapped_file_of(const void *addr, char *file, size_t file_len) {
    FILE *maps = fopen("/proc/self/maps", "re");
    if (maps == NULL)
        return false;
    const unsigned long where = reinterpret_cast<unsigned long>(addr);
    char line[PATH_MAX + 128];
    bool found = false;
    while (!found && fgets(line, sizeof line, maps) != NULL) {
        unsigned long start = 0, end = 0;
        if (sscanf(line, "%lx-%lx", &start, &end) != 2 || where < start || where >= end)
            continue;
        char *path = strchr(line, '/');
        if (path == NULL)
            break;
        path[strcspn(path, "\n")] = '\0';
        /* A file renamed over since it was mapped: its directory still holds. */
        const char deleted[] = " (deleted)";
        const size_t len = strlen(path);
        if (len > sizeof deleted - 1 && strcmp(path + len - (sizeof deleted - 1), deleted) == 0)
            path[len - (sizeof deleted - 1)] = '\0';
        if (strlen(path) < file_len) {
            strcpy(file, path);
            found = true;
        }
        break;
    }
    fclose(maps);
    return found;
}

/* The library of the configured name in the directory of the shared
   object holding this code, if it may be trusted. Code linked into a
   program has no module file to look beside. */
translit_library library_beside_module() {
    translit_library none = {NULL, NULL};
    Dl_info info;
    struct link_map *map = NULL;
    if (dladdr1(reinterpret_cast<void *>(&library_beside_module), &info,
                reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == NULL || map->l_name == NULL || map->l_name[0] == '\0')
        return none;
    char mapped[PATH_MAX];
    char module[PATH_MAX];
    if (!mapped_file_of(reinterpret_cast<void *>(&library_beside_module), mapped, sizeof mapped) ||
        realpath(mapped, module) == NULL) {
        if (info.dli_fname == NULL || realpath(info.dli_fname, module) == NULL)
            return none;
    }
    const char *name = strrchr(ICV_TRANSLIT_PATH, '/');
    name = name != NULL ? name + 1 : ICV_TRANSLIT_PATH;
    char *slash = strrchr(module, '/');
    const size_t dir_len = static_cast<size_t>(slash - module) + 1;
    char candidate[PATH_MAX];
    if (dir_len + strlen(name) >= sizeof candidate)
        return none;
    memcpy(candidate, module, dir_len);
    strcpy(candidate + dir_len, name);
    char resolved[PATH_MAX];
    if (trusted_path_check(candidate, resolved, NULL, 0) != TRUSTED_PATH_OK)
        return none;
    return open_library(resolved);
}

translit_library find_library() {
    const translit_library beside = library_beside_module();
    if (beside.fn != NULL)
        return beside;
    /* The configured path is fixed at build time: nothing at run time may
       redirect it. */
    return open_library(ICV_TRANSLIT_PATH);
}

}  // namespace

transliterate_fn_t generic_load_transliterator(generic_iconv_state *st) {
    /* Loaded once, by whichever thread asks first; the others wait. */
    static const translit_library library = find_library();
    st->translit_handle = library.handle;
    st->transliterate_fn = library.fn;
    return library.fn;
}
