/*
 * Drives the updater through its whole path with scripted server answers: settings are built into
 * an Updater, check() fetches a manifest, and the release it yields is downloaded, verified and
 * then either handed to an installer or returned as a package. A test fills the fake's answers and
 * downloads first, keyed by address, then calls the updater and reads back what was asked for and
 * what was installed. One signing key is shared by the tests, and its public half goes into the
 * default settings, so a signature from another key has to be refused. Failures come back as
 * result values, and their texts are part of what is checked.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include "signing.h"
#include "updater/fake_release_http.h"

namespace {

using vyt::test::Bytes;
using vyt::test::FakeReleaseHttp;
using vyt::test::RecordingInstaller;
using vyt::test::Signer;
using vyt::updater::Updater;
using vyt::updater::UpdaterSettings;

// With target linux and running version 1.0.0 the path ends in /linux/1.0.0. The check tests
// rebuild that path by hand, so a change here must be repeated there.
constexpr char kEndpoint[] = "https://rel.example/api/updates/{{target}}/{{current_version}}";
constexpr char kAddress[] = "https://rel.example/api/updates/linux/1.0.0";
constexpr char kPackageUrl[] = "https://dl.example/p";

// The static local is made on the first call and kept until the program ends, so the public key in
// settings() and the signatures made in the tests come from one key pair. A new Signer for each
// call would make every good package fail verification.
const Signer& signer() {
  static const Signer s;
  return s;
}

// The brace list fills UpdaterSettings by position: endpoints, public key, running version. The
// bundle type keeps its default, and tests for package installs set it afterwards on the returned
// copy.
UpdaterSettings settings(std::vector<std::string> endpoints = {kEndpoint}, std::string version = "1.0.0") {
  return {std::move(endpoints), signer().public_key(), std::move(version)};
}

TEST(Updater, IsBuiltOnlyFromAUsableConfiguration) {
  FakeReleaseHttp http;
  const Signer other;
  struct Case {
    const char* name;
    UpdaterSettings settings;
    // The expected text only has to be the start of the error, so details may follow it, as they
    // can after the invalid version message.
    std::string failure;  // empty: builds
  };
  // The ftp case expects "linux" in its message, which shows that placeholders are filled before
  // the scheme is checked. The case after it has a good first endpoint and still fails: one
  // unusable endpoint refuses the whole configuration instead of being skipped.
  const std::vector<Case> cases = {
      {"no endpoint", settings({}), "Updater does not have any endpoints set."},
      {"not http", settings({"ftp://rel.example/{{target}}"}),
       "the updater's endpoint is not an http or https address: ftp://rel.example/linux"},
      {"second endpoint unusable", settings({kEndpoint, "rel.example/x"}),
       "the updater's endpoint is not an http or https address: rel.example/x"},
      {"running version", settings({kEndpoint}, "1.0"), "the running version is invalid: invalid version \"1.0\""},
      {"public key", {{kEndpoint}, "bm90IGEga2V5", "1.0.0"}, "malformed public key"},
      {"another valid key", {{kEndpoint}, other.public_key(), "1.0.0"}, ""},
  };
  for (const Case& c : cases) {
    const auto built = Updater::build(c.settings, http);
    if (c.failure.empty()) {
      // The text after << is evaluated only when the expectation fails, so error() is not called
      // here on a result that succeeded.
      EXPECT_TRUE(built.ok()) << c.name << ": " << built.error();
    } else {
      ASSERT_FALSE(built.ok()) << c.name;
      EXPECT_EQ(built.error().rfind(c.failure, 0), 0u) << c.name << ": " << built.error();
    }
  }
  EXPECT_TRUE(http.asked.empty()) << "building asks nothing";
}

// Placeholders must also be found when their braces are percent-encoded, with upper-case (%7B) or
// lower-case (%7b) hex digits. The version is inserted in its normalised form: "v2.5.0-beta.1"
// loses its v and keeps the pre-release part. The addresses come back in the order they were
// configured.
TEST(Updater, FillsInTheEndpointsForThisBuild) {
  FakeReleaseHttp http;
  const auto built = Updater::build(
      settings({kEndpoint, "http://b.example/u?t=%7B%7Btarget%7D%7D&v=%7b%7bcurrent_version%7d%7d&a={{arch}}"},
               "v2.5.0-beta.1"),
      http);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built.value().addresses(),
            (std::vector<std::string>{"https://rel.example/api/updates/linux/2.5.0-beta.1",
                                      "http://b.example/u?t=linux&v=2.5.0-beta.1&a=x86_64"}));
}

// One endpoint answering `answer`; the program runs `running`.
struct CheckCase {
  const char* name;
  // Serves twice: as the version the updater is built with and as the last path segment of the
  // address that must be asked.
  std::string running;
  FakeReleaseHttp::Answer answer;
  std::optional<std::string> offered;  // the manifest's version when an update is offered
  // When this is empty the check must succeed, and `offered` then tells whether it finds an update
  // or none.
  std::string failure;                 // when the check fails
};

// Takes only the body of a ready answer, so that a case can pair the same manifest with a status
// of its own, such as 203 or 500.
std::string manifest(const std::string& version) { return FakeReleaseHttp::release(version, kPackageUrl, "c2ln").body; }

TEST(Updater, CheckAnswersWithANewerReleaseNothingOrTheFailure) {
  // Only a version strictly above the running one is offered. Numbers compare as numbers: 1.0.10
  // is above 1.0.9, although as text it would sort below it. A pre-release is below its own
  // release, so 1.0.1-rc.1 is an update for 1.0.0 but not for 1.0.1. The status is judged before
  // the body: 203 with a manifest counts, while 500 with the very same manifest is a failure. 204
  // means no update and needs no body.
  const std::vector<CheckCase> cases = {
      {"no content", "1.0.0", {204, "", ""}, std::nullopt, ""},
      {"newer", "1.0.0", {200, manifest("1.0.1"), ""}, "1.0.1", ""},
      {"newer with a leading v", "1.0.0", {200, manifest("v1.0.1"), ""}, "1.0.1", ""},
      {"equal", "1.0.0", {200, manifest("1.0.0"), ""}, std::nullopt, ""},
      {"older", "1.0.0", {200, manifest("0.9.9"), ""}, std::nullopt, ""},
      {"ten above nine", "1.0.9", {200, manifest("1.0.10"), ""}, "1.0.10", ""},
      {"pre-release of the next version", "1.0.0", {200, manifest("1.0.1-rc.1"), ""}, "1.0.1-rc.1", ""},
      {"pre-release of the running version", "1.0.1", {200, manifest("1.0.1-rc.1"), ""}, std::nullopt, ""},
      {"release of a running pre-release", "1.0.1-rc.1", {200, manifest("1.0.1"), ""}, "1.0.1", ""},
      {"other 2xx", "1.0.0", {203, manifest("1.0.1"), ""}, "1.0.1", ""},
      {"server error", "1.0.0", {500, manifest("1.0.1"), ""}, std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"redirect left over", "1.0.0", {304, "", ""}, std::nullopt, "Could not fetch a valid release JSON from the remote"},
      {"not found", "1.0.0", {404, "{\"error\":\"x\"}", ""}, std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"network", "1.0.0", {0, "", "could not connect: Connection refused"}, std::nullopt,
       "could not connect: Connection refused"},
      {"not JSON", "1.0.0", {200, "<html>", ""}, std::nullopt, "invalid release JSON: the answer is not JSON"},
      {"no version", "1.0.0", {200, "{\"url\":\"https://x/p\",\"signature\":\"s\"}", ""}, std::nullopt,
       "invalid release JSON: missing field `version`"},
      {"no download for this platform", "1.0.0",
       {200, R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://x/p","signature":"s"}}})", ""},
       std::nullopt, "the release has no download for linux-x86_64"},
  };
  for (const CheckCase& c : cases) {
    FakeReleaseHttp http;
    const std::string address = "https://rel.example/api/updates/linux/" + c.running;
    // The fake is keyed by the full address, so the endpoint must be filled in exactly like this
    // for the answer to be found.
    http.answers[address] = {c.answer};
    const auto updater = Updater::build(settings({kEndpoint}, c.running), http);
    ASSERT_TRUE(updater.ok()) << c.name << ": " << updater.error();
    const auto checked = updater.value().check();
    // One endpoint must lead to exactly one request, also when it fails: there is no second try.
    EXPECT_EQ(http.asked, std::vector<std::string>{"manifest " + address}) << c.name;
    if (!c.failure.empty()) {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), c.failure) << c.name;
      // A failed result holds no value, so the checks on the value below must be skipped.
      continue;
    }
    ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    // Stops the case on a mismatch, because the lines below dereference the optional when an
    // update is expected.
    ASSERT_EQ(checked.value().has_value(), c.offered.has_value()) << c.name;
    if (c.offered) {
      // Compares the normalised text, which is why a manifest saying "v1.0.1" is expected as
      // "1.0.1".
      EXPECT_EQ(checked.value()->version.to_string(), *c.offered) << c.name;
      EXPECT_EQ(checked.value()->url, kPackageUrl) << c.name;
    }
  }
}

TEST(Updater, CheckTriesTheEndpointsInOrder) {
  const std::string a = "https://a.example/linux", b = "https://b.example/linux";
  struct Case {
    const char* name;
    FakeReleaseHttp::Answer first, second;
    // The endpoints that must have been asked, in order. If b is absent, the search had to end at
    // a.
    std::vector<std::string> asked;
    std::optional<std::string> offered;
    std::string failure;
  };
  // The search ends at the first endpoint that gives a 204 or a readable manifest, even if that
  // manifest is not newer: a offering 1.0.0 hides the 1.0.1 that b has. Error statuses, network
  // failures and unreadable manifests move on to the next endpoint. If none is left, a network
  // failure seen on the way is reported before the general text: "timed out" from a followed by
  // 500 from b gives "timed out". A failure on the way is forgotten once a later endpoint answers,
  // as the 204 after "[]" shows.
  const std::vector<Case> cases = {
      {"204 ends the search", {204, "", ""}, {200, manifest("1.0.1"), ""}, {a}, std::nullopt, ""},
      {"an error status moves on", {503, "", ""}, {200, manifest("1.0.1"), ""}, {a, b}, "1.0.1", ""},
      {"a network failure moves on", {0, "", "timed out"}, {200, manifest("1.0.2"), ""}, {a, b}, "1.0.2", ""},
      {"an unreadable manifest moves on", {200, "[]", ""}, {204, "", ""}, {a, b}, std::nullopt, ""},
      {"the first answer that reads counts", {200, manifest("1.0.0"), ""}, {200, manifest("1.0.1"), ""}, {a},
       std::nullopt, ""},
      {"a remembered failure wins over statuses", {0, "", "timed out"}, {500, "", ""}, {a, b}, std::nullopt,
       "timed out"},
      {"only statuses", {500, "", ""}, {404, "", ""}, {a, b}, std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
  };
  for (const Case& c : cases) {
    FakeReleaseHttp http;
    http.answers[a] = {c.first};
    http.answers[b] = {c.second};
    const auto updater = Updater::build(settings({"https://a.example/{{target}}", "https://b.example/{{target}}"}), http);
    ASSERT_TRUE(updater.ok()) << updater.error();
    const auto checked = updater.value().check();
    std::vector<std::string> expected_asked;
    // The fake logs each manifest request with this word in front of the address.
    for (const auto& url : c.asked) expected_asked.push_back("manifest " + url);
    EXPECT_EQ(http.asked, expected_asked) << c.name;
    if (!c.failure.empty()) {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), c.failure) << c.name;
      continue;
    }
    ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    // Turns the offered release into an optional text so that both sides compare directly: two
    // empty optionals are equal, and an empty one never equals a version.
    EXPECT_EQ(checked.value() ? std::optional(checked.value()->version.to_string()) : std::nullopt, c.offered) << c.name;
  }
}

TEST(Updater, ReportsEveryChunkBeforeItIsAddedThenVerifiesAndInstalls) {
  const Bytes package = vyt::test::elf_package(7);
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    // This is the header's raw text, not a number, so that a value which cannot be read as a
    // length can be served too.
    std::optional<std::string> content_length;
    std::vector<std::string> progress;  // "<chunk>/<total>"
  };
  // The package is 10000 bytes long: 4096 + 4096 + 1808, or 6000 + 4000. The first number reported
  // is the size of the current chunk, not the running sum, so a progress display has to add them
  // up itself. The total is 0 when the length is absent or unreadable, and neither stops the
  // download. "+10000" is still read as 10000.
  const std::vector<Case> cases = {
      {"three chunks with a length", vyt::test::chunks_of(package, 4096), "10000",
       {"4096/10000", "4096/10000", "1808/10000"}},
      {"without a length", vyt::test::chunks_of(package, 4096), std::nullopt, {"4096/0", "4096/0", "1808/0"}},
      {"a length that is no number", vyt::test::chunks_of(package, 6000), "ten thousand", {"6000/0", "4000/0"}},
      {"one chunk", {package}, "+10000", {"10000/10000"}},
  };
  for (const Case& c : cases) {
    FakeReleaseHttp http;
    RecordingInstaller installer;
    http.downloads[kPackageUrl] = {c.chunks, c.content_length, ""};
    const auto updater = Updater::build(settings(), http);
    ASSERT_TRUE(updater.ok()) << updater.error();
    // The manifest is filled in by hand, so the download is tested without a check() before it.
    // The version has to fit the signature, since the signed text names a version and another one
    // is refused.
    vyt::updater::ReleaseManifest release;
    release.url = kPackageUrl;
    release.version = vyt::updater::parse_version("1.0.1").value();  // as the signer signs
    release.signature = signer().signature(package);
    std::vector<std::string> events;
    const auto status = updater.value().download_and_install(
        release,
        [&](std::uint64_t chunk, std::uint64_t total) {
          events.push_back(std::to_string(chunk) + "/" + std::to_string(total));
          // Checked inside the callback because only there can it be seen that the installer is
          // still untouched between chunks. Afterwards the order could not be told from the
          // result.
          EXPECT_TRUE(installer.installed.empty()) << "nothing is installed while the download runs";
        },
        [&] { events.push_back("downloaded"); }, installer);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.error();
    // The finish callback must come exactly once, after the last chunk's report, so its entry is
    // appended to the expected progress.
    std::vector<std::string> expected = c.progress;
    expected.push_back("downloaded");
    EXPECT_EQ(events, expected) << c.name;
    ASSERT_EQ(installer.installed.size(), 1u) << c.name;
    EXPECT_EQ(installer.installed[0], package) << c.name << ": the chunks are put together in order";
  }
}

TEST(Updater, NothingIsInstalledWhenTheDownloadOrItsVerificationFails) {
  const Bytes package = vyt::test::elf_package(1);
  Bytes tampered = package;
  // Flipping the lowest bit always changes the byte whatever its value was, and leaves the length
  // as it is, so only the signature can reveal the change.
  tampered[5000] ^= 1;
  const Signer other;
  struct Case {
    const char* name;
    FakeReleaseHttp::Download download;
    std::string signature;
    std::string failure;
    // Separates the two stages. It is false when the transfer itself fails, and true when all
    // bytes arrived and only the verification refused them. The finish callback therefore does not
    // mean that the package is good.
    bool downloaded;  // the second callback was called
  };
  // In the cut-off case the transfer reports an error after 4096 bytes, and that text is passed
  // on. The truncated package ends without an error and without a length to compare with, so its
  // missing 1000 bytes are noticed only by the signature. A signature from another key and an
  // empty one have their own messages, which keeps them apart from a damaged package.
  const std::vector<Case> cases = {
      {"status", {{}, std::nullopt, "`Download request failed with status: 404 Not Found`"}, signer().signature(package),
       "`Download request failed with status: 404 Not Found`", false},
      {"cut off", {{Bytes(package.begin(), package.begin() + 4096)}, "10000", "connection closed"},
       signer().signature(package), "connection closed", false},
      {"tampered byte", {{tampered}, std::nullopt, ""}, signer().signature(package), "invalid signature", true},
      {"truncated package", {{Bytes(package.begin(), package.begin() + 9000)}, std::nullopt, ""},
       signer().signature(package), "invalid signature", true},
      {"wrong key", {{package}, std::nullopt, ""}, other.signature(package), "the signature was made with another key",
       true},
      {"no signature", {{package}, std::nullopt, ""}, "", "malformed signature", true},
  };
  for (const Case& c : cases) {
    FakeReleaseHttp http;
    RecordingInstaller installer;
    http.downloads[kPackageUrl] = c.download;
    const auto updater = Updater::build(settings(), http);
    ASSERT_TRUE(updater.ok()) << updater.error();
    vyt::updater::ReleaseManifest release;
    release.url = kPackageUrl;
    release.version = vyt::updater::parse_version("1.0.1").value();  // as the signer signs
    release.signature = c.signature;
    bool downloaded = false;
    // The empty progress callback is allowed: a caller that shows no progress passes {} and the
    // download must still run.
    const auto status = updater.value().download_and_install(release, {}, [&] { downloaded = true; }, installer);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error().rfind(c.failure, 0), 0u) << c.name << ": " << status.error();
    EXPECT_EQ(downloaded, c.downloaded) << c.name;
    // Holds for both stages: the installer is reached only after the signature has been accepted.
    EXPECT_TRUE(installer.installed.empty()) << c.name;
  }
}

TEST(Updater, TheDownloadStatusTextKeepsItsBackticks) {
  EXPECT_EQ(vyt::updater::download_status_text(404, "Not Found"), "`Download request failed with status: 404 Not Found`");
  // Without a reason phrase the text ends right after the number, with no blank before the closing
  // backtick.
  EXPECT_EQ(vyt::updater::download_status_text(599, ""), "`Download request failed with status: 599`");
}

}  // namespace

namespace {

// The start of a Debian package: the ar magic and the first member's header.
Bytes debian_package(std::uint8_t mark = 0) {
  // The magic takes 8 bytes, the member header 60 and the member's content, "2.0" with its
  // newline, 4, which matches the size field. The blanks pad fixed-width columns, so changing
  // their number breaks the header.
  const std::string head = "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  Bytes b(head.begin(), head.end());
  // Grows the 72 bytes to 5000 with zeros. The mark goes into the last byte, so two packages with
  // different marks share the same valid start and differ in a single byte.
  b.resize(5000);
  b.back() = mark;
  return b;
}

// Follows a package install from its settings to the bytes it gets. The bundle type fills its own
// placeholder in the endpoint and extends the platform key, so "deb" looks up linux-x86_64-deb and
// not linux-x86_64. The result is the package's bytes, and no installer takes part.
TEST(Updater, APackageInstallAsksForItsOwnDownloadAndNeverReplacesItself) {
  const Bytes package = debian_package(3);
  FakeReleaseHttp http;
  const std::string address = "https://rel.example/u/linux/1.0.0?b=deb";
  // The release offers both files; a package install takes its own.
  nlohmann::json manifest = {
      {"version", "1.0.1"},
      {"platforms",
       {{"linux-x86_64", {{"url", "https://dl.example/exe"}, {"signature", signer().signature(vyt::test::elf_package())}}},
        {"linux-x86_64-deb", {{"url", kPackageUrl}, {"signature", signer().signature(package)}}}}}};
  http.answers[address] = {{200, manifest.dump(), ""}};
  http.downloads[kPackageUrl] = {{package}, std::nullopt, ""};
  UpdaterSettings deb = settings({"https://rel.example/u/{{target}}/{{current_version}}?b={{bundle_type}}"});
  // Must be set before build(), which takes the settings and fills in the endpoints from them.
  deb.bundle_type = "deb";
  const auto updater = Updater::build(deb, http);
  ASSERT_TRUE(updater.ok()) << updater.error();
  EXPECT_EQ(updater.value().addresses(), std::vector<std::string>{address});
  auto release = updater.value().check();
  // Covers two ways to go wrong, a failed check and a check that found nothing newer, because the
  // next lines dereference both layers.
  ASSERT_TRUE(release.ok() && release.value()) << (release.ok() ? "no update" : release.error());
  EXPECT_EQ(release.value()->url, kPackageUrl);
  auto saved = updater.value().download_package(*release.value(), {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), package);

  // A release without the package's own download is no update for it.
  FakeReleaseHttp bin_only;
  bin_only.answers[address] = {FakeReleaseHttp::release("1.0.1", "https://dl.example/exe", "c2ln")};
  // The unnamed updater lives until the end of this statement, which is long enough for the check,
  // and the fake it uses outlives it.
  auto missing = Updater::build(deb, bin_only).value().check();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "the release has no download for linux-x86_64-deb");

  UpdaterSettings other = settings();
  // A bundle type that is not supported is refused when the updater is built, not at the first
  // check or download.
  other.bundle_type = "rpm";
  ASSERT_FALSE(Updater::build(other, http).ok());
}

TEST(Updater, ADownloadedPackageIsVerifiedBeforeItIsSaved) {
  const Bytes package = debian_package(4);
  struct Case {
    const char* name;
    Bytes served;
    std::string signature;
    std::string failure;
  };
  // Each case passes the checks that come before the one it aims at. The tampered package differs
  // from the signed one only in its last byte. The second has a genuine signature over the right
  // bytes, but its signed text names 1.0.2 while 1.0.1 is offered, so a signature cannot be reused
  // for another release. The third is signed correctly and fails only because its content is not a
  // Debian package.
  const std::vector<Case> cases = {
      {"tampered", debian_package(5), signer().signature(package), "invalid signature"},
      {"signed as another version", package, signer().signature(package, false, "version:1.0.2"),
       "the package is signed as version 1.0.2, not the offered 1.0.1"},
      {"an executable, not a package", vyt::test::elf_package(), signer().signature(vyt::test::elf_package()),
       "invalid updater package format: not a Debian package"},
  };
  for (const Case& c : cases) {
    FakeReleaseHttp http;
    http.downloads[kPackageUrl] = {{c.served}, std::nullopt, ""};
    UpdaterSettings deb = settings();
    deb.bundle_type = "deb";
    vyt::updater::ReleaseManifest release;
    release.url = kPackageUrl;
    release.version = vyt::updater::parse_version("1.0.1").value();
    release.signature = c.signature;
    // Returns the bytes only on success, so a caller that saves the value can never write an
    // unverified package to disk.
    auto saved = Updater::build(deb, http).value().download_package(release, {});
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error().rfind(c.failure, 0), 0u) << c.name << ": " << saved.error();
  }
}

// Refuses like a program its package manager installed.
class PackageManagedInstaller : public RecordingInstaller {
 public:
  // The updater passes this text on unchanged as its own error, so it has to be readable for the
  // user.
  vyt::Status can_replace_program() override { return vyt::fail("the program's folder is read-only: managed"); }
};

TEST(Updater, AProgramThatMayNotReplaceItselfDownloadsNothing) {
  FakeReleaseHttp http;
  PackageManagedInstaller installer;
  // The download on offer is complete and correctly signed, which leaves the installer's refusal
  // as the only reason to fail.
  http.downloads[kPackageUrl] = {{vyt::test::elf_package()}, std::nullopt, ""};
  vyt::updater::ReleaseManifest release;
  release.url = kPackageUrl;
  release.version = vyt::updater::parse_version("1.0.1").value();
  release.signature = signer().signature(vyt::test::elf_package());
  const auto status = Updater::build(settings(), http).value().download_and_install(release, {}, {}, installer);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "the program's folder is read-only: managed");
  // The permission is asked for before the first request. Asking only after the download would
  // give the same error but would have fetched the package for nothing.
  EXPECT_TRUE(http.asked.empty());
  EXPECT_TRUE(installer.installed.empty());
}

}  // namespace
