// --in-place: a file is replaced by its converted copy only once the copy
// is whole and on disk. The copy is written to a temporary file in the same
// directory and given the original's mode (and owner, where permitted);
// copies are held in batches, synced to disk once per batch and file
// system, and only then renamed over their originals. On any failure the
// copy is removed and the original stays as it was, byte for byte; killed
// at any moment, every original is as it was or wholly converted. A
// symbolic link is followed and its target replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// returns 0 on success, leave_as_it_is, or the exit status of a failure,
// which it has reported itself.
using InPlaceConverter = std::function<int(int in_fd, int out_fd)>;

struct InPlaceOutcome {
    int status = 0;     // 0: done or pending (or left alone on purpose); else the exit status
    std::string error;  // to report, naming the file; empty when the converter reported it
};

class InPlaceBatch {
  public:
    InPlaceBatch();
    ~InPlaceBatch();  // copies never committed are removed
    InPlaceBatch(const InPlaceBatch &) = delete;
    InPlaceBatch &operator=(const InPlaceBatch &) = delete;

    // Converts `name` into a copy beside it, held until commit(); a
    // failure leaves nothing behind. `shown` names the file in messages.
    InPlaceOutcome add(const std::string &name, const std::string &shown,
                       const InPlaceSettings &settings, const InPlaceConverter &convert);
    // Enough is held to commit now.
    bool full() const;
    // Syncs the copies held and renames each over its original (and each
    // backup to its name); the outcomes of the files that failed here.
    std::vector<InPlaceOutcome> commit();

    struct Pending;

  private:
    std::vector<std::unique_ptr<Pending>> pending_;
    std::uint64_t pending_bytes_ = 0;
};

// The file to replace: `name`, or what a symbolic link leads to.
std::string in_place_target(const std::string &name);

}  // namespace icvconv
