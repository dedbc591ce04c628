// Stream readers and writers over file descriptors.
#pragma once

#include "host/stream_driver.h"

namespace icv {

// Retries on EINTR; the descriptor is not closed.
StreamReader fd_reader(int fd);
// Writes everything, retrying short writes and EINTR; the descriptor is not closed.
StreamWriter fd_writer(int fd);

}  // namespace icv
