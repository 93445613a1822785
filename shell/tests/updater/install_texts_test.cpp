#include "updater/install_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
