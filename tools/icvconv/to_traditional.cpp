/*
 * Holds the converters and the target probe for a run, and builds from them a reader for each
 * input. The reader borrows all of these and calls back into target_lacks to learn which
 * characters the target cannot hold, so this object must outlive the readers it hands out.
 */
#include "tools/icvconv/to_traditional.h"

#include <array>

#include "generic_iconv/generic_iconv.h"
#include "host/fd_stream.h"

namespace icvconv {

std::unique_ptr<ToTraditional> ToTraditional::open(std::string_view forms,
                                                   std::shared_ptr<const icv::Module> module,
                                                   std::string *error) {
    std::unique_ptr<TraditionalConverter> converter = open_traditional_converter(forms, error);
    if (!converter)
        return nullptr;
    // Which characters mark Simplified text is asked of the plain conversion,
    // so that a region's own character forms (啓 -> 啟 in Taiwan) mark nothing;
    // which mark Traditional text, of the conversion the other way.
    std::unique_ptr<TraditionalConverter> signs;
    // For "plain" signs stays null and reader() uses the main converter in its place, which saves
    // opening the same one twice.
    if (forms != "plain") {
        signs = open_traditional_converter("plain", error);
        if (!signs)
            return nullptr;
    }
    std::unique_ptr<TraditionalConverter> simplified = open_simplified_converter(error);
    if (!simplified)
        return nullptr;
    // The probe drops what the target lacks, and counts it.
    icv::OpenResult probe = icv::Conversion::open(std::move(module), NON_ID_SKIP);
    if (!probe) {
        *error = "cannot open the conversion to probe the target code set";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ToTraditional>(new ToTraditional(std::move(converter), std::move(signs),
                                                            std::move(simplified),
                                                            std::move(*probe.conversion)));
}

ToTraditional::ToTraditional(std::unique_ptr<TraditionalConverter> converter,
                             std::unique_ptr<TraditionalConverter> signs,
                             std::unique_ptr<TraditionalConverter> simplified,
                             icv::Conversion probe)
    : converter_(std::move(converter)),
      signs_(std::move(signs)),
      simplified_(std::move(simplified)),
      probe_(std::move(probe)) {}

// Converts the one character through the probe and looks at the count of non-identical
// conversions. For 们, three bytes in UTF-8, the answer is true only if all three were consumed and
// the count is above 0; a failed step counts as not lacking.
bool ToTraditional::target_lacks(char32_t c) {
    if (c < 0x80)
        return false;
    const std::string utf8 = utf8_of(c);
    std::array<char, 64> out;
    const icv::Step step = probe_.convert(utf8, out);
    // Ends the conversion after each character, so that one probe does not run on into the next.
    probe_.flush(out);
    return step.ok() && step.consumed == utf8.size() && step.non_identical > 0;
}

icv::StreamReader ToTraditional::reader(int fd) {
    TraditionalConverter &signs = signs_ ? *signs_ : *converter_;
    // emplace destroys the previous reader first, which is why an earlier stream must not be used
    // after this call.
    reader_.emplace(icv::fd_reader(fd), *converter_, signs, simplified_.get(),
                    [this](char32_t c) { return target_lacks(c); });
    return as_stream_reader(*reader_);
}

const std::string &ToTraditional::error() const {
    // Before the first reader exists there is still a string to refer to, the empty no_error_.
    return reader_ ? reader_->error() : no_error_;
}

}  // namespace icvconv
