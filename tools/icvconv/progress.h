// --progress: one line on standard error with the bytes done, the share of
// a known size, the rate and the time left, redrawn a few times a second
// and cleared at the end, or when the program is interrupted. It never
// goes to standard output or into -o.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace icvconv {

class Progress {
  public:
    // `shown`: whether to draw at all; `terminal`: `fd` (standard error) is
    // one (the line is then cleared with an escape sequence, else with
    // spaces). While a line is shown, an interrupt clears it before the
    // program ends.
    Progress(bool shown, bool terminal, int fd = 2);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress();

    // A new input, of `size` bytes if known.
    void start(const std::string &name, std::optional<std::uint64_t> size);
    // `bytes` more of the input have been read.
    void advance(std::uint64_t bytes);
    // Clears the line, before a message or at the end of an input.
    void clear();

    // The line for `done` bytes after `seconds`; exposed for tests.
    static std::string line(const std::string &name, std::uint64_t done,
                            std::optional<std::uint64_t> size, double seconds);

  private:
    using Clock = std::chrono::steady_clock;
    void draw();

    void write_line(const std::string &text);

    bool shown_;
    bool terminal_;
    int fd_;
    std::string name_;
    std::optional<std::uint64_t> size_;
    std::uint64_t done_ = 0;
    Clock::time_point started_{};
    Clock::time_point drawn_{};
    std::size_t drawn_width_ = 0;  // 0: nothing on the line
};

}  // namespace icvconv
