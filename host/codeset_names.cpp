#include "host/codeset_names.h"

#include <array>

namespace icv {

namespace {

// The names that other converters and the browsers' Encoding Standard
// accept for the same code sets.
constexpr std::array<std::string_view, 6> utf8_aliases{
    "UTF8", "UNICODE-1-1-UTF-8", "UNICODE11UTF8", "UNICODE20UTF8", "X-UNICODE20UTF8", "CSUTF8"};
constexpr std::array<std::string_view, 7> big5_aliases{"BIG-5",  "BIG-FIVE", "BIGFIVE",  "CN-BIG5",
                                                       "CSBIG5", "X-BIG5",   "X-X-BIG5"};
constexpr std::array<std::string_view, 3> cp950_aliases{"WINDOWS-950", "MS950", "X-WINDOWS-950"};
constexpr std::array<std::string_view, 4> hkscs_aliases{"BIG5HKSCS", "BIG5-HKSCS:2008", "BIG5HK",
                                                        "CSBIG5HKSCS"};

// Matching ignores case, so "utf-8" needs no entry of its own.
constexpr std::array<CodeSetAliases, 4> alias_table{{
    {"UTF-8", utf8_aliases},
    {"BIG5", big5_aliases},
    {"CP950", cp950_aliases},
    {"BIG5-HKSCS", hkscs_aliases},
}};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<const CodeSetAliases> code_set_alias_table() { return alias_table; }

bool same_code_set_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    }
    return true;
}

std::string canonical_code_set_name(std::string_view name)
{
    for (const CodeSetAliases &entry : alias_table) {
        if (same_code_set_name(name, entry.canonical))
            return std::string(entry.canonical);
        for (std::string_view alias : entry.aliases) {
            if (same_code_set_name(name, alias))
                return std::string(entry.canonical);
        }
    }
    return std::string(name);
}

std::span<const std::string_view> code_set_aliases(std::string_view canonical)
{
    for (const CodeSetAliases &entry : alias_table) {
        if (entry.canonical == canonical)
            return entry.aliases;
    }
    return {};
}

}  // namespace icv
