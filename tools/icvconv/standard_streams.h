// The three standard descriptors at start, and standard output at the end.
#pragma once

#include <string>

namespace icvconv {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes their place (an output file on descriptor 2
// would receive the messages). False when that fails.
bool open_closed_standard_descriptors();

// Flushes and closes standard output. Empty on success, otherwise the
// reason, as "write error: No space left on device".
std::string close_standard_output();

}  // namespace icvconv
