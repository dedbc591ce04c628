// Which member of the Big5 family, if any, a file is in: validity first,
// through the project's own modules, and the rarity of the characters read
// only where validity cannot decide.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icvconv {

enum class CodeSet { ascii, utf8, big5, cp950, big5hkscs, unknown };

// "ASCII", "UTF-8", "BIG5", "CP950", "BIG5-HKSCS", "not Big5 or UTF-8".
const char *code_set_label(CodeSet code_set);
// The module name to convert from; null for `unknown`.
const char *code_set_module_name(CodeSet code_set);

struct Detection {
    CodeSet code_set = CodeSet::unknown;
    std::string why;  // "HKSCS codes at bytes 120, 4410", ...
    bool binary = false;
};

// How much of a file --detect and -f auto look at, unless --detect=full.
inline constexpr std::size_t detect_head_size = 256 * 1024;

// The offset of the first byte that makes `head` look binary (a NUL byte),
// if any.
std::optional<std::size_t> binary_byte(std::string_view head);

class Detector {
  public:
    // Loads the modules that read UTF-8, BIG5, CP950 and BIG5-HKSCS from
    // `dirs`; null with `error` set when one is missing.
    static std::unique_ptr<Detector> open(const std::vector<std::string> &dirs, std::string &error);
    ~Detector();

    // `bytes` is a file's start, or all of it when `whole`; a character cut
    // at the end of a start is not held against any code set.
    Detection detect(std::string_view bytes, bool whole) const;

    struct Modules;

  private:
    explicit Detector(std::unique_ptr<Modules> modules);
    std::unique_ptr<Modules> modules_;
};

// The sum over the two-byte codes of `bytes` of how much more often each
// comes in Big5 text than in GBK text (see generated/big5_or_gbk.h).
int big5_or_gbk_score(std::string_view bytes);

// The mean cost of the non-ASCII characters of UTF-8 `text` in bits (see
// generated/char_cost.h); 0 when there are none. Exposed for tests.
double mean_char_cost(std::string_view text);

}  // namespace icvconv
