/*
 * Carries a run over many inputs from the walked list to the exit status. The constructor walks
 * the inputs and, where detection is wanted, opens the detector. After that either detect_all()
 * reports on the inputs by itself, or the caller sets up the source chooser with use() and goes
 * file by file through start(), choose() and copy() or in_place(), ending with finish(). Errors go
 * through the say_ callback, and statuses are merged by taking the larger.
 */
#include "tools/icvconv/folder_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/fd_stream.h"
#include "tools/icvconv/quoting.h"

namespace icvconv {

namespace {

constexpr int exit_conversion_error = 1;
constexpr int exit_trouble = 2;

// Lets clear_folder_progress() reach the line without a FolderRun at hand. It points into the run
// that set it, so the destructor has to reset it.
FolderProgress *shown_progress = nullptr;  // the one line on standard error, if any

// Only a to z are folded, independent of the locale; `upper_word` must already be in capitals, so
// "Auto" matches "AUTO".
bool upper_equals(const std::string &name, std::string_view upper_word) {
    if (name.size() != upper_word.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c =
            name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != upper_word[i])
            return false;
    }
    return true;
}

bool progress_wanted(const Options &o) {
    return o.progress == ProgressMode::always ||
           (o.progress == ProgressMode::on_terminal && ::isatty(2));
}

std::vector<std::string> inputs_or_standard_input(const std::vector<std::string> &inputs) {
    return inputs.empty() ? std::vector<std::string>{"-"} : inputs;
}

}  // namespace

void clear_folder_progress() {
    if (shown_progress != nullptr)
        shown_progress->clear();
}

// For bytes already taken from a stream that may not be seekable, such as a pipe: they are
// replayed from memory before the stream goes on.
icv::StreamReader after_consumed(const std::string &consumed, icv::StreamReader inner) {
    if (consumed.empty())
        return inner;
    return [rest = consumed, at = std::size_t{0},
            inner = std::move(inner)](std::span<char> buffer) mutable {
        if (at < rest.size()) {
            // A small buffer gets the replay in pieces: 10 bytes held and a buffer of 4 give 4, 4
            // and 2, and only the next call reads `inner`.
            std::size_t n = std::min(buffer.size(), rest.size() - at);
            std::memcpy(buffer.data(), rest.data() + at, n);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        return inner(buffer);
    };
}

// `options` is kept by reference and must outlive the run. Members are initialised in the order
// the class declares them, so walk_ has to stay ahead of many_files_progress_ and progress_, which
// use its size.
FolderRun::FolderRun(const Options &options, const std::vector<std::string> &dirs, Say say)
    : o_(options),
      dirs_(dirs),
      say_(say),
      walk_(walk_inputs(inputs_or_standard_input(options.inputs), options.folders.recursive)),
      auto_source_(upper_equals(options.from, "AUTO")),
      many_files_progress_(progress_wanted(options) && walk_.inputs.size() > 1),
      progress_(many_files_progress_, ::isatty(2), walk_.inputs.size()) {
    if (many_files_progress_)
        shown_progress = &progress_;
    for (const std::string &error : walk_.errors)
        say_(quoted_name(error));
    if (auto_source_ || o_.folders.detect) {
        std::string error;
        detector_ = Detector::open(dirs_, error);
        if (!detector_) {
            say_(error);
            // A constructor returns no status, so the caller must ask ready() before going on;
            // detect_all() uses detector_ without checking it.
            ready_ = false;
        }
    }
}

FolderRun::~FolderRun() {
    progress_.clear();
    if (shown_progress == &progress_)
        shown_progress = nullptr;
}

int FolderRun::detect_all() {
    // Starts from the walk's own result, so a path that could not be walked still shows in the
    // exit status. An unknown code set raises it to 1, an unreadable file to 2, and one bad file
    // does not stop the others.
    int status = walk_status();
    for (const WalkedInput &input : walk_.inputs) {
        std::string shown =
            input.path == "-" ? std::string("(standard input)") : without_controls(input.path);
        start(shown);
        int fd = 0;
        if (input.path != "-") {
            struct stat st {};
            if (::stat(input.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                say_(quoted_name(input.path) + ": is a directory (-r looks inside)");
                status = std::max(status, exit_trouble);
                continue;
            }
            // Without O_NONBLOCK, opening a FIFO that has no writer would hang here. The flag is
            // taken off again below so that reads wait for data as usual. O_NOCTTY keeps a
            // terminal from becoming the controlling one.
            fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) {
                say_(quoted_name(input.path) + ": " + std::strerror(errno));
                status = std::max(status, exit_trouble);
                continue;
            }
            (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        bool consumed = false;
        int error = 0;
        std::string head;
        if (o_.folders.detect_full) {
            std::vector<char> buffer(64 * 1024);
            // An interrupted read is tried again; another error drops out with errno saved, before
            // close() can change it.
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                head.append(buffer.data(), static_cast<std::size_t>(n));
            }
        } else {
            head = read_head(fd, detect_head_size, consumed, error);
        }
        // Descriptor 0 is standard input, which was not opened here.
        if (fd != 0)
            ::close(fd);
        if (error != 0) {
            say_(quoted_name(input.path) + ": read error: " + std::strerror(error));
            status = std::max(status, exit_trouble);
            continue;
        }
        advance(head.size());
        // The second argument tells whether `head` is the whole input. A head that exactly fills
        // the limit may have more behind it, so it does not count as whole.
        Detection found =
            detector_->detect(head, o_.folders.detect_full || head.size() < detect_head_size);
        if (found.code_set == CodeSet::unknown)
            status = std::max(status, exit_conversion_error);
        // The result goes to standard output, which may be the same terminal as the progress line.
        clear_folder_progress();
        std::printf("%s: %s (%s)\n", shown.c_str(), code_set_label(found.code_set),
                    found.why.c_str());
    }
    // Results are buffered, so a full disk may show up only now. 2 is the highest status used
    // here, so it can be set without std::max.
    if (std::fflush(stdout) != 0)
        status = exit_trouble;
    return status;
}

void FolderRun::use(icv::Conversion *fixed, const std::string &from, const std::string &to,
                    int flags) {
    // The detector moves into the chooser, so detect_all() cannot be used after this. choose()
    // needs this call first.
    chooser_ = std::make_unique<SourceChooser>(dirs_, to, flags, fixed, from, std::move(detector_));
}

void FolderRun::start(const std::string &shown) {
    progress_.start(shown);
}

SourceChoice FolderRun::choose(int fd, bool named, const std::string &shown) {
    return chooser_->choose(fd, named, shown);
}

// `fd` must stand just after the bytes in `consumed`, or they would be repeated or lost.
bool FolderRun::copy(int fd, const icv::StreamWriter &write, const std::string &consumed,
                     const std::string &shown, const std::string &out_name) {
    icv::StreamReader read = after_consumed(consumed, icv::fd_reader(fd));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::ptrdiff_t n = read(buffer);
        if (n < 0) {
            say_(shown + ": read error: " + std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        advance(static_cast<std::uint64_t>(n));
        if (!write(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)))) {
            say_(out_name + ": write error: " + std::strerror(errno));
            return false;
        }
    }
}

int FolderRun::in_place(const std::string &path, const std::string &shown,
                        const InPlaceConverter &convert) {
    InPlaceSettings settings;
    settings.force = o_.folders.force;
    settings.backup_suffix = o_.folders.backup_suffix;
    settings.preserve_time = o_.folders.preserve_time;
    InPlaceOutcome outcome = batch_.add(path, shown, settings, convert);
    // An empty error with a nonzero status means that the converter has already reported the
    // failure.
    if (!outcome.error.empty())
        say_(outcome.error);
    int status = outcome.status;
    // The returned status may therefore come from files added earlier, whose replacement failed
    // only now.
    if (batch_.full())
        status = std::max(status, commit_batch());
    return status;
}

int FolderRun::commit_batch() {
    int status = 0;
    for (const InPlaceOutcome &failed : batch_.commit()) {
        say_(failed.error);
        status = std::max(status, failed.status);
    }
    return status;
}

// Without this call the last, partly filled batch would be dropped and its originals left
// unconverted.
int FolderRun::finish() {
    return commit_batch();
}

}  // namespace icvconv
