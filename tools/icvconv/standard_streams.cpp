#include "tools/icvconv/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace icvconv {

bool open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself: the ones below are open.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            return false;
        }
    }
    return true;
}

std::string close_standard_output() {
    // A write error may sit in the stream's buffer until the flush, and
    // some file systems report it only at close.
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 || had_error) {
        int err = errno;
        return err != 0 ? std::string("write error: ") + std::strerror(err)
                        : std::string("write error");
    }
    return {};
}

}  // namespace icvconv
