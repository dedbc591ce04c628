/*
 * Reads a descriptor to its end into one anonymous mapping, which doubles whenever it fills. The
 * constructor does all the reading and leaves any failure in error_.
 */
#include "tools/icvconv/whole_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace icvconv {

Pages::~Pages() {
    if (base_ != nullptr)
        ::munmap(base_, size_);
}

bool Pages::reserve(std::size_t size, std::size_t keep) {
    if (size <= size_)
        return true;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - page)
        return false;
    // Rounds up to whole pages, so with 4096-byte pages 5000 becomes 8192; the check above keeps
    // the sum from wrapping.
    size = (size + page - 1) / page * page;
    if (base_ != nullptr && keep == 0) {
        ::munmap(base_, size_);
        // Cleared so that the destructor does not unmap the old range again if the mmap below
        // fails.
        base_ = nullptr;
        size_ = 0;
    }
    void *p = base_ != nullptr ? ::mremap(base_, size_, size, MREMAP_MAYMOVE)
                               : ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    base_ = p;
    size_ = size;
    return true;
}

WholeInput::WholeInput(int fd, std::size_t size_hint) {
    // One byte more than expected, so that the end shows without growing.
    std::size_t capacity = size_hint > 0 ? size_hint + 1 : std::size_t{1} << 20;
    if (!pages_.reserve(capacity)) {
        error_ = ENOMEM;
        return;
    }
    for (;;) {
        // Room must be made before reading: a read into zero bytes would return 0 and pass for the
        // end of input.
        if (size_ == pages_.size() && !pages_.reserve(pages_.size() * 2, size_)) {
            error_ = ENOMEM;
            return;
        }
        ssize_t n = ::read(fd, pages_.data() + size_, pages_.size() - size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return;
        }
        if (n == 0)
            return;
        size_ += static_cast<std::size_t>(n);
    }
}

}  // namespace icvconv
