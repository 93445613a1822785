#pragma once
// How the running program was installed, read from the `bundle-type` file an install puts beside
// it: a Debian package ("deb"), the per-user tarball ("bin"), or neither (a plain build).
#include <optional>
#include <string>
#include <string_view>

namespace vyt {

enum class InstallKind { Package, PerUser, Plain };

inline constexpr std::string_view kBundleTypeFileName = "bundle-type";

// The file's text ("deb" or "bin", one line break allowed after it); anything else, or no file,
// is a plain build.
InstallKind install_kind_from(std::optional<std::string_view> bundle_type_file);

// What the release endpoint's {{bundle_type}} says: "deb" for a package, "bin" (the executable
// itself) otherwise.
std::string_view bundle_type_of(InstallKind kind);

// The launcher on PATH of an installed program: "<prefix>/bin/<name>" for a program at
// "<prefix>/lib/<name>/<name>", as the package and the per-user install lay it out; nothing for
// any other path or a plain build, whose own file is then what starts it.
std::optional<std::string> launcher_path(InstallKind kind, std::string_view program_file);

}  // namespace vyt
