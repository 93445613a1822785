/*
 * Works on names as text alone, without looking at the disk. The parts from split_file_name go
 * back together around a number: "a.b.c" with 2 becomes "a.b(2).c".
 */
#include "files/file_names.h"

namespace vyt {

NameParts split_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Base and extension joined always give the name back; "a." splits into "a" and ".".
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_name(const NameParts& parts, int n) {
  return parts.base + "(" + std::to_string(n) + ")" + parts.extension;
}

std::string stamped_name(const NameParts& parts, std::int64_t ms_since_epoch) {
  return parts.base + "_" + std::to_string(ms_since_epoch) + parts.extension;
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vyt
