// --progress over many files: one line on standard error with the files
// done, the bytes read and the file at hand, redrawn a few times a second
// and cleared before every message and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace icvconv {

class FolderProgress {
  public:
    FolderProgress(bool shown, bool terminal, std::size_t files);

    void start(const std::string &name);  // the next file
    void advance(std::uint64_t bytes);    // more of it read
    void clear();

    // "icvconv: 3 of 120 files, 4.5 MiB: NAME"; exposed for tests.
    static std::string line(std::size_t done, std::size_t files, std::uint64_t bytes,
                            const std::string &name);

  private:
    using Clock = std::chrono::steady_clock;
    void draw();

    bool shown_;
    bool terminal_;
    std::size_t files_;
    std::size_t done_ = 0;  // files finished
    bool started_ = false;
    std::uint64_t bytes_ = 0;
    std::string name_;
    Clock::time_point drawn_{};
    std::size_t drawn_width_ = 0;
};

}  // namespace icvconv
