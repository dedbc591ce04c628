// One open conversion of a loaded module, and the module's one-shot
// string conversion. Every failure comes back as a value.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/module.h"

namespace icv {

// Outcome of one conversion or flush call.
struct Step {
    int error = 0;             // 0, or the errno of a failed call (E2BIG, EINVAL, EILSEQ, ...)
    std::size_t consumed = 0;  // input bytes consumed; on error, where in the piece it occurred
    std::size_t produced = 0;  // output bytes written
    std::size_t non_identical = 0;  // successful call: source bytes without an identical equivalent
    bool ok() const { return error == 0; }
};

// Outcome of a control request.
struct ControlResult {
    int error = 0;  // 0, or errno (ENOTSUP for an unknown request)
    int value =
        0;  // what the module wrote to the argument (the value passed in for "set" requests)
    bool ok() const { return error == 0; }
};

// Outcome of a whole-string conversion into a std::string.
struct StringConversion {
    std::string text;  // the converted text: everything before the point where it stopped
    Step step;         // consumed counts input bytes converted; error as from the module
    bool stopped_at_nul = false;  // the module ended the string in front of a NUL byte
};

struct OpenResult;

// Owns one handle from _icv_open_attr and closes it exactly once.
class Conversion {
  public:
    static OpenResult open(std::shared_ptr<const Module> module, int flags);

    Conversion(Conversion &&other) noexcept;
    Conversion &operator=(Conversion &&other) noexcept;
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    ~Conversion();

    // Converts as much of `in` into `out` as the module takes in one call.
    Step convert(std::string_view in, std::span<char> out);
    // The call without input: writes what is pending and resets the state.
    Step flush(std::span<char> out);
    // Back to the initial state, dropping whatever is pending, as iconv(3)
    // does on a reset without an output buffer. (The module itself keeps
    // held characters for the next call then.) False only when the module
    // fails otherwise than for room.
    bool reset();

    // A control request with an int argument (CTL_* of generic_iconv.h).
    ControlResult control(int request, int value = 0);
    // The flag word, read back from the module.
    int behavior();

    // One-shot conversion of `in` with this conversion's flag word, through
    // the module's string entry (which uses only SKIP_NUL and SUBST_INVALID).
    Step convert_string(std::string_view in, std::span<char> out);

    const Module &module() const { return *module_; }
    const std::shared_ptr<const Module> &shared_module() const { return module_; }

  private:
    Conversion(std::shared_ptr<const Module> module, void *handle);
    void close() noexcept;

    std::shared_ptr<const Module> module_;
    void *handle_;
};

struct OpenResult {
    std::optional<Conversion> conversion;
    int error = 0;  // errno left by a failed open
    explicit operator bool() const { return conversion.has_value(); }
};

// One-shot conversion of `in` into `out` through the module's string entry.
Step convert_string(const Module &module, std::string_view in, std::span<char> out, int flag);

// The same into a growing string: retries with a larger buffer on E2BIG.
StringConversion convert_whole_string(const Module &module, std::string_view in, int flag);

}  // namespace icv
