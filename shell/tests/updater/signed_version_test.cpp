/*
 * Tests how the version inside a signature's trusted comment is read, and how it decides whether
 * an offered package may be installed. The first test covers the reading alone, with
 * signed_version. The second passes a comment, the offered version and the running version to
 * check_signed_version, which accepts only a signed version that equals the offer and is newer
 * than the running one.
 */
#include "updater/signed_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyt::updater::check_signed_version;
using vyt::updater::parse_version;
using vyt::updater::signed_version;

TEST(SignedVersion, ReadFromTheStartOfTheTrustedComment) {
  struct Case {
    std::string comment;
    std::string expected;  // the version, or the start of the failure text
  };
  const std::string none = "the signature's trusted comment names no version";
  const std::string invalid = "the signature's trusted comment names an invalid version: ";
  // The comment must begin with "version:" in exactly this case, and the version runs up to a
  // space or tab. A comma does not end it, so "1.0.2,file:x" is taken whole and found invalid.
  // With nothing between the colon and the first space, the comment counts as naming no version.
  const std::vector<Case> cases = {
      {"version:1.0.2", "1.0.2"},
      {"version:1.0.2 file:vyt-assistant", "1.0.2"},
      {"version:1.0.2\tfile:vyt-assistant\thashed", "1.0.2"},
      {"version:2.0.0-rc.1+build.7 released 2025-06-01", "2.0.0-rc.1+build.7"},
      // The tool's own default comment, and comments that merely mention a version.
      {"timestamp:1717230600\tfile:vyt-assistant\thashed", none},
      {"release 1.0.2", none},
      {"file:vyt-assistant version:1.0.2", none},
      {" version:1.0.2", none},
      {"Version:1.0.2", none},
      {"version:", none},
      {"version: 1.0.2", none},
      {"", none},
      {"version:1.0", invalid + "invalid version \"1.0\""},
      {"version:01.0.2", invalid + "invalid version \"01.0.2\""},
      {"version:v1.0.2", invalid + "\"v1.0.2\""},
      {"version:1.0.2,file:x", invalid + "invalid version \"1.0.2,file:x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto v = signed_version(c.comment);
    if (v.ok()) {
      EXPECT_EQ(v.value().to_string(), c.expected);
    } else {
      // The table gives only the start of the longer failure texts, so the prefix is compared.
      EXPECT_EQ(v.error().rfind(c.expected, 0), 0u) << v.error();
      // Failure texts contain spaces and versions do not. An expected text without a space thus
      // means that a version should have been read, and this reports that plainly.
      EXPECT_NE(c.expected.find(' '), std::string::npos) << "expected a version, got: " << v.error();
    }
  }
}

TEST(SignedVersion, OnlyTheOfferedVersionAboveTheRunningOneIsAccepted) {
  struct Case {
    const char* name;
    std::string comment;
    const char* offered;
    const char* running;
    std::string expected;  // empty: accepted
  };
  // The match with the offer is checked before the comparison with the running version: 1.0.0
  // offered as 9.9.9 over 1.0.1 fails both, and the mismatch is what gets reported. Build metadata
  // counts for the match but not for being newer, so 1.0.1+b9 does not replace 1.0.1+b1.
  const std::vector<Case> cases = {
      {"the offered newer version", "version:1.0.1", "1.0.1", "1.0.0", ""},
      {"the manifest's v is skipped", "version:1.0.1", "v1.0.1", "1.0.0", ""},
      {"a pre-release above the running one", "version:1.1.0-rc.1", "1.1.0-rc.1", "1.0.9", ""},
      // An old signed build offered under a newer number: a rollback.
      {"older build offered as 9.9.9", "version:1.0.0", "9.9.9", "1.0.1",
       "the package is signed as version 1.0.0, not the offered 9.9.9"},
      {"newer build offered under another number", "version:1.0.3", "1.0.2", "1.0.1",
       "the package is signed as version 1.0.3, not the offered 1.0.2"},
      {"build metadata counts for the match", "version:1.0.2+b1", "1.0.2+b2", "1.0.1",
       "the package is signed as version 1.0.2+b1, not the offered 1.0.2+b2"},
      {"the running version itself", "version:1.0.1", "1.0.1", "1.0.1",
       "the package's version 1.0.1 is not newer than the running 1.0.1"},
      {"an older version", "version:1.0.0", "1.0.0", "1.0.1",
       "the package's version 1.0.0 is not newer than the running 1.0.1"},
      {"the release's pre-release", "version:1.0.1-rc.1", "1.0.1-rc.1", "1.0.1",
       "the package's version 1.0.1-rc.1 is not newer than the running 1.0.1"},
      {"only build metadata newer", "version:1.0.1+b9", "1.0.1+b9", "1.0.1+b1",
       "the package's version 1.0.1+b9 is not newer than the running 1.0.1+b1"},
      {"no version signed", "test release", "1.0.1", "1.0.0", "the signature's trusted comment names no version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // parse_version accepts the leading v of an offered "v1.0.1", whereas the same v in a trusted
    // comment is refused in the test above.
    const auto status =
        check_signed_version(c.comment, parse_version(c.offered).value(), parse_version(c.running).value());
    if (c.expected.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.expected);
    }
  }
}

}  // namespace
