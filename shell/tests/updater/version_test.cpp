/*
 * Checks version parsing, ordering and printing, on which the updater's choice of a newer release
 * rests. Texts are parsed first and then compared or printed, so an order test also depends on the
 * parser accepting its inputs. Leading v letters are dropped, while build metadata is kept for
 * printing and ignored for order.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyt::updater::compare;
using vyt::updater::parse_version;
using vyt::updater::Version;

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. After a failed parse the default version lets the caller go on, with the failure
// already recorded.
Version v(const std::string& text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : Version{};
}

// Each entry is strictly above the one before it (semver 2.0.0 precedence, its own example chain
// included); every pair is checked both ways.
TEST(VersionOrder, AscendingChainHoldsForEveryPair) {
  // Numeric pre-release parts compare by value and rank below those with letters, so 2 is below 10
  // and both are below A. 18446744073709551616 is one more than 64 bits hold: it must still work
  // as a pre-release part, while the main numbers end at 18446744073709551615.
  const std::vector<std::string> chain = {
      "0.0.0",          "0.0.1",         "0.1.0",          "0.9.0",          "0.10.0",
      "1.0.0-0",        "1.0.0-1",       "1.0.0-2",        "1.0.0-10",       "1.0.0-18446744073709551616",
      "1.0.0-A",        "1.0.0-alpha",   "1.0.0-alpha.1",  "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",   "1.0.0-beta.11", "1.0.0-rc.1",     "1.0.0",          "1.0.1",
      "1.0.9",          "1.0.10",        "1.1.0",          "2.0.0",          "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      const auto got = compare(v(chain[i]), v(chain[j]));
      // Positions stand for the expected order, so i equal to j also checks that a version equals
      // itself.
      const auto want = i <=> j;
      EXPECT_TRUE(got == want) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(VersionOrder, EqualDespiteSpellingOrBuildMetadata) {
  const std::vector<std::pair<std::string, std::string>> same = {
      {"v1.0.1", "1.0.1"},
      {"vvv1.0.1", "1.0.1"},
      {"1.0.1+build.5", "1.0.1"},
      {"1.0.1+a", "1.0.1+b"},
      {"1.0.1-rc.1+x", "1.0.1-rc.1"},
  };
  for (const auto& [a, b] : same) EXPECT_TRUE(compare(v(a), v(b)) == 0) << a << " vs " << b;
}

TEST(VersionText, NormalisedWithoutLeadingV) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v1.0.1", "1.0.1"},
      {"1.2.3-rc.1", "1.2.3-rc.1"},
      {"v10.20.30-alpha.0.x+build.7-z", "10.20.30-alpha.0.x+build.7-z"},
      {"1.0.0+0017", "1.0.0+0017"},  // build metadata may have leading zeros
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(v(in).to_string(), out) << in;
}

TEST(VersionText, UnparsableVersionsFailNamingTheText) {
  // Nothing is trimmed or repaired: blanks, a capital V, missing or extra numbers and leading
  // zeros all fail. The main number that is one too large must fail too, and not wrap round to 0.
  for (const std::string bad : {"", "v", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.-1", "1.0.x",
                                "1.0.0-", "1.0.0-rc..1", "1.0.0-01", "1.0.0-rc_1", "1.0.0+", "1.0.0+a..b",
                                " 1.0.0", "1.0.0 ", "V1.0.0", "18446744073709551616.0.0", "1.0.0-é"}) {
    const auto parsed = parse_version(bad);
    ASSERT_FALSE(parsed.ok()) << "accepted \"" << bad << "\"";
    // Only the start is compared; the reason after the colon is free to change.
    EXPECT_EQ(parsed.error().rfind("invalid version \"" + bad + "\": ", 0), 0u) << parsed.error();
  }
}

}  // namespace
