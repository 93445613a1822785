#pragma once
// Names for files the page asks the shell to create: whether a name is a plain file name, and the
// names tried beside a taken one, "base(1).ext" … "base(999).ext", then "base_<ms>.ext".
#include <cstdint>
#include <string>
#include <string_view>

namespace vyt {

// A name split at its last "." that is not its first character: "a.b.c" is "a.b" and ".c",
// ".bashrc" and "noext" are all base. The extension keeps its dot.
struct NameParts {
  std::string base;
  std::string extension;
};

NameParts split_file_name(std::string_view name);

inline constexpr int kMaxNumberedName = 999;

// "base(n).ext".
std::string numbered_name(const NameParts& parts, int n);
// "base_<ms>.ext", the last resort once every numbered name is taken.
std::string stamped_name(const NameParts& parts, std::int64_t ms_since_epoch);

// A name of one folder entry: not empty, no "/", not "." or "..".
bool is_plain_file_name(std::string_view name);

// The last segment of a path as written ("/a/b.txt" -> "b.txt", "/a/" -> "").
std::string_view last_segment(std::string_view path);

}  // namespace vyt
