#include "host/trusted_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace icv {

namespace {

// Why a file or directory with these attributes is not trusted, or "".
std::string distrust(const struct stat &st)
{
    const bool group = (st.st_mode & S_IWGRP) != 0, others = (st.st_mode & S_IWOTH) != 0;
    if (group || others)
        return std::string("writable by ") + (group && others ? "group and others" : group ? "group" : "others");
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return "owned by user " + std::to_string(st.st_uid) + ", neither root nor the running user";
    return {};
}

// Whether a loaded object bears the name `name`.
bool is_loaded_name(const std::string &name)
{
    struct Search {
        const std::string *name;
        bool found;
    } search{&name, false};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, std::size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            if (info->dlpi_name != nullptr && *s->name == info->dlpi_name)
                s->found = true;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

}  // namespace

void *dlopen_descriptor(int fd, const std::string &path, std::string &error)
{
    // An object loaded earlier through the same descriptor number, and still
    // loaded, would be taken for this one: move to a number no loaded object
    // names. Holding fd open keeps others off this number meanwhile.
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    while (is_loaded_name(name)) {
        int higher = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
        if (higher < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        ::close(fd);
        fd = higher;
        name = "/proc/self/fd/" + std::to_string(fd);
    }
    void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why ? why : "unknown error";
        // The loader names the descriptor's path; the user knows the file's.
        if (error.compare(0, name.size(), name) == 0)
            error.replace(0, name.size(), path);
    }
    ::close(fd);
    return handle;
}

TrustedFile open_trusted_file(const std::string &dir, const std::string &name)
{
    TrustedFile file;
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        file.error = errno;
        return file;
    }
    int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.error = errno;
        ::close(dir_fd);
        return file;
    }
    struct stat dir_st {}, st {};
    if (::fstat(dir_fd, &dir_st) != 0 || ::fstat(fd, &st) != 0) {
        file.error = errno;
    } else if (std::string why = distrust(dir_st); !why.empty()) {
        file.refusal = "refused: its directory " + dir + " is " + why;
    } else if (!S_ISREG(st.st_mode)) {
        file.refusal = "not a regular file";
    } else if (std::string why_file = distrust(st); !why_file.empty()) {
        file.refusal = "refused: the file is " + why_file;
    }
    ::close(dir_fd);
    if (file.error != 0 || !file.refusal.empty())
        ::close(fd);
    else
        file.fd = fd;
    return file;
}

}  // namespace icv
