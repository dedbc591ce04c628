// File names as messages show them.
#pragma once

#include <string>
#include <string_view>

namespace icvconv {

// The name as it stands when it holds no control character; otherwise in
// double quotes, with control characters, '"' and '\' escaped C-style, so
// that no name can move the cursor or change the terminal.
std::string quoted_name(std::string_view name);

// The message with any control character left in it (a module path from
// -M, a name that reached it unquoted) written as \xHH.
std::string without_controls(std::string_view message);

}  // namespace icvconv
