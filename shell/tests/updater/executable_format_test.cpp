/*
 * Checks the two format tests a downloaded file can be put through: one for an executable of this
 * machine, one for a Debian package. The executable cases start from the running test program's
 * own bytes, which are known to be right, and each row changes a copy before it is checked. The
 * package cases build small archives from text. A refusal must also carry its exact error text.
 */
#include "updater/executable_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vyt::updater::check_executable_format;
using vyt::updater::kThisElfMachine;

// The test program's first pages: the check reads the header, and the whole file (tens of
// megabytes under the sanitizers) took half a minute to read and copy there.
Bytes this_program() {
  Bytes b(8192, 0);
  std::ifstream in("/proc/self/exe", std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // Cuts the buffer to what was really read, so a short or failed read shows up in the size check
  // of the test instead of passing as zero bytes.
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
}

// Writes the low byte first, the order of a little-endian ELF header: 183 becomes b7 00. The
// caller must make sure that at + 1 lies inside the buffer.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xff);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(ExecutableFormat, OnlyAnExecutableForThisMachinePasses) {
  const Bytes self = this_program();
  ASSERT_GT(self.size(), 64u);
  // Takes whichever of the two numbers this build does not use, so the row stays a wrong machine
  // on either: a build with 62 tests 183, and a build with another number tests 62.
  const std::uint16_t other_machine = kThisElfMachine == 62 ? 183 : 62;
  const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> passing = {
      {"this test program's first pages", [](Bytes&) {}},
      {"its header alone", [](Bytes& b) { b.resize(64); }},
      {"type EXEC", [](Bytes& b) { put16(b, 16, 2); }},
      {"type DYN", [](Bytes& b) { put16(b, 16, 3); }},
  };
  // Rows change as little as they can, so a refusal points at one property. The cut to 63 bytes is
  // one short of the 64 that pass above as a header alone.
  const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> failing = {
      {"shell script", [](Bytes& b) { b.assign({'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}); b.resize(200, ' '); }},
      {"empty", [](Bytes& b) { b.clear(); }},
      {"header cut", [](Bytes& b) { b.resize(63); }},
      {"magic only", [](Bytes& b) { b.resize(4); }},
      {"broken magic", [](Bytes& b) { b[1] = 'e'; }},
      {"32-bit class", [](Bytes& b) { b[4] = 1; }},
      {"unknown class", [](Bytes& b) { b[4] = 0; }},
      {"big-endian", [](Bytes& b) { b[5] = 2; }},
      {"other machine", [&](Bytes& b) { put16(b, 18, other_machine); }},
      {"i386 machine", [](Bytes& b) { put16(b, 18, 3); }},
      {"relocatable object", [](Bytes& b) { put16(b, 16, 1); }},
      {"core dump", [](Bytes& b) { put16(b, 16, 4); }},
      {"Windows program", [](Bytes& b) { b[0] = 'M'; b[1] = 'Z'; }},
  };
  for (const auto& [name, change] : passing) {
    Bytes b = self;
    change(b);
    const auto result = check_executable_format(b);
    EXPECT_TRUE(result.ok()) << name << ": " << result.error();
  }
  for (const auto& [name, change] : failing) {
    Bytes b = self;
    change(b);
    const auto result = check_executable_format(b);
    // Stops here on an unexpected pass, because the next line reads an error that a passing result
    // does not have.
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "invalid updater binary format") << name;
  }
}

TEST(ExecutableFormat, OnlyADebianPackagePassesAsOne) {
  // The name field of an ar member header is 16 bytes wide, padded with spaces. Rows that call
  // substr(16) drop this name and put another 16-byte one in front, which leaves the remaining
  // fields in place.
  const std::string member = "debian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  struct Case {
    const char* name;
    std::string data;
    bool passes;
  };
  // The magic row lacks only the newline after the arch mark. In the last row the string is split
  // after \x7f because the E that follows would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"dpkg-deb's archive", "!<arch>\n" + member, true},
      {"a GNU ar name", "!<arch>\n" + std::string("debian-binary/  ") + member.substr(16), true},
      {"another first member", "!<arch>\ncontrol.tar.xz  " + member.substr(16), false},
      {"a longer name", "!<arch>\ndebian-binaryx  " + member.substr(16), false},
      {"no ar magic", "!<arch>" + member, false},
      {"cut short", "!<arch>\ndebian-binary", false},
      {"an executable", "\x7f" "ELF" + member, false},
  };
  for (const Case& c : cases) {
    const auto status = vyt::updater::check_debian_package_format(bytes(c.data));
    EXPECT_EQ(status.ok(), c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(status.error(), vyt::updater::kNotDebianPackageText) << c.name;
    }
  }
}

}  // namespace
