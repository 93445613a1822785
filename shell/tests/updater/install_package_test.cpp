/*
 * Checks that install_package hands a package to the installer only after its signature, its
 * signed version and its format have been accepted. Each row gives a package, a signature and an
 * offered version, and runs against a recording installer that stands in for the real one. The
 * test looks at both the returned error and what reached the installer, since a refusal that came
 * after the installation would be too late.
 */
#include "updater/install_package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "signing.h"
#include "updater/fake_release_http.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vyt::test::base64;
using vyt::test::RecordingInstaller;
using vyt::test::Signer;
using vyt::updater::install_package;

// The test program's first pages: the header is what is checked, and only what is kept is read
// (the whole file is tens of megabytes under the sanitizers).
Bytes elf_package() {
  // Keeps its fixed size even if fewer bytes are read, so the tampering below always has a last
  // byte to change.
  Bytes b(8192, 0);
  std::ifstream in("/proc/self/exe", std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

TEST(InstallPackage, OnlyAVerifiedExecutableReachesTheInstaller) {
  const Signer signer, other;
  const Bytes elf = elf_package();
  const Bytes script = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'r', 'm', '\n'};
  Bytes tampered = elf;
  // Changes only the last byte and leaves the header alone, so the format check would still accept
  // the package and the refusal must come from the signature.
  tampered.back() ^= 1;
  const auto running = vyt::updater::parse_version("1.0.0").value();

  struct Case {
    const char* name;
    // A reference to one of the byte vectors above, which therefore have to outlive the table.
    const Bytes& package;
    std::string signature;
    std::string installer_failure;
    std::string expected;  // empty: installed
    bool reaches_installer;
    const char* offered = "1.0.1";  // the signer signs as 1.0.1
  };
  // Rows pass the earlier conditions in order to reach the one they test. The script is signed
  // correctly, so only its format is wrong. The older build is signed as 1.0.0 and offered as
  // 9.9.9, so the versions disagree; offered as 1.0.0 they agree, and it fails for not being newer
  // than the running 1.0.0.
  const std::vector<Case> cases = {
      {"verified executable", elf, signer.signature(elf), "", "", true},
      {"verified executable, legacy signature", elf, signer.signature(elf, true), "", "", true},
      {"tampered", tampered, signer.signature(elf), "", "invalid signature", false},
      {"signed by another key", elf, other.signature(elf), "", "the signature was made with another key", false},
      {"no signature", elf, "", "", "malformed signature: expected four lines", false},
      {"verified script", script, signer.signature(script), "", "invalid updater binary format", false},
      {"no signed version", elf, signer.signature(elf, false, "test release"), "",
       "the signature's trusted comment names no version", false},
      {"an older build offered as 9.9.9", elf, signer.signature(elf, false, "version:1.0.0"), "",
       "the package is signed as version 1.0.0, not the offered 9.9.9", false, "9.9.9"},
      {"signed as the offered 1.0.0, the running version", elf, signer.signature(elf, false, "version:1.0.0"), "",
       "the package's version 1.0.0 is not newer than the running 1.0.0", false, "1.0.0"},
      {"installer fails", elf, signer.signature(elf), "the program's folder is read-only: /opt: Permission denied (os error 13)",
       "the program's folder is read-only: /opt: Permission denied (os error 13)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new installer for each row, so the count below covers this row's package alone.
    RecordingInstaller installer;
    installer.failure = c.installer_failure;
    const auto result = install_package(c.package, c.signature, signer.public_key(),
                                        vyt::updater::parse_version(c.offered).value(), running, installer);
    if (c.expected.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expected);
    }
    // Kept apart from the expected error because the two differ in the last row: the installer
    // records the package first and then fails, so the package arrives although the result is an
    // error.
    if (c.reaches_installer) {
      ASSERT_EQ(installer.installed.size(), 1u);
      EXPECT_EQ(installer.installed[0], c.package);
    } else {
      EXPECT_TRUE(installer.installed.empty());
    }
  }
}

}  // namespace
