#include "host/trusted_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace icv {

namespace {

// Why a file or directory with these attributes is not trusted, or "".
std::string distrust(const struct stat &st) {
    const bool group = (st.st_mode & S_IWGRP) != 0, others = (st.st_mode & S_IWOTH) != 0;
    if (group || others)
        return std::string("writable by ") + (group && others ? "group and others"
                                              : group         ? "group"
                                                              : "others");
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return "owned by user " + std::to_string(st.st_uid) + ", neither root nor the running user";
    return {};
}

// Whether a loaded object bears the name `name`.
bool is_loaded_name(const std::string &name) {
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

// The file that the mapping holding `addr` comes from, as the kernel names
// it in /proc/self/maps, or "".
std::string mapped_file_of(const void *addr) {
    std::FILE *maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return {};
    const auto where = reinterpret_cast<std::uintptr_t>(addr);
    std::string file;
    // Freed however the function is left: the string below may throw.
    struct Line {
        char *text = nullptr;
        std::size_t size = 0;
        ~Line() { std::free(text); }
    } owned;
    char *&line = owned.text;
    std::size_t &size = owned.size;
    struct Closer {
        std::FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{maps};
    while (::getline(&line, &size, maps) > 0) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line, "%lx-%lx", &start, &end) != 2 || where < start || where >= end)
            continue;
        if (const char *path = std::strchr(line, '/')) {
            file = path;
            if (!file.empty() && file.back() == '\n')
                file.pop_back();
        }
        break;
    }
    return file;
}

// Whether the object the loader handed back is the file open on `fd`. The
// loader also answers to names that an object was once loaded under, so a
// descriptor number reused for another file can bring back the wrong one.
bool is_object_of_fd(void *handle, int fd) {
    struct link_map *map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return false;
    char target[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    return mapped_file_of(map->l_ld) == std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

void *dlopen_descriptor(int fd, const std::string &path, std::string &error) {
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
    // A stale name brought back another object: try under a fresh number.
    for (int tries = 0; handle != nullptr && !is_object_of_fd(handle, fd); ++tries) {
        dlclose(handle);
        handle = nullptr;
        int higher = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
        if (higher < 0 || tries == 64) {
            error = higher < 0 ? std::strerror(errno)
                               : "the loader keeps answering with another object";
            if (higher >= 0)
                ::close(higher);
            ::close(fd);
            return nullptr;
        }
        ::close(fd);
        fd = higher;
        name = "/proc/self/fd/" + std::to_string(fd);
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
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

TrustedFile open_trusted_file(const std::string &dir, const std::string &name) {
    TrustedFile file;
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        file.error = errno;
        return file;
    }
    // The callers pass a resolved name: a symbolic link here is one that
    // appeared since, and is not followed.
    int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        file.error = errno;
        ::close(dir_fd);
        return file;
    }
    struct stat dir_st {
    }, st{};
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
