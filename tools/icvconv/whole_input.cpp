#include "tools/icvconv/whole_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace icvconv {

WholeInput::WholeInput(int fd)
{
    if (!map_regular_file(fd))
        read_all(fd);
}

WholeInput::~WholeInput()
{
    if (mapped_ > 0)
        ::munmap(base_, mapped_);
}

bool WholeInput::map_regular_file(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    // Read from the current offset, as read(2) would (a file opened by the
    // shell may have been read partly already).
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at != 0 || static_cast<std::size_t>(st.st_size) != static_cast<std::uint64_t>(st.st_size))
        return false;
    void *p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED)
        return false;  // read it instead
    ::madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
    base_ = p;
    size_ = mapped_ = static_cast<std::size_t>(st.st_size);
    ::lseek(fd, st.st_size, SEEK_SET);
    return true;
}

bool WholeInput::read_all(int fd)
{
    // Anonymous memory that mremap grows without copying: a large pipe
    // costs its own size, not the two or three times of a doubling buffer.
    std::size_t capacity = 1 << 20;
    void *p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        error_ = ENOMEM;
        return false;
    }
    base_ = p;
    mapped_ = capacity;
    for (;;) {
        if (size_ == capacity) {
            void *grown = ::mremap(base_, capacity, capacity * 2, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED) {
                error_ = ENOMEM;
                return false;
            }
            base_ = grown;
            capacity *= 2;
            mapped_ = capacity;
        }
        ssize_t n = ::read(fd, static_cast<char *>(base_) + size_, capacity - size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return false;
        }
        if (n == 0)
            return true;
        size_ += static_cast<std::size_t>(n);
    }
}

}  // namespace icvconv
