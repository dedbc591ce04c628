// icvconv --to-traditional: what one run needs to turn the Simplified
// text of its inputs into Traditional text before it reaches the module.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/conversion.h"
#include "tools/icvconv/traditional.h"

namespace icvconv {

class ToTraditional {
  public:
    // The converters of `forms` ("tw", "hk", "plain") and a probe of the
    // target code set through `module`. Null, with *error, on failure.
    static std::unique_ptr<ToTraditional> open(std::string_view forms,
                                               std::shared_ptr<const icv::Module> module,
                                               std::string *error);

    // The reader for one input read from fd: its text, Simplified windows
    // converted. Valid until the next call.
    icv::StreamReader reader(int fd);
    // Why the current reader failed, when the converter failed; empty when
    // the input itself could not be read.
    const std::string &error() const;

  private:
    ToTraditional(std::unique_ptr<TraditionalConverter> converter,
                  std::unique_ptr<TraditionalConverter> signs,
                  std::unique_ptr<TraditionalConverter> simplified, icv::Conversion probe);
    bool target_lacks(char32_t c);

    std::unique_ptr<TraditionalConverter> converter_;
    std::unique_ptr<TraditionalConverter> signs_;  // null: the converter itself
    std::unique_ptr<TraditionalConverter> simplified_;
    icv::Conversion probe_;
    std::optional<TraditionalReader> reader_;
    std::string no_error_;
};

}  // namespace icvconv
