/*
 * Checks the path of a release record from JSON text to what the page is told. parse_manifest
 * picks the download for one platform key and validates the fields, update_info_from turns the
 * result into the shown version, notes and date, and to_json writes that out. offers_update then
 * decides whether the version is worth offering. Refused records are compared by their full error
 * text, and the rule for download addresses is also tested on its own.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "updater/release_target.h"
#include "updater/update_info.h"

namespace {

using vyt::updater::is_download_url;
using vyt::updater::parse_manifest;
using vyt::updater::parse_version;
using vyt::updater::to_json;
using vyt::updater::update_info_from;

// Passed to the parser explicitly, so these cases depend on the key in their JSON; a later test
// checks that the build's own key is the same.
constexpr const char* kKey = "linux-x86_64";

// An accepted record and what must be read from it. The version is expected in its normal form,
// without a leading v, and an optional field that is absent or null in the JSON is expected as
// nullopt.
struct Accepted {
  const char* name;
  std::string body;
  std::string version;
  std::string url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

TEST(Manifest, ReadsBothDownloadFormsAndTheOptionalFields) {
  // An entry for the platform takes precedence over url and signature at the top level, which
  // serve as the download when there is no platforms object. The url is kept as written, even with
  // an upper-case scheme. The shown date has no leading zero on the hour, at least one fraction
  // digit and seconds in the offset: 08:30:00Z becomes 8:30:00.0 +00:00:00.
  const std::vector<Accepted> cases = {
      {"per platform",
       R"({"version":"1.0.1","notes":"修复","pub_date":"2025-06-01T08:30:00Z",
           "platforms":{"windows-x86_64":{"url":"https://a.example/w.exe","signature":"W"},
                        "linux-x86_64":{"url":"https://a.example/l","signature":"L"}}})",
       "1.0.1", "https://a.example/l", "L", "修复", "2025-06-01 8:30:00.0 +00:00:00"},
      {"top level", R"({"version":"2.0.0-rc.1","url":"http://127.0.0.1:8787/pkg","signature":"S"})", "2.0.0-rc.1",
       "http://127.0.0.1:8787/pkg", "S", std::nullopt, std::nullopt},
      {"leading v, null optionals",
       R"({"version":"v1.0.1","notes":null,"pub_date":null,"url":"HTTPS://x.example/p","signature":"S"})", "1.0.1",
       "HTTPS://x.example/p", "S", std::nullopt, std::nullopt},
      {"platforms win over top level",
       R"({"version":"1.0.1","url":"https://top.example/","signature":"T",
           "platforms":{"linux-x86_64":{"url":"https://plat.example/","signature":"P"}}})",
       "1.0.1", "https://plat.example/", "P", std::nullopt, std::nullopt},
      {"unknown fields ignored", R"({"version":"1.0.1","url":"https://x.example/","signature":"S","extra":[1]})",
       "1.0.1", "https://x.example/", "S", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = parse_manifest(c.body, kKey);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m.value().version.to_string(), c.version);
    EXPECT_EQ(m.value().url, c.url);
    EXPECT_EQ(m.value().signature, c.signature);
    EXPECT_EQ(m.value().notes, c.notes);
    // The date is compared after conversion, because its displayed form is only available from the
    // update info.
    EXPECT_EQ(update_info_from(m.value()).date, c.date);
  }
}

TEST(Manifest, RefusesWhatCannotBeUsedWithAClearText) {
  // The wording tells where the fault lies: "the release" stands for fields at the top level, "the
  // download for linux-x86_64" for those of the platform entry. A record that lists only other
  // platforms gets the same text as one with no download at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"version":"1.0.1",)", "invalid release JSON: the answer is not JSON"},
      {"", "invalid release JSON: the answer is not JSON"},
      {R"(["1.0.1"])", "invalid release JSON: expected an object"},
      {R"({"url":"https://x.example/","signature":"S"})", "invalid release JSON: missing field `version`"},
      {R"({"version":101,"url":"https://x.example/","signature":"S"})", "invalid release JSON: `version` must be text"},
      {R"({"version":"1.0","url":"https://x.example/","signature":"S"})",
       "invalid version \"1.0\": expected major.minor.patch"},
      {R"({"version":"1.0.1","notes":5,"url":"https://x.example/","signature":"S"})",
       "invalid release JSON: `notes` must be text"},
      {R"({"version":"1.0.1","pub_date":"yesterday","url":"https://x.example/","signature":"S"})",
       "invalid pub_date \"yesterday\": expected a date YYYY-MM-DD"},
      {R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://x.example/","signature":"S"}}})",
       "the release has no download for linux-x86_64"},
      {R"({"version":"1.0.1"})", "the release has no download for linux-x86_64"},
      {R"({"version":"1.0.1","platforms":[]})", "invalid release JSON: `platforms` must be an object"},
      {R"({"version":"1.0.1","platforms":{"linux-x86_64":"https://x.example/"}})",
       "invalid release JSON: `platforms.linux-x86_64` must be an object"},
      {R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://x.example/"}}})",
       "the download for linux-x86_64 has no `signature` text"},
      {R"({"version":"1.0.1","signature":"S"})", "the release has no `url` text"},
      {R"({"version":"1.0.1","url":7,"signature":"S"})", "the release has no `url` text"},
      {R"({"version":"1.0.1","url":"ftp://x.example/p","signature":"S"})",
       "the release has an unusable `url` (only http and https are accepted): ftp://x.example/p"},
      {R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"file:///tmp/p","signature":"S"}}})",
       "the download for linux-x86_64 has an unusable `url` (only http and https are accepted): file:///tmp/p"},
  };
  for (const auto& [body, text] : cases) {
    const auto m = parse_manifest(body, kKey);
    // Ends the test on a record that was accepted by mistake, as there would be no error to
    // compare.
    ASSERT_FALSE(m.ok()) << body;
    EXPECT_EQ(m.error(), text) << body;
  }
}

TEST(Manifest, LooksUpTheGivenPlatformKey) {
  // Offers a download for one platform only, so the same body must succeed with that key and fail
  // with the other. This shows that the parser uses the key it is given and not a built-in one.
  const std::string body = R"({"version":"1.0.1","platforms":{"linux-aarch64":{"url":"https://x.example/a","signature":"A"}}})";
  EXPECT_TRUE(parse_manifest(body, "linux-aarch64").ok());
  EXPECT_EQ(parse_manifest(body, kKey).error(), "the release has no download for linux-x86_64");
  // This build's key is the x86-64 one it ships as.
  EXPECT_EQ(vyt::updater::kPlatformKey, "linux-x86_64");
}

TEST(DownloadUrl, OnlyAbsoluteHttpOrHttpsWithAHost) {
  for (const char* good : {"https://x.example/p", "http://127.0.0.1:8787/p", "https://[::1]:8443/p",
                           "HTTPS://X.EXAMPLE", "https://user@x.example/p?q=1#f"}) {
    EXPECT_TRUE(is_download_url(good)) << good;
  }
  // Several of these have an http scheme but no host: nothing after the slashes, only a port, or
  // only a user name. Others leave the IPv6 bracket open or contain a space or a line break.
  for (const char* bad : {"", "x.example/p", "//x.example/p", "https:/x.example/p", "https://", "https:///p",
                          "https://:443/p", "https://user@/p", "https://[::1/p", "javascript:alert(1)",
                          "https://x.example/a b", "https://x.example/\n", "ftp://x.example/"}) {
    EXPECT_FALSE(is_download_url(bad)) << bad;
  }
}

TEST(UpdateInfoJson, KeysInOrderAndAbsentValuesNull) {
  // The record's notes come out as body. Empty notes stay an empty string, while absent ones
  // become null, so the page can tell them apart. The date keeps its own offset instead of being
  // converted to UTC: 23:05:09.25+08:00 is still shown as 23:05:09.25.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"version":"1.0.1","url":"https://x.example/","signature":"S"})",
       R"({"body":null,"date":null,"version":"1.0.1"})"},
      {R"({"version":"v1.0.1","notes":"","pub_date":"2024-12-31T23:05:09.25+08:00","url":"https://x.example/","signature":"S"})",
       R"({"body":"","date":"2024-12-31 23:05:09.25 +08:00:00","version":"1.0.1"})"},
      {R"({"version":"1.0.1","notes":"第一行\n第二行","url":"https://x.example/","signature":"S"})",
       R"({"body":"第一行\n第二行","date":null,"version":"1.0.1"})"},
  };
  for (const auto& [body, json] : cases) {
    const auto m = parse_manifest(body, kKey);
    ASSERT_TRUE(m.ok()) << m.error();
    // Compares the written text rather than parsed JSON, which also fixes the order of the keys.
    EXPECT_EQ(to_json(update_info_from(m.value())).dump(), json);
  }
}

TEST(UpdateInfoJson, OfferedOnlyWhenNewerThanTheRunningVersion) {
  const auto running = parse_version("1.0.0").value();
  // Follows the precedence of semantic versions. Build metadata does not count, so 1.0.0+rebuild
  // equals the running 1.0.0. A pre-release comes before its own release, so 1.0.0-rc.1 is older,
  // but 1.0.1-rc.1 is still newer than 1.0.0 and is offered.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1.0.0", false}, {"v1.0.0", false}, {"1.0.0+rebuild", false}, {"0.9.9", false},
      {"1.0.0-rc.1", false}, {"1.0.1", true}, {"1.0.1-rc.1", true}, {"1.1.0", true},
  };
  for (const auto& [offered, newer] : cases) {
    const auto m =
        parse_manifest(R"({"version":")" + offered + R"(","url":"https://x.example/","signature":"S"})", kKey);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(vyt::updater::offers_update(m.value(), running), newer) << offered;
  }
}

}  // namespace
