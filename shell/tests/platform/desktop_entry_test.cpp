#include "platform/linux/desktop_entry.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/autostart_plugin.h"

namespace fs = std::filesystem;
using vyt::linux_platform::desktop_entry_loads;

namespace {

class LoginEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-entry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    config_.product_name = "岚序小助";
    config_.description = "岚序小助 - AI Agent Desktop Client";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program in `folder` (below the test's own) that writes the words it was started with, one a
  // line, to the test's "started" file.
  std::string program_in(const std::string& folder) const {
    const std::string dir = root_ + "/" + folder;
    fs::create_directories(dir);
    const std::string path = dir + "/vyt-assistant";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << root_ << "/started.part && mv " << root_
                        << "/started.part " << root_ << "/started\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string entry_for(const std::string& program) const {
    const std::string path = root_ + "/cn.zentravo.assistant.desktop";
    std::ofstream(path) << vyt::autostart_entry(config_, program);
    return path;
  }
  // The words the program was started with, once it wrote them (up to 10 s).
  std::vector<std::string> started_words() const {
    const std::string started = root_ + "/started";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> words;
    std::ifstream in(started);
    for (std::string line; std::getline(in, line);) words.push_back(line);
    return words;
  }

  std::string root_;
  vyt::AppConfig config_;
};

// The login entry for a program whose folder holds what desktop entries quote or escape: GLib
// loads it, starts exactly that file, and hands it exactly --autostart.
TEST_F(LoginEntryTest, GLibStartsTheExactProgramWhateverItsFolderHolds) {
  const char* folders[] = {"plain",     "My Apps",  "100%",     "a%b c%%d %u", "say \"hi\"", "it's",
                           "back`tick", "cost $HOME", "back\\slash", "all %\" `$\\ of them", "岚序 小助"};
  for (const char* folder : folders) {
    const std::string program = program_in(folder);
    const std::string entry = entry_for(program);
    EXPECT_TRUE(desktop_entry_loads(entry)) << folder;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) {
      ADD_FAILURE() << folder << ": GLib refused the entry";
      continue;
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!launched) {
      ADD_FAILURE() << folder << ": " << (error ? error->message : "not launched");
      g_clear_error(&error);
      continue;
    }
    EXPECT_EQ(started_words(), (std::vector<std::string>{program, "--autostart"})) << folder;
    fs::remove(root_ + "/started");
  }
}

TEST_F(LoginEntryTest, AnEntryGLibCannotLoadIsToldApart) {
  const std::string program = program_in("100%");
  struct Case {
    const char* name;
    std::string exec;
    bool loads;
  };
  const Case cases[] = {
      {"as written", vyt::exec_line(program, "--autostart"), true},
      // A doubled "%" in the first word names no file before GLib expands it.
      {"the path quoted with its % doubled", vyt::exec_argument(program) + " --autostart", false},
      {"a program that is not there", vyt::exec_line(root_ + "/gone/vyt-assistant", "--autostart"), false},
      {"an unclosed quote", "\"" + program, false},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "/entry.desktop";
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=x\nExec=" << c.exec << "\n";
    EXPECT_EQ(desktop_entry_loads(path), c.loads) << c.name << ": " << c.exec;
  }
  EXPECT_FALSE(desktop_entry_loads(root_ + "/missing.desktop"));
}

}  // namespace
