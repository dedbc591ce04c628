// --in-place: a file is replaced by its converted copy only once the copy
// is whole and on disk. The copy is written to a temporary file in the same
// directory, synced, given the original's mode (and owner, where permitted)
// and renamed over the original; on any failure it is removed and the
// original stays as it was, byte for byte. A symbolic link is followed and
// its target replaced.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace icvconv {

struct InPlaceSettings {
    bool force = false;                        // replace hard-linked files too
    std::optional<std::string> backup_suffix;  // keep the original as NAME+SUFFIX
    bool preserve_time = false;                // give the copy the original's times
};

// What a converter returns when the file is to stay as it is, on purpose
// (already in the output's code set, or skipped by -r).
inline constexpr int leave_as_it_is = -1;

// Converts the original, read from `in_fd`, into the copy, `out_fd`;
// returns 0 on success, or the exit status of the failure, which it has
// reported itself.
using InPlaceConverter = std::function<int(int in_fd, int out_fd)>;

struct InPlaceOutcome {
    int status = 0;      // 0: replaced (or left alone on purpose); else the exit status
    std::string error;   // to report, naming the file; empty when the converter reported it
};

// Replaces `name` with what `convert` writes. `shown` names it in messages.
InPlaceOutcome replace_in_place(const std::string &name, const std::string &shown, const InPlaceSettings &settings,
                                const InPlaceConverter &convert);

// The file to replace: `name`, or what a symbolic link leads to.
std::string in_place_target(const std::string &name);

}  // namespace icvconv
