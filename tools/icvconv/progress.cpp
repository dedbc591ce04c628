#include "tools/icvconv/progress.h"

#include <unistd.h>

#include <cstdio>

namespace icvconv {

namespace {

// A few redraws a second: often enough to see it move, rarely enough to cost nothing.
constexpr auto redraw_every = std::chrono::milliseconds(250);
// Names are cut so that the line fits an 80-column terminal.
constexpr std::size_t longest_name = 32;

std::string amount(double bytes)
{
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

std::string duration(double seconds)
{
    auto s = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
    return text;
}

void write_all(const std::string &text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n <= 0)
            return;  // standard error is gone: nothing to show progress on
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

Progress::Progress(bool shown, bool terminal) : shown_(shown), terminal_(terminal) {}

std::string Progress::line(const std::string &name, std::uint64_t done, std::optional<std::uint64_t> size,
                           double seconds)
{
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

void Progress::start(const std::string &name, std::optional<std::uint64_t> size)
{
    name_ = name;
    size_ = size;
    done_ = 0;
    started_ = drawn_ = Clock::now();
    if (shown_)
        draw();
}

void Progress::advance(std::uint64_t bytes)
{
    done_ += bytes;
    if (!shown_)
        return;
    Clock::time_point now = Clock::now();
    if (now - drawn_ < redraw_every)
        return;
    drawn_ = now;
    draw();
}

void Progress::draw()
{
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::string text = line(name_, done_, size_, seconds);
    std::string out(1, '\r');
    out.append(text);
    // Spaces over what a longer line before left.
    if (text.size() < drawn_width_)
        out.append(drawn_width_ - text.size(), ' ');
    drawn_width_ = text.size();
    write_all(out);
}

void Progress::clear()
{
    if (!shown_ || drawn_width_ == 0)
        return;
    std::string blank(1, '\r');
    if (terminal_)
        blank.append("\033[K");
    else
        blank.append(drawn_width_, ' ').append(1, '\r');
    write_all(blank);
    drawn_width_ = 0;
}

}  // namespace icvconv
