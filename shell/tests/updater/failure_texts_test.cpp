#include "updater/failure_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace vyt::updater;

// The updater's own texts, as its parts write them, and what a user reads of each.
TEST(UserFailureText, TellsTheCauseInChinese) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"the request to https://api.example/api/updates/linux/1.0.0 failed: Error resolving \u201capi.example\u201d: "
       "Name or service not known",
       kNoAnswerText},
      {"the request to http://127.0.0.1:9/api/updates/linux/1.0.0 failed: Could not connect: Connection refused",
       kNoAnswerText},
      {"the request to https://dl.example/p timed out: nothing arrived for 30 s", kNoAnswerText},
      {"Could not fetch a valid release JSON from the remote", kBadReleaseText},
      {"invalid release JSON: the answer is not JSON", kBadReleaseText},
      {"invalid version \"1.0\": expected three numbers", kBadReleaseText},
      {"invalid pub_date \"yesterday\": not RFC 3339", kBadReleaseText},
      {"the release has no download for linux-x86_64", kBadReleaseText},
      {"the download for linux-x86_64 has no `url` text", kBadReleaseText},
      {"the answer of https://api.example/u is too large for a release JSON", kBadReleaseText},
      {"`Download request failed with status: 404 Not Found`", kBadReleaseText},
      {"invalid signature", kBadPackageText},
      {"invalid signature: the trusted comment does not match", kBadPackageText},
      {"the signature was made with another key", kBadPackageText},
      {"malformed signature: not Base64", kBadPackageText},
      {"the signature's trusted comment names no version", kBadPackageText},
      {"the package is signed as version 1.0.0, not the offered 9.9.9", kBadPackageText},
      {"the package's version 1.0.1 is not newer than the running 1.0.1", kBadPackageText},
      {"invalid updater binary format", kBadPackageText},
      {"invalid updater package format: not a Debian package", kBadPackageText},
      {"the program's folder is read-only: the program belongs to the system's package manager", kPackageManagedText},
      {"could not install the update: /opt/vyt/vyt-assistant: No space left on device (os error 28)", kFileErrorText},
      {"the program's folder is read-only: /home/u/程序: Permission denied (os error 13)", kFileErrorText},
      {"could not lock the update: /run/user/1000/vyt.lock: Too many open files (os error 24)", kFileErrorText},
      {"Updater does not have any endpoints set.", kSettingsText},
      {"the updater's endpoint is not an http or https address: ftp://x", kSettingsText},
      {"malformed public key: not Base64", kSettingsText},
      {"当前已是最新版本", "当前已是最新版本"},
      {"E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）",
       "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）"},
      {"something nobody foresaw", kUnknownText},
      {"", kUnknownText},
  };
  for (const auto& [failure, shown] : cases) EXPECT_EQ(user_failure_text(failure), shown) << failure;
}

}  // namespace
