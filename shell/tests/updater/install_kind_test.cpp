/*
 * Checks how the kind of installation is told from the text of a marker file, and what follows
 * from it. The kind decides the bundle type and, together with the program's path, whether there
 * is a launcher to start the program through. Both steps are tested as plain functions on strings,
 * without touching the file system.
 */
#include "updater/install_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vyt::InstallKind;

TEST(InstallKind, ComesFromTheFileBesideTheProgram) {
  // One trailing newline is accepted, but the rest must match exactly: "deb\n" is a package, while
  // "deb\n\n", " deb" and "DEB\n" fall back to Plain, as do an absent and an empty file.
  const std::vector<std::pair<std::optional<std::string>, InstallKind>> cases = {
      {"deb\n", InstallKind::Package},   {"deb", InstallKind::Package},    {"bin\n", InstallKind::PerUser},
      {std::nullopt, InstallKind::Plain}, {"", InstallKind::Plain},         {"DEB\n", InstallKind::Plain},
      {"deb\n\n", InstallKind::Plain},    {" deb", InstallKind::Plain},     {"debx", InstallKind::Plain},
      {"rpm\n", InstallKind::Plain},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(vyt::install_kind_from(text ? std::optional<std::string_view>(*text) : std::nullopt), kind)
        << (text ? *text : "(no file)");
  }
  EXPECT_EQ(vyt::bundle_type_of(InstallKind::Package), "deb");
  EXPECT_EQ(vyt::bundle_type_of(InstallKind::PerUser), "bin");
  EXPECT_EQ(vyt::bundle_type_of(InstallKind::Plain), "bin");
}

TEST(InstallKind, AnInstallIsStartedThroughItsLauncher) {
  struct Case {
    InstallKind kind;
    std::string program;
    std::optional<std::string> launcher;
  };
  // The launcher sits in the bin folder beside lib: /usr/lib/vyt-assistant/vyt-assistant gives
  // /usr/bin/vyt-assistant. Both the kind and the layout must fit, otherwise the result is empty.
  const std::vector<Case> cases = {
      {InstallKind::Package, "/usr/lib/vyt-assistant/vyt-assistant", "/usr/bin/vyt-assistant"},
      {InstallKind::PerUser, "/home/u/.local/lib/vyt-assistant/vyt-assistant", "/home/u/.local/bin/vyt-assistant"},
      // A plain build starts from its own file, wherever it is.
      {InstallKind::Plain, "/usr/lib/vyt-assistant/vyt-assistant", std::nullopt},
      {InstallKind::Plain, "/work/build/shell/vyt-assistant", std::nullopt},
      // Another layout has no launcher of ours.
      {InstallKind::Package, "/opt/vyt/vyt-assistant", std::nullopt},
      {InstallKind::Package, "/usr/lib/other/vyt-assistant", std::nullopt},
      {InstallKind::Package, "/lib/vyt-assistant/vyt-assistant", std::nullopt},
      {InstallKind::PerUser, "vyt-assistant", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vyt::launcher_path(c.kind, c.program), c.launcher) << c.program;
}

}  // namespace
