#include "files/downloads.h"

#include <gtest/gtest.h>

namespace {

// The save dialog offers a download under a name that is one plain entry of a folder, shown as it
// reads.
TEST(Downloads, TheOfferedNameIsOnePlainReadableEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"进度表.csv", "进度表.csv"},
      {"total.ts", "total.ts"},
      {"../../.bashrc", ".bashrc"},
      {"a/b/报告.pdf", "报告.pdf"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"invoice\u202Egpj.exe", "invoicegpj.exe"},
      {"", "未命名文件"},
      {"..", "未命名文件"},
      {"dir/", "未命名文件"},
      {"\x01\x02", "未命名文件"},
  };
  for (const auto& [suggested, offered] : cases) EXPECT_EQ(vyt::download_file_name(suggested), offered) << suggested;
}

TEST(Downloads, WhatThePageHears) {
  EXPECT_EQ(vyt::download_saved("/home/u/下载/a.csv").dump(), R"({"path":"/home/u/下载/a.csv","state":"saved"})");
  EXPECT_EQ(vyt::download_failed("无法写入所选位置"), (nlohmann::json{{"state", "failed"}, {"error", "无法写入所选位置"}}));
}

}  // namespace
