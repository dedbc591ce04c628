// The C library's iconv as a peer. It stops at every character it cannot
// map, so the caller replaces those with "?" itself, as callers of iconv(3)
// do; that restart is part of what a real user pays.
#include <iconv.h>

#include <cstdio>

#include "block_feeding.h"
#include "converter.h"

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character at s (RFC 3629 rules), or 0.
size_t well_formed_length(const unsigned char *s, size_t n) {
    const unsigned char b = s[0];
    size_t len;
    unsigned min;
    unsigned cp;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b & 0x07;
    } else
        return 0;
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if (!is_continuation(s[i]))
            return 0;
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

class libc_converter final : public converter {
  public:
    libc_converter(iconv_t cd, bool skip_illegal, size_t block)
        : cd_(cd), skip_illegal_(skip_illegal), block_(block) {}
    ~libc_converter() override { iconv_close(cd_); }
    libc_converter(const libc_converter &) = delete;
    libc_converter &operator=(const libc_converter &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        auto call = [this](char **i, size_t *il, char **o, size_t *ol) {
            return iconv(cd_, i, il, o, ol);
        };
        auto recover = [this](char **i, size_t *il, char **o, size_t *ol) {
            const size_t n = well_formed_length(reinterpret_cast<unsigned char *>(*i), *il);
            if (n > 0) {  // a character without a Big5 code
                if (*ol == 0)
                    return false;
                *(*o)++ = '?';
                --*ol;
            } else if (!skip_illegal_) {
                return false;
            }
            const size_t step = n > 0 ? n : 1;
            *i += step;
            *il -= step;
            return true;
        };
        return feed_in_blocks(in, len, out, cap, block_, call, recover);
    }

  private:
    iconv_t cd_;
    bool skip_illegal_;
    size_t block_;
};

}  // namespace

std::unique_ptr<converter> make_libc_converter(bool skip_illegal, size_t block,
                                               std::string *error) {
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *error = "iconv_open(\"BIG5\", \"UTF-8\") failed";
        return nullptr;
    }
    return std::make_unique<libc_converter>(cd, skip_illegal, block);
}
