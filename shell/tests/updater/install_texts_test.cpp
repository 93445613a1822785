#include "updater/install_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using namespace vyt::updater;

TEST(ReadOnlyMapping, OsError30OrReadOnlyInAnyCaseBecomesTheStructuredText) {
  const std::string mapped = "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"the program's folder is read-only: /opt/app: Read-only file system (os error 30)", mapped},
      {"the program's folder is read-only: /opt/app: Permission denied (os error 13)", mapped},
      {"Read-Only file system", mapped},
      {"READ-ONLY", mapped},
      {"device fault (os error 30)", mapped},
      {"x (os error 301)", mapped},  // a substring test: "os error 301" contains it
      {"目录 READ-ONLY：无法写入", mapped},
      // Not the mapped cases: other numbers, other case of the fixed phrase, other spellings.
      {"Permission denied (os error 13)", "Permission denied (os error 13)"},
      {"OS ERROR 30", "OS ERROR 30"},
      {"os error 3", "os error 3"},
      {"read only file system", "read only file system"},
      {"readonly", "readonly"},
      {"ＲＥＡＤ-ＯＮＬＹ", "ＲＥＡＤ-ＯＮＬＹ"},  // full-width letters lower-case to full-width letters
      {"`Download request failed with status: 404 Not Found`", "`Download request failed with status: 404 Not Found`"},
      {"invalid signature", "invalid signature"},
      {"", ""},
  };
  for (const auto& [failure, rejection] : cases) EXPECT_EQ(map_install_failure(failure), rejection) << failure;
}

TEST(ProgressEvents, TagFirstAndEachChunksOwnLength) {
  EXPECT_EQ(progress_event_json(4096, 10000), R"({"event":"Progress","data":{"downloaded":4096,"total":10000}})");
  EXPECT_EQ(progress_event_json(1808, 0), R"({"event":"Progress","data":{"downloaded":1808,"total":0}})");
  EXPECT_EQ(progress_event_json(UINT64_MAX, UINT64_MAX),
            R"({"event":"Progress","data":{"downloaded":18446744073709551615,"total":18446744073709551615}})");
  EXPECT_EQ(downloaded_event_json(), R"({"event":"Downloaded"})");
  // What the page reads back: the same numbers, no `data` on Downloaded.
  const auto parsed = nlohmann::json::parse(progress_event_json(7, 9));
  EXPECT_EQ(parsed["data"]["downloaded"].get<std::uint64_t>(), 7u);
  EXPECT_FALSE(nlohmann::json::parse(downloaded_event_json()).contains("data"));
}

TEST(ProgressEvents, TotalFromContentLengthOrZero) {
  const std::vector<std::pair<std::optional<std::string>, std::uint64_t>> cases = {
      {std::nullopt, 0},
      {"10000", 10000},
      {"+10000", 10000},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},  // does not fit
      {"", 0},
      {"+", 0},
      {"++1", 0},
      {"-1", 0},
      {"-0", 0},
      {" 10", 0},
      {"10 ", 0},
      {"1e3", 0},
      {"0x10", 0},
      {"1,000", 0},
      {"١٠", 0},  // Arabic-Indic digits are not ASCII
      {std::string("1\0", 2), 0},
  };
  for (const auto& [header, total] : cases) {
    EXPECT_EQ(announced_total(header ? std::optional<std::string_view>(*header) : std::nullopt), total)
        << (header ? *header : "(absent)");
  }
}


namespace install_command_test {

// Runs `command` with sh in a folder whose sudo, su and apt are fakes on PATH: sudo runs its
// arguments, su -c hands its command to sh, apt prints each argument on a line of its own.
std::string apt_arguments(const std::string& command) {
  char folder_template[] = "/tmp/vyt-apt-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  const auto script = [&](const char* name, const char* body) {
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(body, f);
    std::fclose(f);
    chmod(path.c_str(), 0755);
  };
  script("sudo", "#!/bin/sh\nexec \"$@\"\n");
  script("su", "#!/bin/sh\n[ \"$1\" = -c ] && exec /bin/sh -c \"$2\"\n");
  script("apt", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
  // The command goes to the shell as one argument, through a file so that no quoting of ours is involved.
  const std::string command_file = folder + "/command";
  FILE* f = std::fopen(command_file.c_str(), "w");
  std::fputs(command.c_str(), f);
  std::fclose(f);
  FILE* out = popen(("cd '" + folder + "' && PATH='" + folder + "' /bin/sh ./command").c_str(), "r");
  std::string printed;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) printed += buffer;
  pclose(out);
  std::system(("rm -rf '" + folder + "'").c_str());
  return printed;
}

TEST(PackageInstallCommand, NamesSudoWhereItIsElseSuAndQuotesTheFileForTheShell) {
  EXPECT_EQ(package_install_command("vyt-assistant_1.0.1_amd64.deb", true), "sudo apt install ./vyt-assistant_1.0.1_amd64.deb");
  EXPECT_EQ(package_install_command("vyt-assistant_1.0.1_amd64.deb", false),
            "su -c 'apt install ./vyt-assistant_1.0.1_amd64.deb'");
  EXPECT_EQ(package_install_command("vyt-assistant_1.0.1_amd64(1).deb", true),
            "sudo apt install './vyt-assistant_1.0.1_amd64(1).deb'");
  // Whatever the name, apt gets exactly it, run through sudo or through su's shell.
  for (const std::string name : {"vyt-assistant_1.0.1_amd64.deb", "vyt-assistant_1.0.1_amd64(1).deb", "it's $(x) `y`.deb",
                                 "a b\\c\"d'.deb", "''.deb"}) {
    for (const bool sudo : {true, false}) {
      EXPECT_EQ(apt_arguments(package_install_command(name, sudo)), "install\n./" + name + "\n") << name << " " << sudo;
    }
  }
}

}  // namespace install_command_test
}  // namespace
