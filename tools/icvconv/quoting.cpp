/*
 * Makes names and messages printable by spelling out the bytes below 0x20 and 0x7F. One function
 * also wraps a name that needs it in quotes; the other works on a whole message and adds none.
 */
#include "tools/icvconv/quoting.h"

#include <algorithm>

namespace icvconv {

namespace {

// Takes unsigned char because plain char may be signed: a UTF-8 byte such as 0xE4 would then be
// negative and count as below 0x20.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string quoted_name(std::string_view name) {
    if (std::none_of(name.begin(), name.end(),
                     [](char c) { return is_control(static_cast<unsigned char>(c)); }))
        return std::string(name);
    static const char digits[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                if (is_control(c)) {
                    quoted += "\\x";
                    // High nibble first: ESC, 0x1B, gives \x1b.
                    quoted += digits[c >> 4];
                    quoted += digits[c & 0xF];
                } else {
                    quoted += ch;
                }
        }
    }
    return quoted + "\"";
}

// Leaves quotes and backslashes alone, so a name already escaped by quoted_name is not escaped
// twice.
std::string without_controls(std::string_view message) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(message.size());
    for (char ch : message) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (is_control(c)) {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 0xF];
        } else {
            text += ch;
        }
    }
    return text;
}

}  // namespace icvconv
