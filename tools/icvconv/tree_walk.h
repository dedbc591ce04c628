// -r: the regular files under the directories named, in a stable order.
#pragma once

#include <string>
#include <vector>

namespace icvconv {

struct WalkedInput {
    std::string path;
    bool named = true;  // named on the command line, not found by the walk
};

struct Walk {
    std::vector<WalkedInput> inputs;
    std::vector<std::string> errors;  // unreadable directories, each with its reason
};

// Each input as it is, except that with `recursive` a directory gives the
// regular files below it, sorted by name, without following symbolic links
// (to files or to directories) found on the way.
Walk walk_inputs(const std::vector<std::string> &names, bool recursive);

}  // namespace icvconv
