/*
 * Replaces files by converted copies in two phases. add() checks the original, lets the converter
 * write a temporary file next to it, copies over owner and mode, and queues the result as a
 * Pending; commit() syncs the queued copies, checks that each original is still unchanged and
 * renames the copy over it. A TemporaryFile owns its path until it is renamed, so leaving either
 * phase early removes the copy. The stat taken when the original was opened travels with the
 * Pending and is what later checks compare against.
 */
#include "tools/icvconv/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace icvconv {

namespace {

constexpr int exit_trouble = 2;
// Copies held before they are synced and renamed: one sync costs about as
// much as one file's, so a batch makes the sync nearly free per file.
constexpr std::size_t batch_files = 256;
// 64 MiB, which bounds the disk space that waiting copies take; a single larger file still fits
// and fills the batch by itself.
constexpr std::uint64_t batch_bytes = 64 << 20;
const std::string unchanged = "; left as it was";

// "docs/a.txt" gives "docs", "a.txt" gives "." and "/a.txt" gives "/", where cutting at the slash
// would leave an empty string.
std::string directory_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_times(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file is still the one that was read, as it was read.
bool unchanged_since(const struct stat &before, const struct stat &now) {
    // Device and inode catch a different file under the same name, size and times an edit in
    // place. The change time also catches a write whose modification time was set back afterwards.
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_size == before.st_size && same_times(now.st_mtim, before.st_mtim) &&
           same_times(now.st_ctim, before.st_ctim);
}

std::string errno_text(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A file of the directory that is removed unless renamed.
class TemporaryFile {
  public:
    // The file is made in the directory of `near` because rename() cannot cross file systems. For
    // "docs/a.txt" the name is "docs/.a.txt.icvconv-" and six characters that mkostemp fills in,
    // which is why it needs a writable buffer.
    explicit TemporaryFile(const std::string &near) {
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
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Closes the descriptor; false with errno when the last writes failed.
    bool close() {
        int fd = fd_;
        // Forgotten before closing, even if that fails, so that the destructor does not close a
        // number that may by then belong to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }
    bool sync() const {
        // The descriptor is already closed when a batch is committed, so the file is opened again;
        // fsync() flushes the file's data no matter which descriptor wrote it.
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
    // Renamed to `to`: nothing is left to remove.
    bool rename_to(const std::string &to) {
        if (::rename(path_.c_str(), to.c_str()) != 0)
            return false;
        // An empty path tells the destructor to remove nothing; the old name is gone and the new
        // one must stay.
        path_.clear();
        return true;
    }

  private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

bool sync_directory(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
    ::close(fd);
    return synced;
}

// Everything written to the file system of `dir` reaches the disk.
bool sync_file_system(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

// write() may take only part of the data, so it goes on from `done` until `size` bytes are out. On
// false, errno tells why.
bool write_all(int fd, const char *data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// A copy of the original, with its mode and times, for --backup; "" or why not.
std::string copy_for_backup(int original_fd, const struct stat &st, TemporaryFile &copy,
                            const std::string &backup) {
    if (copy.fd() < 0)
        return "cannot create a backup in " + directory_of(backup) + ": " +
               std::strerror(copy.error());
    std::vector<char> buffer(64 * 1024);
    // pread() with its own offset starts at the beginning, although the converter has already
    // moved the descriptor's position.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(original_fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno_text("cannot read it for its backup");
        if (n == 0)
            break;
        if (!write_all(copy.fd(), buffer.data(), static_cast<std::size_t>(n)))
            return errno_text(("cannot write the backup " + backup).c_str());
        at += n;
    }
    if (::fchown(copy.fd(), st.st_uid, st.st_gid) != 0) {
        // Not permitted for another owner: the backup is then the user's own.
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // The mode comes after the owner because fchown() may clear the set-user-ID bits, and the
    // times come after the last write, which would change them. close() is part of the check
    // because some file systems report a failed write only there.
    if (::fchmod(copy.fd(), st.st_mode & 07777) != 0 || ::futimens(copy.fd(), times) != 0 ||
        !copy.close())
        return errno_text(("cannot write the backup " + backup).c_str());
    return {};
}

}  // namespace

// One converted file waiting for commit(). Destroying it removes the copy and the backup unless
// they were renamed. `before` describes the original as it was opened.
struct InPlaceBatch::Pending {
    std::string target, shown;
    struct stat before {};
    TemporaryFile copy;
    std::unique_ptr<TemporaryFile> backup;
    std::string backup_name;

    explicit Pending(const std::string &t) : target(t), copy(t) {}
};

// Defined here and not in the header, because destroying the queue needs the full Pending type,
// which the header only declares.
InPlaceBatch::InPlaceBatch() = default;
InPlaceBatch::~InPlaceBatch() = default;

std::string in_place_target(const std::string &name) {
    struct stat st {};
    // lstat() looks at the name itself, so an ordinary file keeps the name it was given and only
    // links are resolved. Renaming over an unresolved link would replace the link and leave the
    // file behind it unconverted.
    if (::lstat(name.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return name;
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr)
        return name;  // opening it says why
    return resolved;
}

bool InPlaceBatch::full() const {
    return pending_.size() >= batch_files || pending_bytes_ >= batch_bytes;
}

// A nonempty error or nonzero status means nothing was queued. An empty outcome means that the
// copy is queued or that the converter chose to leave the file alone.
InPlaceOutcome InPlaceBatch::add(const std::string &name, const std::string &shown,
                                 const InPlaceSettings &settings, const InPlaceConverter &convert) {
    auto failure = [&](const std::string &why) {
        return InPlaceOutcome{exit_trouble, shown + ": " + why + unchanged};
    };

    const std::string target = in_place_target(name);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return {exit_trouble, shown + ": " + std::strerror(errno)};
    // Checked before opening, since opening a FIFO could block and opening a device can have
    // effects of its own.
    if (!S_ISREG(st.st_mode))
        return {exit_trouble,
                shown + ": not a regular file; only regular files are converted in place"};
    // rename() gives this name a new inode, while the other links would go on showing the old
    // contents.
    if (st.st_nlink > 1 && !settings.force)
        return {exit_trouble,
                shown + ": has " + std::to_string(st.st_nlink) +
                    " hard links, which replacing it would part from it; left as it was (--force "
                    "replaces it all the same)"};
    // The target is already resolved, so a symbolic link found here was put in place since, and
    // O_NOFOLLOW makes the open fail.
    int in_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (in_fd < 0)
        return {exit_trouble, shown + ": " + std::strerror(errno)};
    // Closes the original on each of the returns below; it must stay open until the backup has
    // been copied from it.
    struct InputCloser {
        int fd;
        ~InputCloser() { ::close(fd); }
    } closer{in_fd};

    auto p = std::make_unique<Pending>(target);
    p->shown = shown;
    // Between stat() and open() the name may have come to mean another file, one that passed none
    // of the checks above.
    if (::fstat(in_fd, &p->before) != 0 || p->before.st_dev != st.st_dev ||
        p->before.st_ino != st.st_ino)
        return failure("replaced by another file while being opened");
    const struct stat &before = p->before;
    TemporaryFile &copy = p->copy;
    if (copy.fd() < 0)
        return failure("cannot create a temporary file in " + directory_of(target) + ": " +
                       std::strerror(copy.error()));
    // Returning destroys `p`, and with it the temporary file. Leaving the file alone gives status
    // 0 and no message; a failure keeps the converter's own status.
    if (int status = convert(in_fd, copy.fd()); status == leave_as_it_is)
        return {};
    else if (status != 0)
        return {status, shown + ": left as it was"};

    // A file written to while it was read would lose what came after.
    struct stat after {};
    if (::fstat(in_fd, &after) != 0 || !unchanged_since(before, after))
        return failure("changed while being read");

    // The owner first: changing it may clear the set-user-ID bits.
    if ((before.st_uid != ::geteuid() || before.st_gid != ::getegid()) &&
        ::fchown(copy.fd(), before.st_uid, before.st_gid) != 0 &&
        ::fchown(copy.fd(), static_cast<uid_t>(-1), before.st_gid) != 0) {
        // The group at least, if permitted; otherwise the copy is the user's own.
    }
    // The mask keeps the permission, set-ID and sticky bits and drops the file type, which
    // fchmod() does not take.
    if (::fchmod(copy.fd(), before.st_mode & 07777) != 0)
        return failure(errno_text("cannot set the mode of the converted copy"));
    // Has to follow the converter's last write, which would set a new modification time.
    if (settings.preserve_time) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        if (::futimens(copy.fd(), times) != 0)
            return failure(errno_text("cannot set the times of the converted copy"));
    }
    struct stat written {};
    // The size is read while the descriptor is still open. Closing here also means that a full
    // batch of 256 files does not hold 256 descriptors.
    if (::fstat(copy.fd(), &written) != 0 || !copy.close())
        return failure(errno_text("cannot write the converted copy"));
    // The backup is written under a temporary name as well, so an older backup of that name stays
    // until commit() renames over it.
    if (settings.backup_suffix) {
        p->backup_name = target + *settings.backup_suffix;
        p->backup = std::make_unique<TemporaryFile>(p->backup_name);
        if (std::string why = copy_for_backup(in_fd, before, *p->backup, p->backup_name);
            !why.empty())
            return failure(why);
    }
    // A backup counts with the original's size: a 3 MiB copy of a 2 MiB file adds 5 MiB with
    // --backup and 3 MiB without.
    pending_bytes_ +=
        static_cast<std::uint64_t>(written.st_size) + (p->backup ? before.st_size : 0);
    pending_.push_back(std::move(p));
    return {};
}

std::vector<InPlaceOutcome> InPlaceBatch::commit() {
    std::vector<InPlaceOutcome> failed;
    // Emptying the queue first leaves the batch ready for new files. The local list owns the
    // entries, so temporary files of those that fail are removed on return.
    std::vector<std::unique_ptr<Pending>> batch = std::move(pending_);
    pending_.clear();
    pending_bytes_ = 0;

    // Every copy on disk before any rename: one sync per file system, or
    // each copy on its own where that fails.
    std::set<dev_t> synced_devices, failed_devices;
    for (const auto &p : batch) {
        dev_t dev = p->before.st_dev;
        // Each device is tried once, and its result decides below whether its files need a sync of
        // their own.
        if (!synced_devices.count(dev) && !failed_devices.count(dev))
            (sync_file_system(directory_of(p->target)) ? synced_devices : failed_devices)
                .insert(dev);
    }
    std::set<std::string> directories;
    for (auto &p : batch) {
        auto failure = [&](const std::string &why) {
            failed.push_back({exit_trouble, p->shown + ": " + why + unchanged});
        };
        // Reached only where the sync of the whole file system failed; the backup has to be on
        // disk too, as it will hold the only old contents.
        if (failed_devices.count(p->before.st_dev) &&
            (!p->copy.sync() || (p->backup && !p->backup->sync()))) {
            failure(errno_text("cannot write the converted copy"));
            continue;
        }
        struct stat now {};
        // The original may have been edited while it waited in the batch; replacing it now would
        // lose that edit.
        if (::stat(p->target.c_str(), &now) != 0 || !unchanged_since(p->before, now)) {
            failure("changed before it could be replaced");
            continue;
        }
        // The backup gets its name before the original is replaced. In the other order, a stop
        // between the two renames would leave the old contents only under a temporary name.
        if (p->backup && !p->backup->rename_to(p->backup_name)) {
            failure(errno_text(("cannot name the backup " + p->backup_name).c_str()));
            continue;
        }
        if (!p->copy.rename_to(p->target)) {
            failure(errno_text("cannot replace it"));
            continue;
        }
        directories.insert(directory_of(p->target));
    }
    // The new names on disk too.
    for (const std::string &dir : directories) {
        // A rename changes the directory, not the file, so it needs a sync of its own. The set
        // makes that one sync per directory, however many files were replaced in it. A failure
        // here is reported for the directory, as its files are already replaced.
        if (!sync_directory(dir))
            failed.push_back(
                {exit_trouble, dir +
                                   ": the files converted in it are replaced, but the directory "
                                   "could not be synced: " +
                                   std::strerror(errno)});
    }
    return failed;
}

}  // namespace icvconv
