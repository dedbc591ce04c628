#include "tools/icvconv/progress.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace icvconv {

namespace {

// A few redraws a second: often enough to see it move, rarely enough to cost nothing.
constexpr auto redraw_every = std::chrono::milliseconds(250);
// Names are cut so that the line fits an 80-column terminal.
constexpr std::size_t longest_name = 32;

std::string amount(double bytes) {
    const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string duration(double seconds) {
    auto s = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
    return text;
}

// Async-signal-safe: also called from the interrupt handler.
void write_all(int fd, const char *p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            return;  // standard error is gone: nothing to show progress on
        p += static_cast<std::size_t>(n);
        left -= static_cast<std::size_t>(n);
    }
}

// What the interrupt handler needs to clear the line shown: one line per
// process, so one record.
volatile std::sig_atomic_t shown_width = 0;  // 0: no line
volatile std::sig_atomic_t shown_fd = 2;
volatile std::sig_atomic_t shown_on_terminal = 0;
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

void clear_shown_line() {
    const std::size_t width = static_cast<std::size_t>(shown_width);
    if (width == 0)
        return;
    const int fd = shown_fd;
    if (shown_on_terminal) {
        write_all(fd, "\r\033[K", 4);
    } else {
        static constexpr char blanks[] =
            "                                                                ";
        write_all(fd, "\r", 1);
        for (std::size_t left = width; left > 0;) {
            std::size_t n = std::min(left, sizeof blanks - 1);
            write_all(fd, blanks, n);
            left -= n;
        }
        write_all(fd, "\r", 1);
    }
    shown_width = 0;
}

// Clears the line, then dies of the signal as it would have without us
// (the action was reset to the default on entry).
void clear_and_die(int sig) {
    clear_shown_line();
    ::raise(sig);
}

void catch_interrupts() {
    for (int sig : interrupting_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;  // an ignored interrupt stays ignored
        struct sigaction action {};
        action.sa_handler = clear_and_die;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &action, nullptr);
    }
}

void release_interrupts() {
    for (int sig : interrupting_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == clear_and_die)
            ::signal(sig, SIG_DFL);
    }
}

}  // namespace

Progress::Progress(bool shown, bool terminal, int fd)
    : shown_(shown), terminal_(terminal), fd_(fd) {
    if (shown_) {
        shown_fd = fd_;
        shown_on_terminal = terminal_ ? 1 : 0;
        catch_interrupts();
    }
}

Progress::~Progress() {
    if (shown_) {
        clear();
        release_interrupts();
    }
}

std::string Progress::line(const std::string &name, std::uint64_t done,
                           std::optional<std::uint64_t> size, double seconds) {
    std::string text = "icvconv: ";
    if (name.size() > longest_name)
        text.append("...").append(name, name.size() - (longest_name - 3), std::string::npos);
    else
        text.append(name);
    text.append(": ").append(amount(static_cast<double>(done)));
    if (size && *size > 0) {
        std::uint64_t percent = done >= *size ? 100 : done * 100 / *size;
        text += " of " + amount(static_cast<double>(*size)) + " (" + std::to_string(percent) + "%)";
    }
    // A rate from the first instants would be noise.
    if (seconds >= 0.2) {
        double rate = static_cast<double>(done) / seconds;
        text += ", " + amount(rate) + "/s";
        if (size && *size > done && rate > 0)
            text += ", " + duration(static_cast<double>(*size - done) / rate) + " left";
    }
    return text;
}

void Progress::start(const std::string &name, std::optional<std::uint64_t> size) {
    name_ = name;
    size_ = size;
    done_ = 0;
    started_ = drawn_ = Clock::now();
    if (shown_)
        draw();
}

void Progress::advance(std::uint64_t bytes) {
    done_ += bytes;
    if (!shown_)
        return;
    Clock::time_point now = Clock::now();
    if (now - drawn_ < redraw_every)
        return;
    drawn_ = now;
    draw();
}

void Progress::draw() {
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::string text = line(name_, done_, size_, seconds);
    std::string out(1, '\r');
    out.append(text);
    // Spaces over what a longer line before left.
    if (text.size() < drawn_width_)
        out.append(drawn_width_ - text.size(), ' ');
    write_line(out);
    drawn_width_ = text.size();
    shown_width = static_cast<std::sig_atomic_t>(drawn_width_);
}

void Progress::write_line(const std::string &text) {
    write_all(fd_, text.data(), text.size());
}

void Progress::clear() {
    if (!shown_ || drawn_width_ == 0)
        return;
    shown_width = 0;
    std::string blank(1, '\r');
    if (terminal_)
        blank.append("\033[K");
    else
        blank.append(drawn_width_, ' ').append(1, '\r');
    write_line(blank);
    drawn_width_ = 0;
}

}  // namespace icvconv
