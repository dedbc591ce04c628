#include "tools/icvconv/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace icvconv {

namespace {

constexpr int exit_trouble = 2;

std::string directory_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_times(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A file of the directory that is removed unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string &near)
    {
        std::string pattern = directory_of(near) + "/." + base_of(near) + ".icvconv-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ >= 0)
            path_ = buffer.data();
        else
            error_ = errno;
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string &path() const { return path_; }

    // Closes the descriptor; false with errno when the last writes failed.
    bool close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // Renamed to `to`: nothing is left to remove.
    bool rename_to(const std::string &to)
    {
        if (::rename(path_.c_str(), to.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

bool sync_directory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
    ::close(fd);
    return synced;
}

// Keeps a copy of the original as `backup`, with its mode and times; an
// older backup is replaced only once the copy is whole.
std::string keep_backup(const std::string &target, int original_fd, const struct stat &st, const std::string &backup)
{
    TemporaryFile copy(backup);
    if (copy.fd() < 0)
        return "cannot create a backup in " + directory_of(backup) + ": " + std::strerror(copy.error());
    std::vector<char> buffer(64 * 1024);
    for (off_t at = 0;;) {
        ssize_t n = ::pread(original_fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "cannot read " + target + " for its backup: " + std::strerror(errno);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(copy.fd(), buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return "cannot write the backup " + backup + ": " + std::strerror(errno);
            done += w;
        }
        at += n;
    }
    (void)::fchown(copy.fd(), st.st_uid, st.st_gid);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(copy.fd(), st.st_mode & 07777) != 0 || ::futimens(copy.fd(), times) != 0 ||
        ::fsync(copy.fd()) != 0 || !copy.close())
        return "cannot write the backup " + backup + ": " + std::strerror(errno);
    if (!copy.rename_to(backup))
        return "cannot name the backup " + backup + ": " + std::strerror(errno);
    return {};
}

}  // namespace

std::string in_place_target(const std::string &name)
{
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr)
        return name;  // opening it says why
    return resolved;
}

InPlaceOutcome replace_in_place(const std::string &name, const std::string &shown, const InPlaceSettings &settings,
                                const InPlaceConverter &convert)
{
    const std::string unchanged = "; left as it was";
    auto failure = [&](const std::string &why) { return InPlaceOutcome{exit_trouble, shown + ": " + why + unchanged}; };

    const std::string target = in_place_target(name);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return {exit_trouble, shown + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode))
        return {exit_trouble, shown + ": not a regular file; only regular files are converted in place"};
    if (st.st_nlink > 1 && !settings.force)
        return {exit_trouble, shown + ": has " + std::to_string(st.st_nlink) +
                                  " hard links, which replacing it would part from it; left as it was (--force "
                                  "replaces it all the same)"};
    int in_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (in_fd < 0)
        return {exit_trouble, shown + ": " + std::strerror(errno)};
    struct InputCloser {
        int fd;
        ~InputCloser() { ::close(fd); }
    } closer{in_fd};
    struct stat before {};
    if (::fstat(in_fd, &before) != 0 || before.st_dev != st.st_dev || before.st_ino != st.st_ino)
        return failure("replaced by another file while being opened");

    TemporaryFile copy(target);
    if (copy.fd() < 0)
        return failure("cannot create a temporary file in " + directory_of(target) + ": " +
                       std::strerror(copy.error()));
    if (int status = convert(in_fd, copy.fd()); status == leave_as_it_is)
        return {};
    else if (status != 0)
        return {status, shown + ": left as it was"};

    // A file written to while it was read would lose what came after.
    struct stat after {};
    if (::fstat(in_fd, &after) != 0 || after.st_size != before.st_size ||
        !same_times(after.st_mtim, before.st_mtim) || !same_times(after.st_ctim, before.st_ctim))
        return failure("changed while being read");

    // The owner first: changing it may clear the set-user-ID bits.
    if ((before.st_uid != ::geteuid() || before.st_gid != ::getegid()) &&
        ::fchown(copy.fd(), before.st_uid, before.st_gid) != 0)
        (void)::fchown(copy.fd(), static_cast<uid_t>(-1), before.st_gid);  // the group at least, if permitted
    if (::fchmod(copy.fd(), before.st_mode & 07777) != 0)
        return failure(std::string("cannot set the mode of the converted copy: ") + std::strerror(errno));
    if (settings.preserve_time) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        if (::futimens(copy.fd(), times) != 0)
            return failure(std::string("cannot set the times of the converted copy: ") + std::strerror(errno));
    }
    if (::fsync(copy.fd()) != 0 || !copy.close())
        return failure(std::string("cannot write the converted copy: ") + std::strerror(errno));
    if (settings.backup_suffix) {
        if (std::string why = keep_backup(target, in_fd, before, target + *settings.backup_suffix); !why.empty())
            return failure(why);
    }
    if (!copy.rename_to(target))
        return failure(std::string("cannot replace it: ") + std::strerror(errno));
    if (!sync_directory(directory_of(target)))
        return {exit_trouble, shown + ": converted, but its directory could not be synced: " +
                                  std::strerror(errno)};
    return {};
}

}  // namespace icvconv
