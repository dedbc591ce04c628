/*
 * Decides for one input whether it is converted, copied, skipped or refused, from its first bytes.
 * The choice falls through in order: a fixed conversion for a named input, a read error, the
 * binary test, the fixed conversion again, then detection. Conversions opened after detection, and
 * the reasons why others could not be opened, are kept in two maps shared by all later calls.
 */
#include "tools/icvconv/source_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <cerrno>
#include <cstring>

#include "host/codeset_names.h"
#include "host/module_search.h"

namespace icvconv {

namespace {

constexpr int exit_conversion_error = 1;
constexpr int exit_trouble = 2;
// Enough to see the NUL bytes of most binary files.
constexpr std::size_t binary_head_size = 8 * 1024;

}  // namespace

std::string read_head(int fd, std::size_t limit, bool &consumed, int &error) {
    // A small file needs no room for the whole limit.
    struct stat st {};
    // A 10-byte file gets a limit of 11: the first read returns 10 bytes and the next returns 0,
    // which shows the end was reached.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) < limit)
        limit = static_cast<std::size_t>(st.st_size) + 1;  // one more to see the end
    std::string head(limit, '\0');
    std::size_t got = 0;
    consumed = false;
    error = 0;
    while (got < limit) {
        ssize_t n = consumed ? ::read(fd, head.data() + got, limit - got)
                             : ::pread(fd, head.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // pread fails with ESPIPE on a pipe. Nothing has been read at that point, so the loop can
        // start over with read, which uses the bytes up.
        if (n < 0 && errno == ESPIPE && !consumed && got == 0) {
            consumed = true;
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

SourceChooser::SourceChooser(std::vector<std::string> dirs, std::string to, int flags,
                             icv::Conversion *fixed, std::string fixed_from,
                             std::unique_ptr<Detector> detector)
    : dirs_(std::move(dirs)),
      to_(std::move(to)),
      flags_(flags),
      fixed_(fixed),
      fixed_from_(std::move(fixed_from)),
      detector_(std::move(detector)) {}

SourceChooser::~SourceChooser() = default;

SourceChoice SourceChooser::choose(int fd, bool named, const std::string &shown) {
    SourceChoice choice;
    // Returns before any read, so a pipe given by name with -f NAME keeps all its bytes.
    if (fixed_ != nullptr && named) {
        choice.conversion = fixed_;
        choice.from = fixed_from_;
        return choice;
    }
    bool consumed = false;
    int error = 0;
    std::string head =
        read_head(fd, fixed_ != nullptr ? binary_head_size : detect_head_size, consumed, error);
    // Set before the checks below, so every outcome from here on hands back what was taken from a
    // pipe.
    choice.consumed = consumed ? head : std::string();
    if (error != 0) {
        choice.action = SourceChoice::Action::fail;
        choice.status = exit_trouble;
        choice.message = shown + ": read error: " + std::strerror(error);
        return choice;
    }
    // The head may be longer when the code set is to be detected; cutting it keeps the binary test
    // the same in both modes.
    if (!named && binary_byte(head.substr(0, binary_head_size))) {
        choice.action = SourceChoice::Action::skip;
        return choice;
    }
    if (fixed_ != nullptr) {
        choice.conversion = fixed_;
        choice.from = fixed_from_;
        return choice;
    }

    // A head shorter than the limit means the whole input was seen, which the second argument
    // tells the detector.
    Detection found = detector_->detect(head, head.size() < detect_head_size);
    const char *from = code_set_module_name(found.code_set);
    if (from == nullptr) {
        choice.action = SourceChoice::Action::fail;
        choice.status = exit_conversion_error;
        choice.message = shown + ": " + code_set_label(found.code_set) + " (" + found.why + ")";
        return choice;
    }
    choice.from = from;
    // ASCII is copied whatever the target is. For other code sets to_ is compared as it stands, so
    // it has to be in canonical form already.
    if (found.code_set == CodeSet::ascii || icv::canonical_code_set_name(from) == to_) {
        choice.action = SourceChoice::Action::copy;
        choice.message = shown + ": already " + (found.code_set == CodeSet::ascii ? "ASCII" : to_) +
                         " (" + found.why + ")";
        return choice;
    }
    // A code set that failed once fails again with the stored reason, without another module
    // search.
    if (auto it = unavailable_.find(from); it != unavailable_.end()) {
        choice.action = SourceChoice::Action::fail;
        choice.status = exit_trouble;
        choice.message = shown + ": " + from + " (" + found.why + "), but " + it->second;
        return choice;
    }
    // Inserts a null entry on first use; the failure path below must erase it, after which this
    // reference is dead.
    auto &conversion = opened_[from];
    if (!conversion) {
        icv::LoadResult loaded = icv::find_module(dirs_, from, to_);
        std::string why;
        if (!loaded) {
            why = loaded.error.message;
        } else if (icv::OpenResult opened = icv::Conversion::open(loaded.module, flags_); !opened) {
            why = "cannot open conversion from " + std::string(from) + " to " + to_ + ": " +
                  std::strerror(opened.error);
        } else {
            conversion = std::make_unique<icv::Conversion>(std::move(*opened.conversion));
        }
        if (!conversion) {
            opened_.erase(from);
            unavailable_[from] = why;
            choice.action = SourceChoice::Action::fail;
            choice.status = exit_trouble;
            choice.message = shown + ": " + from + " (" + found.why + "), but " + why;
            return choice;
        }
    }
    // The map keeps ownership: the pointer is good as long as the chooser lives, and later files
    // of the same code set get the same object.
    choice.conversion = conversion.get();
    return choice;
}

}  // namespace icvconv
