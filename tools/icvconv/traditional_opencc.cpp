// The phrase-level converter behind --to-traditional: OpenCC's library
// with the configurations that Debian's libopencc-data installs.
#include <opencc.h>

#include <cstring>

#include "tools/icvconv/traditional.h"

namespace icvconv {

namespace {

// s2tw and s2hk convert, then apply the region's character forms; s2twp
// would also replace mainland words by Taiwan's (软件 -> 軟體), which
// changes what the text says, not how it is written: left out on purpose.
const char *config_of(std::string_view variant) {
    if (variant == "tw")
        return "s2tw.json";
    if (variant == "hk")
        return "s2hk.json";
    if (variant == "plain")
        return "s2t.json";
    return nullptr;
}

std::string last_error(const char *what) {
    const char *why = opencc_error();
    return std::string(what) +
           (why != nullptr && *why != '\0' ? std::string(": ") + why : std::string());
}

class OpenccConverter final : public TraditionalConverter {
  public:
    explicit OpenccConverter(opencc_t handle) : handle_(handle) {}
    ~OpenccConverter() override { opencc_close(handle_); }
    OpenccConverter(const OpenccConverter &) = delete;
    OpenccConverter &operator=(const OpenccConverter &) = delete;

    bool convert(std::string_view piece, std::string *out, std::string *error) override {
        if (piece.empty())
            return true;
        char *converted = opencc_convert_utf8(handle_, piece.data(), piece.size());
        if (converted == nullptr) {
            *error = last_error("conversion to Traditional Chinese failed");
            return false;
        }
        out->append(converted, std::strlen(converted));
        opencc_convert_utf8_free(converted);
        return true;
    }

  private:
    opencc_t handle_;
};

}  // namespace

std::unique_ptr<TraditionalConverter> open_traditional_converter(std::string_view variant,
                                                                 std::string *error) {
    const char *config = config_of(variant);
    if (config == nullptr) {
        *error = "unknown Traditional Chinese variant '" + std::string(variant) + "'";
        return nullptr;
    }
    opencc_t handle = opencc_open(config);
    if (handle == reinterpret_cast<opencc_t>(-1)) {
        *error = last_error(
            (std::string("cannot load the Simplified-to-Traditional dictionaries (") + config + ")")
                .c_str());
        return nullptr;
    }
    return std::make_unique<OpenccConverter>(handle);
}

std::unique_ptr<TraditionalConverter> open_simplified_converter(std::string *error) {
    opencc_t handle = opencc_open("t2s.json");
    if (handle == reinterpret_cast<opencc_t>(-1)) {
        *error = last_error("cannot load the Traditional-to-Simplified dictionaries (t2s.json)");
        return nullptr;
    }
    return std::make_unique<OpenccConverter>(handle);
}

}  // namespace icvconv
