// Code-set names as users write them, and the canonical names that module
// files carry on disk ("UTF-8%BIG5.so").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace icv {

struct CodeSetAliases {
    std::string_view canonical;
    std::span<const std::string_view> aliases;
};

// Every code set that has aliases, with them.
std::span<const CodeSetAliases> code_set_alias_table();

// The canonical name of `name`, matched without regard to case against the
// canonical names and their aliases. A name the table does not know comes
// back as it was given.
std::string canonical_code_set_name(std::string_view name);

// The aliases of a canonical name (empty when it has none).
std::span<const std::string_view> code_set_aliases(std::string_view canonical);

// Whether two names are equal without regard to ASCII case.
bool same_code_set_name(std::string_view a, std::string_view b);

}  // namespace icv
