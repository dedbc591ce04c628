/*
 * Whether a file may be loaded into the process. After every symbolic link
 * is resolved, the file must be a regular file, and neither the file nor
 * any directory on the way to it may be writable by anyone but root and
 * the running user, or owned by anyone else. Directories above the file's
 * own may be writable by all if they are sticky (as /tmp is): no one else
 * can then rename or remove what is ours in them.
 *
 * Plain C: the modules use it for the transliteration library, the host
 * layer for the modules. Nothing is allocated.
 */
#ifndef GENERIC_ICONV_TRUSTED_PATH_H
#define GENERIC_ICONV_TRUSTED_PATH_H

#include <limits.h>
#include <stddef.h>

enum trusted_path_result {
    TRUSTED_PATH_OK = 0,
    TRUSTED_PATH_MISSING = 1,     /* cannot be resolved; errno says why */
    TRUSTED_PATH_NOT_REGULAR = 2, /* a directory, a device, ... */
    TRUSTED_PATH_UNTRUSTED = 3,   /* `why` says which part and why */
};

/*
 * Resolves `path` into `resolved` (PATH_MAX bytes) and checks it. `why`
 * receives a reason for the caller's message, such as "its directory
 * /x/ww is writable by others"; it may be null.
 */
enum trusted_path_result trusted_path_check(const char *path, char *resolved, char *why,
                                            size_t why_len);

/*
 * The checks on one directory given as an absolute path without symbolic
 * links, and on every directory above it; the file's own checks are the
 * caller's.
 */
enum trusted_path_result trusted_directory_chain(const char *dir, char *why, size_t why_len);

#endif
