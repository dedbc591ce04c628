// What icvconv does for many files at once: the list that -r walks, the
// detection of --detect and -f auto, the replacement of --in-place and the
// progress over all files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/stream_driver.h"
#include "tools/icvconv/detect.h"
#include "tools/icvconv/folder_progress.h"
#include "tools/icvconv/in_place.h"
#include "tools/icvconv/options.h"
#include "tools/icvconv/source_choice.h"
#include "tools/icvconv/tree_walk.h"

namespace icvconv {

using Say = void (*)(const std::string &);

class FolderRun {
  public:
    FolderRun(const Options &options, const std::vector<std::string> &dirs, Say say);
    ~FolderRun();
    FolderRun(const FolderRun &) = delete;
    FolderRun &operator=(const FolderRun &) = delete;

    // False when detection was asked for and its modules are missing (said).
    bool ready() const { return ready_; }
    bool auto_source() const { return auto_source_; }

    // --detect: one line per file on standard output; the exit status.
    int detect_all();

    // The conversion of -f NAME (null for -f auto), its code sets and flags.
    void use(icv::Conversion *fixed, const std::string &from, const std::string &to, int flags);

    const std::vector<WalkedInput> &inputs() const { return walk_.inputs; }
    int walk_status() const { return walk_.errors.empty() ? 0 : 2; }

    // The next file, and its bytes as they are read.
    void start(const std::string &shown);
    void advance(std::uint64_t bytes) { progress_.advance(bytes); }
    bool shows_progress() const { return many_files_progress_; }

    SourceChoice choose(int fd, bool named, const std::string &shown);
    // The bytes of `fd` as they are, after `consumed`, into `out`.
    bool copy(int fd, const icv::StreamWriter &write, const std::string &consumed,
              const std::string &shown, const std::string &out_name);

    // --in-place: replaces `path` by what `convert` writes, now or with
    // the rest of its batch; says what failed.
    int in_place(const std::string &path, const std::string &shown,
                 const InPlaceConverter &convert);
    // The end of the run: the files still held are replaced; the status.
    int finish();

  private:
    int commit_batch();

    const Options &o_;
    std::vector<std::string> dirs_;
    Say say_;
    Walk walk_;
    bool ready_ = true;
    bool auto_source_ = false;
    bool many_files_progress_ = false;
    std::unique_ptr<Detector> detector_;
    std::unique_ptr<SourceChooser> chooser_;
    InPlaceBatch batch_;
    FolderProgress progress_;
};

// A reader that yields `consumed` first, then what `inner` reads.
icv::StreamReader after_consumed(const std::string &consumed, icv::StreamReader inner);

// Clears the line of --progress over many files, before a message.
void clear_folder_progress();

}  // namespace icvconv
