/*
 * Checks that user_failure_text picks the text a user sees from the cause of an internal failure.
 * The first test feeds it literal failure texts. The second provokes failures in the manifest
 * parser, the update check, the updater's settings and the package installation, collects the
 * texts they really return in one list, and maps them all at the end. A reworded failure in one of
 * those parts therefore shows up here if it no longer maps to the right cause. Requests and
 * installs go to in-memory fakes.
 */
#include "updater/failure_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing.h"
#include "updater/fake_release_http.h"
#include "updater/install_package.h"
#include "updater/manifest.h"
#include "updater/update_flows.h"
#include "updater/updater.h"

namespace {

using namespace vyt::updater;

// The texts the platform layer writes (requests, installing), as it writes them, and what a user
// reads of each; the update core's own texts are made by its parts below.
TEST(UserFailureText, TellsTheCauseInChinese) {
  // Rows that begin alike can have different causes. "the program's folder is read-only" leads to
  // the package manager text when the package manager is named after it, but to the file error
  // text when a system error such as "(os error 13)" follows. Texts already meant for the user,
  // such as the E_READONLY_INSTALL one, pass through unchanged, while an unknown or empty failure
  // gets kUnknownText.
  const std::pair<const char*, std::string_view> cases[] = {
      {"the request to https://api.example/api/updates/linux/1.0.0 failed: Error resolving \u201capi.example\u201d: "
       "Name or service not known",
       kNoAnswerText},
      {"the request to http://127.0.0.1:9/api/updates/linux/1.0.0 failed: Could not connect: Connection refused",
       kNoAnswerText},
      {"the request to https://dl.example/p timed out: nothing arrived for 30 s", kNoAnswerText},
      {"the answer of https://api.example/u is too large for a release JSON", kBadReleaseText},
      {"not a usable address: https://[dl.example/p", kBadReleaseText},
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
      {"/proc/self/exe: No such file or directory (os error 2)", kFileErrorText},
      {"当前已是最新版本", "当前已是最新版本"},
      {"E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）",
       "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）"},
      {"something nobody foresaw", kUnknownText},
      {"", kUnknownText},
  };
  for (const auto& [failure, shown] : cases) EXPECT_EQ(user_failure_text(failure), shown) << failure;
}

const vyt::test::Signer& texts_signer() {
  // One signer is made on first use and then shared, so the public key given to the updater and
  // the signatures made for the packages belong to the same key pair.
  static const vyt::test::Signer s;
  return s;
}

// Every failure of the update core, made by the part that writes it: a word inside a text (the
// `signature` field a release record lacks, an address) never decides its cause.
TEST(UserFailureText, TellsEveryFailureOfTheUpdateCoreByItsCause) {
  // One collected failure: the text as the failing part returned it, and the text the user must
  // see for it. The first field only names the case in the test output.
  struct Made {
    std::string what;
    std::string failure;
    std::string_view shown;
  };
  std::vector<Made> made;

  // The release record, as a check reads it: nothing was downloaded yet.
  const std::string url = R"("url":"https://dl.example/p")";
  const std::string sig = R"("signature":"U0lH")";
  // Many of these records mention a signature or a url, yet all must map to kBadReleaseText, as
  // the fault lies in the release record and no package exists yet. A mapping that merely searched
  // for the word "signature" would blame the package instead.
  const std::vector<std::pair<std::string, std::string>> records = {
      {"not JSON", R"({"version":)"},
      {"not an object", R"(["1.0.1"])"},
      {"no version", "{" + url + "," + sig + "}"},
      {"a version that is no text", R"({"version":101,)" + url + "," + sig + "}"},
      {"an invalid version", R"({"version":"1.0",)" + url + "," + sig + "}"},
      {"notes that are no text", R"({"version":"1.0.1","notes":5,)" + url + "," + sig + "}"},
      {"an invalid date", R"({"version":"1.0.1","pub_date":"yesterday",)" + url + "," + sig + "}"},
      {"no download at all", R"({"version":"1.0.1"})"},
      {"no download for this platform", R"({"version":"1.0.1","platforms":{"windows-x86_64":{)" + url + "," + sig + "}}}"},
      {"platforms that are no object", R"({"version":"1.0.1","platforms":[]})"},
      {"a platform entry that is no object", R"({"version":"1.0.1","platforms":{"linux-x86_64":"x"}})"},
      {"no signature at the top", R"({"version":"1.0.1",)" + url + "}"},
      {"a signature that is no text at the top", R"({"version":"1.0.1",)" + url + R"(,"signature":7})"},
      {"no signature for the platform", R"({"version":"1.0.1","platforms":{"linux-x86_64":{)" + url + "}}}"},
      {"a signature that is no text for the platform",
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{)" + url + R"(,"signature":null}}})"},
      {"no url at the top", R"({"version":"1.0.1",)" + sig + "}"},
      {"no url for the platform", R"({"version":"1.0.1","platforms":{"linux-x86_64":{)" + sig + "}}}"},
      {"an ftp url at the top", R"({"version":"1.0.1","url":"ftp://dl.example/p",)" + sig + "}"},
      {"a file url for the platform",
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"file:///tmp/p",)" + sig + "}}}"},
  };
  for (const auto& [what, body] : records) {
    const auto parsed = parse_manifest(body, "linux-x86_64");
    EXPECT_FALSE(parsed.ok()) << what;
    // Only a real failure is collected. The expectation above does not stop the test, so the
    // remaining rows still run after one that parsed by mistake.
    if (!parsed.ok()) made.push_back({"record: " + what, parsed.error(), kBadReleaseText});
  }

  // The check, through the program's own command: a record without a signature.
  {
    vyt::test::FakeReleaseHttp http;
    // This is the endpoint template below after filling, with linux as target and 1.0.0 as
    // version. The fake looks up answers by the exact address and gives a 404 for others, so the
    // two must agree.
    const std::string address = "https://rel.example/api/updates/linux/1.0.0";
    http.answers[address] = {{200, R"({"version":"1.0.1","platforms":{"linux-x86_64":{)" + url + "}}}", ""}};
    // check_update_info receives a function that builds the updater rather than a finished one, so
    // failures of building and of checking come out through the same result.
    const auto info = check_update_info([&http] {
      return Updater::build({{"https://rel.example/api/updates/{{target}}/{{current_version}}"},
                             texts_signer().public_key(), "1.0.0"},
                            http);
    });
    EXPECT_FALSE(info.ok());
    if (!info.ok()) made.push_back({"check: a record without a signature", info.error(), kBadReleaseText});
    // Replaces the earlier answer at the same address. The endpoint used next has no placeholders,
    // so it is asked as written, and a 503 from the only endpoint leaves the check without a
    // release.
    http.answers[address] = {{503, "", ""}};
    const auto none = Updater::build({{address}, texts_signer().public_key(), "1.0.0"}, http).value().check();
    EXPECT_FALSE(none.ok());
    if (!none.ok()) made.push_back({"check: no endpoint answered a release", none.error(), kBadReleaseText});
  }
  made.push_back({"download: a status", download_status_text(404, "Not Found"), kBadReleaseText});

  // The updater's settings.
  vyt::test::FakeReleaseHttp unused;
  // Each row spoils one setting and keeps the others valid: the endpoint list, the key or the
  // running version. All of them must lead to kSettingsText, including the bad version, which
  // elsewhere in this test counts as a fault of the release.
  const std::vector<std::pair<std::string, UpdaterSettings>> settings = {
      {"no endpoint", {{}, texts_signer().public_key(), "1.0.0"}},
      {"an endpoint that is not http", {{"ftp://rel.example/{{target}}"}, texts_signer().public_key(), "1.0.0"}},
      {"an unreadable key", {{"https://rel.example/u"}, "bm90IGEga2V5", "1.0.0"}},
      {"an invalid running version", {{"https://rel.example/u"}, texts_signer().public_key(), "1.0"}},
  };
  for (const auto& [what, s] : settings) {
    const auto built = Updater::build(s, unused);
    EXPECT_FALSE(built.ok()) << what;
    if (!built.ok()) made.push_back({"settings: " + what, built.error(), kSettingsText});
  }

  // The downloaded package.
  const vyt::test::Signer other;
  const vyt::test::Bytes elf = vyt::test::elf_package(1);
  vyt::test::Bytes tampered = elf;
  // Flips one bit in the last byte. The ELF header at the front stays intact, so the package still
  // looks like a program and the signature has to be what refuses it.
  tampered.back() ^= 1;
  const vyt::test::Bytes script = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
  // The signature file in its readable form, before Base64, so that its trusted comment can be
  // edited. It is encoded again in the row that uses it.
  std::string mismatched = texts_signer().signature_file(elf);
  const auto comment = mismatched.find("version:1.0.1");
  ASSERT_NE(comment, std::string::npos);
  // Both versions take 13 characters, so only the comment's content changes and the layout of the
  // file stays the same. The signature of the package bytes remains right while the one covering
  // the comment no longer matches.
  mismatched.replace(comment, 13, "version:9.9.9");
  struct Package {
    const char* what;
    // Refers to one of the byte vectors above instead of copying it, so those must outlive the
    // table.
    const vyt::test::Bytes& bytes;
    std::string signature;
    const char* offered;
  };
  // The version rows differ in which comparison fails, with 1.0.0 always running. Signed 1.0.1 but
  // offered 9.9.9 fails because the two differ; signed and offered 1.0.0 agree, and fail only
  // because that is not newer than the running version. The last row is signed correctly, so its
  // content is what gets it refused.
  const std::vector<Package> packages = {
      {"tampered", tampered, texts_signer().signature(elf), "1.0.1"},
      {"signed with another key", elf, other.signature(elf), "1.0.1"},
      {"a signature that is not Base64", elf, "@@@", "1.0.1"},
      {"a signature of two lines", elf, vyt::test::base64("untrusted comment: x\nAAAA\n"), "1.0.1"},
      {"a trusted comment changed", elf, vyt::test::base64(mismatched), "1.0.1"},
      {"no signed version", elf, texts_signer().signature(elf, false, "test release"), "1.0.1"},
      {"an invalid signed version", elf, texts_signer().signature(elf, false, "version:abc"), "1.0.1"},
      {"signed as another version", elf, texts_signer().signature(elf, false, "version:1.0.1"), "9.9.9"},
      {"not newer than the running one", elf, texts_signer().signature(elf, false, "version:1.0.0"), "1.0.0"},
      {"not a program", script, texts_signer().signature(script), "1.0.1"},
  };
  for (const auto& p : packages) {
    vyt::test::RecordingInstaller installer;
    const auto installed = install_package(p.bytes, p.signature, texts_signer().public_key(),
                                           parse_version(p.offered).value(), parse_version("1.0.0").value(), installer);
    EXPECT_FALSE(installed.ok()) << p.what;
    if (!installed.ok()) made.push_back({std::string("package: ") + p.what, installed.error(), kBadPackageText});
  }

  // Compares after all parts have run, and prints both the case and the raw failure, so a wrong
  // mapping can be traced to the part that wrote the text.
  for (const auto& m : made) EXPECT_EQ(user_failure_text(m.failure), m.shown) << m.what << ": " << m.failure;
}

}  // namespace
