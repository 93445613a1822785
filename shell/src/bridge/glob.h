#pragma once
// Glob patterns of the permission set. Two rules on purpose: over paths "*" stays inside one
// folder and "**" crosses folders; over labels and addresses "*" matches any remainder.
#include <string_view>

namespace vyt {

// "*" any run within one path segment, "**" any run across segments, "?" one character except "/".
bool path_glob_match(std::string_view pattern, std::string_view path);

// "*" any run of characters, "?" any one character.
bool text_glob_match(std::string_view pattern, std::string_view text);

}  // namespace vyt
