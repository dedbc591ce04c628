// The output of a run, checked against the inputs before anything is lost.
#pragma once

#include <string>
#include <vector>

namespace icvconv {

struct OutputFile {
    int fd = -1;        // 1 for standard output
    std::string name;   // for messages: the file name, or "(standard output)"
    std::string error;  // non-empty: the whole message; nothing was truncated
};

// Opens `output` ("" or "-": standard output) for writing. When it is a
// regular file that is also one of `inputs` ("-" and no inputs at all
// mean standard input), compared by device and inode, the run is refused
// and the file is left as it was: a named output is opened without
// truncation and truncated only after the check.
OutputFile open_output(const std::string &output, const std::vector<std::string> &inputs);

}  // namespace icvconv
