/*
 * Judges from stat attributes whether a file and the directories above it belong to root or the
 * effective user and are closed to writing by others. trusted_path_check resolves the path,
 * requires a regular file, passes its directory to trusted_directory_chain, and judges the file's
 * own attributes last. Both rely on trusted(), which also words the reason, so `why` describes the
 * first part that failed.
 */
#include "generic_iconv/trusted_path.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* Whether a file or directory with these attributes is trusted; if not,
   `what` (and `path`, unless null) and the reason go to `why`.
   `sticky_ok`: writable by all is fine when the sticky bit is set. */
bool trusted(const struct stat &st, bool sticky_ok, const char *what, const char *path, char *why,
             size_t why_len) {
    // The sticky bit excuses group and other write access alike: mode 1777 passes with
    // `sticky_ok`, while 0777 never does.
    const bool sticky = sticky_ok && (st.st_mode & S_ISVTX) != 0;
    const bool group = (st.st_mode & S_IWGRP) != 0 && !sticky;
    const bool others = (st.st_mode & S_IWOTH) != 0 && !sticky;
    const bool stranger = st.st_uid != 0 && st.st_uid != geteuid();
    if (!group && !others && !stranger)
        return true;
    if (why == NULL || why_len == 0)
        return false;
    const char *space = path != NULL ? " " : "";
    if (path == NULL)
        path = "";
    if (group || others)
        snprintf(why, why_len, "%s%s%s is writable by %s", what, space, path,
                 group && others ? "group and others"
                 : group         ? "group"
                                 : "others");
    else
        snprintf(why, why_len, "%s%s%s is owned by user %u, neither root nor the running user",
                 what, space, path, static_cast<unsigned>(st.st_uid));
    return false;
}

}  // namespace

enum trusted_path_result trusted_directory_chain(const char *dir, char *why, size_t why_len) {
    char part[PATH_MAX];
    const size_t len = strlen(dir);
    // The length test leaves room for the NUL in `part`, and the leading slash guarantees that
    // strrchr below finds one.
    if (len == 0 || len >= sizeof part || dir[0] != '/') {
        errno = EINVAL;
        return TRUSTED_PATH_MISSING;
    }
    memcpy(part, dir, len + 1);
    bool own = true;
    for (;;) {
        struct stat st;
        if (stat(part, &st) != 0)
            return TRUSTED_PATH_MISSING;
        if (!trusted(st, !own, own ? "its directory" : "the directory on the way", part, why,
                     why_len))
            return TRUSTED_PATH_UNTRUSTED;
        char *slash = strrchr(part, '/');
        // For "/usr/lib" the rounds test "/usr/lib", "/usr" and "/". Cutting at the first slash
        // would leave an empty string, so it is kept, and a lone "/" ends the walk.
        if (slash == part) {
            if (part[1] == '\0')
                return TRUSTED_PATH_OK;
            part[1] = '\0'; /* on to "/" itself */
        } else {
            *slash = '\0';
        }
        own = false;
    }
}

enum trusted_path_result trusted_path_check(const char *path, char *resolved, char *why,
                                            size_t why_len) {
    if (why != NULL && why_len > 0)
        why[0] = '\0';
    if (realpath(path, resolved) == NULL)
        return TRUSTED_PATH_MISSING;
    struct stat st;
    if (stat(resolved, &st) != 0)
        return TRUSTED_PATH_MISSING;
    if (!S_ISREG(st.st_mode))
        return TRUSTED_PATH_NOT_REGULAR;

    char dir[PATH_MAX];
    memcpy(dir, resolved, strlen(resolved) + 1);
    char *slash = strrchr(dir, '/');
    // "/a.so" gives "/", while "/lib/a.so" gives "/lib".
    if (slash == dir)
        dir[1] = '\0';
    else
        *slash = '\0';
    const enum trusted_path_result chain = trusted_directory_chain(dir, why, why_len);
    if (chain != TRUSTED_PATH_OK)
        return chain;
    if (!trusted(st, false, "the file", NULL, why, why_len))
        return TRUSTED_PATH_UNTRUSTED;
    return TRUSTED_PATH_OK;
}
