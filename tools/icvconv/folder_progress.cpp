/*
 * Keeps one status line up to date on descriptor 2. Each file is announced by start() and its
 * bytes are added by advance(); both feed draw(), which overwrites the previous line in place and
 * remembers its width. clear() needs that width to know whether and how much to wipe.
 */
#include "tools/icvconv/folder_progress.h"

#include <unistd.h>

#include <cstdio>

namespace icvconv {

namespace {

constexpr auto redraw_every = std::chrono::milliseconds(250);
constexpr std::size_t longest_name = 32;

// Gives up silently on an error, since a lost progress line must not stop the run.
void write_all(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

FolderProgress::FolderProgress(bool shown, bool terminal, std::size_t files)
    : shown_(shown), terminal_(terminal), files_(files) {}

std::string FolderProgress::line(std::size_t done, std::size_t files, std::uint64_t bytes,
                                 const std::string &name) {
    char amount[32];
    double b = static_cast<double>(bytes);
    if (bytes < 1024)
        std::snprintf(amount, sizeof amount, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(amount, sizeof amount, "%.1f KiB", b / 1024);
    else
        std::snprintf(amount, sizeof amount, "%.1f MiB", b / (1024 * 1024));
    // The end of a long name is kept: of 40 bytes the last 29 stay, which with "..." makes 32.
    std::string shown =
        name.size() > longest_name ? "..." + name.substr(name.size() - (longest_name - 3)) : name;
    return "icvconv: " + std::to_string(done) + " of " + std::to_string(files) + " files, " +
           amount + ": " + shown;
}

void FolderProgress::start(const std::string &name) {
    // A file counts as done when the next one starts, so the first start() leaves the count at 0.
    if (started_)
        ++done_;
    started_ = true;
    name_ = name;
    if (!shown_)
        return;
    if (done_ == 0 || Clock::now() - drawn_ >= redraw_every)
        draw();
}

void FolderProgress::advance(std::uint64_t bytes) {
    bytes_ += bytes;
    if (shown_ && Clock::now() - drawn_ >= redraw_every)
        draw();
}

void FolderProgress::draw() {
    drawn_ = Clock::now();
    std::string text = line(done_, files_, bytes_, name_);
    std::string out = "\r" + text;
    // A shorter line would leave the tail of the old one visible: going from 70 to 60 characters
    // appends 10 spaces.
    if (text.size() < drawn_width_)
        out.append(drawn_width_ - text.size(), ' ');
    drawn_width_ = text.size();
    write_all(out);
}

void FolderProgress::clear() {
    if (!shown_ || drawn_width_ == 0)
        return;
    std::string blank = "\r";
    if (terminal_)
        blank += "\033[K";
    else
        blank.append(drawn_width_, ' ').append(1, '\r');
    write_all(blank);
    // Zero marks the line as gone, so a second clear() writes nothing.
    drawn_width_ = 0;
}

}  // namespace icvconv
