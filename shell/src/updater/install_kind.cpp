/*
 * Turns the text of the bundle-type file into an install kind, and derives from that kind the
 * endpoint's bundle type and the launcher's path. All of it is text work: nothing here checks that
 * a file exists.
 */
#include "updater/install_kind.h"

namespace vyt {

InstallKind install_kind_from(std::optional<std::string_view> bundle_type_file) {
  if (!bundle_type_file) return InstallKind::Plain;
  std::string_view text = *bundle_type_file;
  // One line break goes, no more: "deb\n" is a package, "deb\n\n" a plain build.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text == "deb") return InstallKind::Package;
  if (text == "bin") return InstallKind::PerUser;
  return InstallKind::Plain;
}

std::string_view bundle_type_of(InstallKind kind) { return kind == InstallKind::Package ? "deb" : "bin"; }

std::optional<std::string> launcher_path(InstallKind kind, std::string_view program_file) {
  if (kind == InstallKind::Plain) return std::nullopt;
  const auto name_at = program_file.rfind('/');
  if (name_at == std::string_view::npos || name_at == 0) return std::nullopt;
  const std::string_view name = program_file.substr(name_at + 1);
  const std::string_view folder = program_file.substr(0, name_at);  // <prefix>/lib/<name>
  const std::string expected_tail = "/lib/" + std::string(name);
  // An empty name would otherwise let "/usr/lib//" pass as a program.
  if (name.empty() || !folder.ends_with(expected_tail)) return std::nullopt;
  const std::string_view prefix = folder.substr(0, folder.size() - expected_tail.size());
  // "/usr/lib/app/app" has the prefix "/usr" and gives "/usr/bin/app"; "/lib/app/app" leaves no
  // prefix and gives nothing.
  if (prefix.empty()) return std::nullopt;
  return std::string(prefix) + "/bin/" + std::string(name);
}

}  // namespace vyt
