// Opening a module file only when no one but root and the running user
// could have put it there.
#pragma once

#include <string>

namespace icv {

struct TrustedFile {
    int fd = -1;          // open, read-only, close-on-exec; -1 on failure
    int error = 0;        // errno when the file could not be opened
    std::string refusal;  // non-empty: why the file is not trusted
};

// Opens `dir`/`name` for loading. The file and its directory must not be
// writable by group or others and must belong to root or to the running
// user. The checks are made on the opened descriptors, so that whatever
// is loaded from `fd` (through /proc/self/fd) is the file that was checked.
TrustedFile open_trusted_file(const std::string &dir, const std::string &name);

// dlopen (RTLD_NOW | RTLD_LOCAL) of the file open on `fd`, through a
// /proc/self/fd path that no loaded object bears already (the loader would
// hand back that object instead). Closes `fd`. Null on failure, with the
// loader's reason in `error`, naming the file `path`.
void *dlopen_descriptor(int fd, const std::string &path, std::string &error);

}  // namespace icv
