#include "host/codeset_names.h"

#include <array>

namespace icv {

namespace {

// The names that other converters and the browsers' Encoding Standard
// accept for the same code sets, from the registry (cmake/code_sets.cmake),
// written at configure time: an array of aliases per code set, then
// alias_table. Matching ignores case, so "utf-8" needs no entry of its own.
#include "host/code_set_aliases.inc"

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::span<const CodeSetAliases> code_set_alias_table() {
    return alias_table;
}

bool same_code_set_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    }
    return true;
}

std::string canonical_code_set_name(std::string_view name) {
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

std::span<const std::string_view> code_set_aliases(std::string_view canonical) {
    for (const CodeSetAliases &entry : alias_table) {
        if (entry.canonical == canonical)
            return entry.aliases;
    }
    return {};
}

}  // namespace icv
