#include "platform/linux/opener.h"

#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using vyt::Status;
using vyt::linux_platform::XdgOpener;

namespace {

// Puts a fake xdg-open first on PATH that writes each argument on a line of its own, then ends with
// the status the test gave it (or sleeps first). The desktop knows one application, for the
// schemes the tests open, and nothing of the machine's own.
class OpenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vyt-open-apps-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    apps_ = tmpl;
    fs::create_directories(apps_ + "/data/applications");
    fs::create_directories(apps_ + "/none");
    std::ofstream(apps_ + "/data/applications/vyt-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=/bin/true %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n";
    // The index GIO reads the types from, as update-desktop-database writes it.
    std::ofstream(apps_ + "/data/applications/mimeinfo.cache")
        << "[MIME Cache]\nx-scheme-handler/http=vyt-test-browser.desktop;\nx-scheme-handler/https=vyt-test-browser.desktop;\n"
        << "x-scheme-handler/mailto=vyt-test-browser.desktop;\nx-scheme-handler/tel=vyt-test-browser.desktop;\n";
    // GLib reads these once per process, before the first look-up.
    setenv("XDG_DATA_HOME", (apps_ + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (apps_ + "/none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (apps_ + "/none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (apps_ + "/none").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(apps_); }

  void SetUp() override {
    char tmpl[] = "/tmp/vyt-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    record_ = dir_ + "/opened";
    fake("exit 0");
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The fake's last line, after it has recorded its arguments.
  void fake(const std::string& ending) {
    const std::string script = dir_ + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_ << "'\n"
                          << ending << "\n";
    chmod(script.c_str(), 0700);
  }
  std::string recorded() {
    std::stringstream s;
    s << std::ifstream(record_).rdbuf();
    fs::remove(record_);
    return s.str();
  }
  // Turns the main loop until the opener answers, as the program's loop does.
  Status open(const std::string& target, bool path = false) {
    std::optional<Status> answer;
    auto done = [&answer](Status s) { answer = std::move(s); };
    if (path) opener_.open_path(target, done);
    else opener_.open_url(target, done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    if (!answer) return vyt::fail("no answer");
    return *answer;
  }

  static inline std::string apps_;
  std::string dir_, record_, old_path_;
  XdgOpener opener_{1500};
};

TEST_F(OpenerTest, TheTargetReachesXdgOpenAsOneUntouchedArgument) {
  const char* urls[] = {
      "https://example.com/a?b=1&c=2#frag",
      "mailto:someone@example.com?subject=hello world",
      "https://example.com/$(touch pwned);`id`|cat 'x\"y'",
      "tel:+8613800000000",
  };
  for (const char* url : urls) {
    ASSERT_TRUE(open(url).ok()) << url;
    EXPECT_EQ(recorded(), std::string(url) + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
  ASSERT_TRUE(open("/home/用户/报告 final.pdf", true).ok());
  EXPECT_EQ(recorded(), "/home/用户/报告 final.pdf\n");
}

// xdg-open ends non-zero when it found no way to open the target ("no method available", no
// browser, a browser that would not start): that is a failure, not an opened page.
TEST_F(OpenerTest, AnXdgOpenThatFailsIsAFailure) {
  for (const char* ending : {"exit 3", "exit 4", "kill -9 $$"}) {
    fake(ending);
    const Status opened = open("https://example.com/pay");
    ASSERT_FALSE(opened.ok()) << ending;
    EXPECT_NE(opened.error().find("xdg-open"), std::string::npos) << opened.error();
    EXPECT_EQ(recorded(), "https://example.com/pay\n");
  }
  fake("exit 3");
  EXPECT_FALSE(open("/tmp/a.docx", true).ok());
}

// One that runs the browser in the foreground has started it: it answers while the browser runs.
TEST_F(OpenerTest, AnXdgOpenStillRunningHasOpened) {
  fake("sleep 5");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(open("https://example.com").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// With no application for the scheme (no browser at all), the failure is told at once: xdg-open,
// which would try every browser it knows for tens of seconds first, is not started.
TEST_F(OpenerTest, AnAddressNoApplicationHandlesFailsWithoutXdgOpen) {
  fake("sleep 5");
  for (const char* url : {"vyt-unhandled:pay/1", "ftp://example.com/file"}) {
    const Status opened = open(url);
    ASSERT_FALSE(opened.ok()) << url;
    EXPECT_NE(opened.error().find("没有可打开此地址的应用"), std::string::npos) << opened.error();
    EXPECT_FALSE(fs::exists(record_)) << url;
  }
  // A path has no scheme: xdg-open still judges it.
  fake("exit 0");
  EXPECT_TRUE(open("/tmp/a.docx", true).ok());
  EXPECT_EQ(recorded(), "/tmp/a.docx\n");
}

TEST_F(OpenerTest, WhatCannotBeOpenedIsAFailure) {
  EXPECT_FALSE(open("--help").ok());
  setenv("PATH", "/nonexistent", 1);
  auto missing = open("https://example.com");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("xdg-open"), std::string::npos);
}

}  // namespace
