/*
 * Wraps a file descriptor in the callables that streams use. One reader call returns a single
 * read's result, possibly short, 0 at end of file or -1 on error; the writer loops until the span
 * is written or fails.
 */
#include "host/fd_stream.h"

#include <unistd.h>

#include <cerrno>

namespace icv {

StreamReader fd_reader(int fd) {
    return [fd](std::span<char> buf) -> std::ptrdiff_t {
        for (;;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
}

StreamWriter fd_writer(int fd) {
    return [fd](std::span<const char> buf) {
        const char *p = buf.data();
        std::size_t left = buf.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // If 3 of 10 bytes went out, the next write starts at byte 3 with 7 left.
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    };
}

}  // namespace icv
