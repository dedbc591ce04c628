// Which conversion each file goes through: with -f auto the one from the
// code set detected, opened once per code set; and whether a file found by
// -r is skipped for looking binary.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/conversion.h"
#include "tools/icvconv/detect.h"

namespace icvconv {

struct SourceChoice {
    enum class Action {
        convert,  // through `conversion`, from `from`
        copy,     // already in the output's code set: the bytes as they are
        skip,     // left out without a word (binary, found by -r)
        fail,     // `message` says why; `status` is the exit status
    };
    Action action = Action::convert;
    icv::Conversion *conversion = nullptr;
    std::string from;
    std::string message;
    int status = 0;
    // Bytes already read from an input that cannot be read again (a pipe):
    // they come first.
    std::string consumed;
};

class SourceChooser {
  public:
    // `fixed`: the conversion of -f NAME, or null for -f auto.
    SourceChooser(std::vector<std::string> dirs, std::string to, int flags, icv::Conversion *fixed,
                  std::string fixed_from, std::unique_ptr<Detector> detector);
    ~SourceChooser();

    // Looks at the start of `fd` (left at its offset when it can be read
    // again); `named`: given on the command line, not found by -r.
    SourceChoice choose(int fd, bool named, const std::string &shown);

  private:
    std::vector<std::string> dirs_;
    std::string to_;
    int flags_;
    icv::Conversion *fixed_;
    std::string fixed_from_;
    std::unique_ptr<Detector> detector_;
    std::map<std::string, std::unique_ptr<icv::Conversion>> opened_;
    std::map<std::string, std::string> unavailable_;  // code set: why it cannot be opened
};

// Reads up to `limit` bytes from the start of `fd` without moving its
// offset where it can (pread); else reads them, and `consumed` says so.
std::string read_head(int fd, std::size_t limit, bool &consumed, int &error);

}  // namespace icvconv
