#include "platform/linux/opener.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using vyt::linux_platform::XdgOpener;

namespace {

// Puts a fake xdg-open first on PATH that writes each argument on a line of its own.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    record_ = dir_ + "/opened";
    const std::string script = dir_ + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_
                          << ".part'\nmv '" << record_ << ".part' '" << record_ << "'\n";
    chmod(script.c_str(), 0700);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string recorded() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::stringstream s;
    s << std::ifstream(record_).rdbuf();
    fs::remove(record_);
    return s.str();
  }

  std::string dir_, record_, old_path_;
  XdgOpener opener_;
};

TEST_F(OpenerTest, TheTargetReachesXdgOpenAsOneUntouchedArgument) {
  const char* urls[] = {
      "https://example.com/a?b=1&c=2#frag",
      "mailto:someone@example.com?subject=hello world",
      "https://example.com/$(touch pwned);`id`|cat 'x\"y'",
      "tel:+8613800000000",
  };
  for (const char* url : urls) {
    ASSERT_TRUE(opener_.open_url(url).ok()) << url;
    EXPECT_EQ(recorded(), std::string(url) + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
  ASSERT_TRUE(opener_.open_path("/home/用户/报告 final.pdf").ok());
  EXPECT_EQ(recorded(), "/home/用户/报告 final.pdf\n");
}

TEST_F(OpenerTest, WhatCannotBeOpenedIsAFailure) {
  EXPECT_FALSE(opener_.open_url("--help").ok());
  setenv("PATH", "/nonexistent", 1);
  auto missing = opener_.open_url("https://example.com");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("xdg-open"), std::string::npos);
}

}  // namespace
