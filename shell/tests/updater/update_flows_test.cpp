/*
 * Runs the update flows end to end against a fake HTTP layer, a recording installer and a
 * recording user interface. Release holds the fake server side and builds a new Updater for each
 * use, while publish signs a package and queues the manifest that offers it. The tests cover the
 * plain check, the install command and the tray flow, which checks once, asks the user and then
 * checks again before installing. The last test covers a package-managed program, which hands the
 * package over instead of installing it. Each case makes its own Release, so queued answers and
 * recorded installs do not carry over.
 */
#include "updater/update_flows.h"

#include <gtest/gtest.h>

#include "signing.h"
#include "updater/failure_texts.h"
#include "updater/fake_release_http.h"

namespace {

using vyt::Result;
using vyt::test::Bytes;
using vyt::test::FakeReleaseHttp;
using vyt::test::RecordingInstaller;
using vyt::test::Signer;
using vyt::updater::HandedOverPackage;
using vyt::updater::InstallOutcome;
using vyt::updater::Updater;
using vyt::updater::UpdaterSource;

// This is the endpoint template in Release::source filled in, with {{target}} as linux and
// {{current_version}} as 1.0.0. The fake looks answers up by this exact address, so the two have
// to change together.
constexpr char kCheckAddress[] = "https://rel.example/api/updates/linux/1.0.0";
constexpr char kNoHost[] =
    "the request to https://rel.example/api/updates/linux/1.0.0 failed: Error resolving \u201crel.example\u201d: "
    "Name or service not known";
// "Read-only" in a failure of the check is no read-only folder.
constexpr char kReadOnlyProxy[] = "the request to https://rel.example/api/updates/linux/1.0.0 failed: Read-only proxy said no";

// Made on first use and then shared, so that the signatures from publish and the public key given
// to the Updater belong to the same key pair.
const Signer& release_signer() {
  static const Signer s;
  return s;
}

// The endpoint, the download server and the updater they make, as the program builds it: anew
// for every use, failing from the `fail_from`-th build on when set.
struct Release {
  FakeReleaseHttp http;
  RecordingInstaller installer;
  // Counts only while fail_from is set, because the && below skips the increment otherwise.
  // Setting fail_from to 1 halfway through a test therefore makes the very next build fail,
  // however many came before.
  int builds = 0;
  int fail_from = 0;

  UpdaterSource source() {
    // The returned function keeps a pointer to this Release, so the Release must stay alive and in
    // place for as long as the source is used.
    return [this]() -> Result<Updater> {
      if (fail_from > 0 && ++builds >= fail_from) return Result<Updater>::failure("the configuration went away");
      return Updater::build({{"https://rel.example/api/updates/{{target}}/{{current_version}}"}, release_signer().public_key(),
                             "1.0.0"},
                            http);
    };
  }
  // Publishes `version` with a package of its own, served at its own address.
  Bytes publish(const std::string& version, std::uint8_t mark) {
    // The mark makes packages tell apart, so a test can see which of two published versions
    // reached the installer.
    const Bytes package = vyt::test::elf_package(mark);
    const std::string url = "https://dl.example/" + version;
    // The whole package as a single chunk, its length as text, and no error.
    http.downloads[url] = {{package}, std::to_string(package.size()), ""};
    // The manifest goes behind answers already queued for the address. The trusted comment has to
    // name the same version as the manifest, or the package would be refused after its signature
    // verified.
    http.answers[kCheckAddress].push_back(
        FakeReleaseHttp::release(version, url, release_signer().signature(package, false, "version:" + version)));
    return package;
  }
};

TEST(CheckUpdateInfo, SummarisesTheOfferedReleaseOrPassesTheFailureOn) {
  Release r;
  // Each call below takes the next of these four answers. The signature need not fit a package,
  // since the check succeeds without a download being set up for the address.
  r.http.answers[kCheckAddress] = {{200, R"({"version":"v1.0.1","notes":"修复","pub_date":"2025-06-01T08:30:00.123Z",
                                       "url":"https://dl.example/p","signature":"c2ln"})", ""},
                              {200, R"({"version":"1.0.1","url":"https://dl.example/p","signature":"c2ln"})", ""},
                              {204, "", ""},
                              {500, "", ""}};
  auto info = vyt::updater::check_update_info(r.source());
  // The result has three states: a failure, a success without a value when nothing is offered, and
  // a success with the release. Both parts must be tested before the value is read.
  ASSERT_TRUE(info.ok() && info.value()) << (info.ok() ? "no update" : info.error());
  EXPECT_EQ(vyt::updater::to_json(*info.value()).dump(),
            R"({"body":"修复","date":"2025-06-01 8:30:00.123 +00:00:00","version":"1.0.1"})");
  info = vyt::updater::check_update_info(r.source());
  ASSERT_TRUE(info.ok() && info.value());
  // Notes and date missing from the manifest stay in the JSON as null instead of being left out.
  EXPECT_EQ(vyt::updater::to_json(*info.value()).dump(), R"({"body":null,"date":null,"version":"1.0.1"})");
  info = vyt::updater::check_update_info(r.source());
  ASSERT_TRUE(info.ok());
  EXPECT_FALSE(info.value());
  info = vyt::updater::check_update_info(r.source());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "Could not fetch a valid release JSON from the remote");

  // Set only now, so that the four checks above could build their updaters.
  r.fail_from = 1;
  info = vyt::updater::check_update_info(r.source());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "the configuration went away");
}

// Setup covers what goes wrong before the download starts, including that no update is offered.
// Download covers both the transfer and the installer, so an unwritable folder is reported under
// that stage as well.
TEST(InstallLatest, ChecksAgainThenInstallsAndTellsWhichStepFailed) {
  using Stage = InstallOutcome::Stage;
  // The simple command's rejection for each outcome, beside the plain one.
  struct Case {
    const char* name;
    std::function<void(Release&)> arrange;
    Stage stage;
    std::string text;
    std::string simple_text;
  };
  // Both read-only failures below map to this one text, even the one whose cause is "Permission
  // denied". The proxy failure also contains "Read-only" but gets the network text, so the word
  // alone must not decide.
  const std::string read_only = "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）";
  const std::vector<Case> cases = {
      {"installed", [](Release& r) { r.publish("1.0.1", 1); }, Stage::Installed, "", ""},
      {"no update", [](Release& r) { r.http.answers[kCheckAddress] = {{204, "", ""}}; }, Stage::Setup, "当前已是最新版本",
       "当前已是最新版本"},
      {"check fails", [](Release& r) { r.http.answers[kCheckAddress] = {{0, "", kReadOnlyProxy}}; }, Stage::Setup,
       kReadOnlyProxy, "无法连接更新服务器，请检查网络后重试"},
      {"updater fails", [](Release& r) { r.fail_from = 1; }, Stage::Setup, "the configuration went away",
       "更新未能完成，请稍后重试"},
      {"download fails",
       [](Release& r) {
         r.publish("1.0.1", 1);
         // Replaces the download that publish registered while the manifest still offers it, so
         // the check succeeds and only the transfer fails.
         r.http.downloads["https://dl.example/1.0.1"] = {{}, std::nullopt,
                                                         "`Download request failed with status: 404 Not Found`"};
       },
       Stage::Download, "`Download request failed with status: 404 Not Found`", "更新服务器返回的内容无效，请稍后重试"},
      {"read-only folder",
       [](Release& r) {
         r.publish("1.0.1", 1);
         // The download and its verification still succeed here, and the failure arises in the
         // installer.
         r.installer.failure = "the program's folder is read-only: /opt/x: Permission denied (os error 13)";
       },
       Stage::Download, "the program's folder is read-only: /opt/x: Permission denied (os error 13)", read_only},
      {"read-only file system",
       [](Release& r) {
         r.publish("1.0.1", 1);
         r.installer.failure = "the program's folder is read-only: /opt/x: Read-only file system (os error 30)";
       },
       Stage::Download, "the program's folder is read-only: /opt/x: Read-only file system (os error 30)", read_only},
  };
  for (const Case& c : cases) {
    Release r;
    c.arrange(r);
    std::vector<std::uint64_t> chunks;
    // The callback's first argument is the size of the chunk just received. The second is not
    // looked at here.
    const InstallOutcome outcome = vyt::updater::install_latest(
        r.source(), r.installer, [&](std::uint64_t chunk, std::uint64_t) { chunks.push_back(chunk); });
    EXPECT_EQ(outcome.stage, c.stage) << c.name;
    EXPECT_EQ(outcome.text, c.text) << c.name;
    // An installed update has no rejection to translate, so its simple text stays empty in the
    // table and unused.
    if (c.stage != Stage::Installed) {
      EXPECT_EQ(vyt::updater::simple_install_rejection(outcome), c.simple_text) << c.name;
    } else {
      // The package is 10000 bytes served in one chunk, so exactly one progress call is expected.
      EXPECT_EQ(chunks, std::vector<std::uint64_t>{10000}) << c.name;
    }
    // Everything runs through a fresh check: the first request is the endpoint's.
    if (r.fail_from == 0) {
      ASSERT_FALSE(r.http.asked.empty()) << c.name;
      EXPECT_EQ(r.http.asked[0], std::string("manifest ") + kCheckAddress) << c.name;
    }
  }
}

// The tray's boxes and lines, in order, with the user's answer to the confirmation.
class RecordingUi : public vyt::updater::TrayUpdateUi {
 public:
  explicit RecordingUi(bool confirm, std::function<void()> on_ask = {}) : confirm_(confirm), on_ask_(std::move(on_ask)) {}
  void show(const std::string& title, const std::string& message) override { seen.push_back("box " + title + " | " + message); }
  // Recorded under its own prefix, so that a test notices when a box that must be waited for
  // becomes one that is not.
  void show_and_wait(const std::string& title, const std::string& message) override {
    seen.push_back("waited box " + title + " | " + message);
  }
  bool ask(const std::string& title, const std::string& message, const std::string& ok, const std::string& cancel) override {
    seen.push_back("ask " + title + " | " + message + " | " + ok + " / " + cancel);
    // Runs after the question is recorded and before the answer is returned. That is the moment
    // between the first check and the second, where a test can change what the server offers.
    if (on_ask_) on_ask_();
    return confirm_;
  }
  void print_line(const std::string& line) override { seen.push_back("stdout " + line); }
  void log_line(const std::string& line) override { seen.push_back("stderr " + line); }
  // Only records the request and returns, so the test process goes on.
  void restart() override { seen.push_back("restart"); }
  std::vector<std::string> seen;

 private:
  bool confirm_;
  std::function<void()> on_ask_;
};

// The log lines carry the raw failure, while the box shows a simplified text for the user. A
// failure of the first check goes to stderr with a plain box. Failures after the confirmation go
// to stdout and end in a box that is waited for.
TEST(TrayUpdateFlow, ShowsEachOutcomeInItsBoxAndLines) {
  const std::string ask = "ask 发现新版本 | 发现新版本 1.0.1，是否立即更新？ | 立即更新 / 取消";
  const std::string found = "stdout [updater] 发现新版本 1.0.1，弹确认框";
  const std::string confirmed = "stdout [updater] 用户确认更新，开始下载安装";
  struct Case {
    const char* name;
    std::function<void(Release&)> arrange;
    bool confirm;
    std::function<void(Release&)> while_asking;  // what changes while the confirmation is open
    std::vector<std::string> seen;
    // Without a value, the installer must not have been reached at all.
    std::optional<std::uint8_t> installed;  // the mark of the package installed
  };
  // One published release serves both checks, so a case needs while_asking only when the second
  // check should see something else.
  const std::vector<Case> cases = {
      {"nothing offered", [](Release& r) { r.http.answers[kCheckAddress] = {{204, "", ""}}; }, true, {},
       {"box 检查更新 | 当前没有可用的更新。"}, std::nullopt},
      {"the first check fails", [](Release& r) { r.http.answers[kCheckAddress] = {{0, "", kNoHost}}; }, true, {},
       {std::string("stderr [updater] 检查更新失败：") + kNoHost, "box 检查更新 | 检查更新失败：无法连接更新服务器，请检查网络后重试"},
       std::nullopt},
      {"the user cancels", [](Release& r) { r.publish("1.0.1", 1); }, false, {},
       {found, ask, "stdout [updater] 用户取消更新"}, std::nullopt},
      {"installed", [](Release& r) { r.publish("1.0.1", 1); }, true, {},
       {found, ask, confirmed, "stdout [updater] 检测到更新，下载安装中", "stdout [updater] 下载安装完成，重启", "restart"}, 1},
      {"withdrawn between the checks", [](Release& r) { r.publish("1.0.1", 1); }, true,
       [](Release& r) { r.http.answers[kCheckAddress] = {{204, "", ""}}; },
       {found, ask, confirmed, "stdout [updater] 二次检查：无更新", "waited box 检查更新 | 当前已是最新版本"}, std::nullopt},
      {"a newer one published between the checks", [](Release& r) { r.publish("1.0.1", 1); }, true,
       [](Release& r) {
         // Drops the 1.0.1 manifest, so the second check can find only 1.0.2. The question still
         // names 1.0.1, yet package 2 is the one installed.
         r.http.answers[kCheckAddress].clear();
         r.publish("1.0.2", 2);
       },
       {found, ask, confirmed, "stdout [updater] 检测到更新，下载安装中", "stdout [updater] 下载安装完成，重启", "restart"}, 2},
      {"the updater cannot be built again", [](Release& r) { r.publish("1.0.1", 1); }, true,
       [](Release& r) { r.fail_from = 1; },
       {found, ask, confirmed, "stdout [updater] 初始化更新器失败：the configuration went away",
        "waited box 更新失败 | 初始化更新器失败：更新未能完成，请稍后重试"},
       std::nullopt},
      {"the second check fails", [](Release& r) { r.publish("1.0.1", 1); }, true,
       [](Release& r) { r.http.answers[kCheckAddress] = {{502, "", ""}}; },
       {found, ask, confirmed, "stdout [updater] 获取更新失败：Could not fetch a valid release JSON from the remote",
        "waited box 更新失败 | 获取更新失败：更新服务器返回的内容无效，请稍后重试"},
       std::nullopt},
      {"the download answers 404",
       [](Release& r) {
         r.publish("1.0.1", 1);
         r.http.downloads["https://dl.example/1.0.1"] = {{}, std::nullopt,
                                                         "`Download request failed with status: 404 Not Found`"};
       },
       true, {},
       {found, ask, confirmed, "stdout [updater] 检测到更新，下载安装中",
        "stdout [updater] 下载更新失败：`Download request failed with status: 404 Not Found`",
        "waited box 更新失败 | 下载更新失败：更新服务器返回的内容无效，请稍后重试"},
       std::nullopt},
      {"the package does not verify",
       [](Release& r) {
         r.publish("1.0.1", 1);
         // Alters the served bytes after they were signed. XOR with 0xff changes a byte whatever
         // its value, and the length stays the same, so only the signature check can notice.
         r.http.downloads["https://dl.example/1.0.1"].chunks[0][100] ^= 0xff;
       },
       true, {},
       {found, ask, confirmed, "stdout [updater] 检测到更新，下载安装中", "stdout [updater] 下载更新失败：invalid signature",
        "waited box 更新失败 | 下载更新失败：更新包校验未通过（签名或版本不符），未安装"},
       std::nullopt},
      {"the program file cannot be written",
       [](Release& r) {
         r.publish("1.0.1", 1);
         // The recorder notes the package before it reports this failure, which is why the case
         // expects mark 1 although nothing was installed successfully.
         r.installer.failure = "could not install the update: /opt/应用/vyt: No space left on device (os error 28)";
       },
       true, {},
       {found, ask, confirmed, "stdout [updater] 检测到更新，下载安装中",
        "stdout [updater] 下载更新失败：could not install the update: /opt/应用/vyt: No space left on device (os error 28)",
        "waited box 更新失败 | 下载更新失败：无法写入程序文件，更新未安装"},
       1},  // it reached the installer, which failed
  };
  for (const Case& c : cases) {
    Release r;
    c.arrange(r);
    RecordingUi ui(c.confirm, [&] {
      // Cases without a change leave this function empty, and calling an empty std::function
      // throws.
      if (c.while_asking) c.while_asking(r);
    });
    // A program that may replace itself never hands a package over.
    vyt::updater::run_tray_update_check(r.source(), r.installer, ui, [&]() -> Result<HandedOverPackage> {
      // ADD_FAILURE marks the test as failed and goes on. The fatal macros return without a value,
      // which does not compile in a lambda that has to return a Result.
      ADD_FAILURE() << c.name << ": handed over";
      return Result<HandedOverPackage>::failure("no");
    });
    EXPECT_EQ(ui.seen, c.seen) << c.name;
    if (c.installed) {
      // Stops here on a wrong count, since reading element 0 of an empty list would be undefined.
      ASSERT_EQ(r.installer.installed.size(), 1u) << c.name;
      EXPECT_EQ(r.installer.installed[0], vyt::test::elf_package(*c.installed)) << c.name;
    } else {
      EXPECT_TRUE(r.installer.installed.empty()) << c.name;
    }
  }
}

TEST(TrayUpdateFlow, APackageInstallOffersTheVerifiedPackageWithTheNotesAtOnce) {
  const std::string found = "stdout [updater] 发现新版本 1.0.1，弹确认框";
  const std::string offer = std::string("发现新版本 1.0.1\n\n") + std::string(vyt::updater::kPackageManagedOfferText);
  const std::string ask_notes = "ask 发现新版本 | " + offer + "\n\n更新内容：\n修复了登录问题\n会话更快 | 下载安装包 / 取消";
  const std::string confirmed = "stdout [updater] 用户确认下载安装包";
  // In order: the saved file, its folder, the command to install it by hand, and whether an
  // installer opened it.
  const HandedOverPackage saved{"/home/u/下载/vyt-assistant_1.0.1_amd64.deb", "/home/u/下载",
                                "su -c 'apt install ./vyt-assistant_1.0.1_amd64.deb'", true};
  // This ending is the same whether or not an installer opened the package, so the user gets the
  // path and the command in both cases.
  const std::string where = "\n\n安装包保存在：/home/u/下载/vyt-assistant_1.0.1_amd64.deb\n\n也可以在终端中进入「/home/u/下载」，运行：\n"
                            "su -c 'apt install ./vyt-assistant_1.0.1_amd64.deb'";
  struct Case {
    const char* name;
    const char* notes;  // the release's, as JSON
    bool confirm;
    Result<HandedOverPackage> handed;
    std::vector<std::string> seen;
  };
  HandedOverPackage unopened = saved;
  unopened.opened = false;
  // Notes that are null and notes that are an empty string both leave the notes section out of the
  // question.
  const std::vector<Case> cases = {
      {"cancelled", R"("修复了登录问题\n会话更快")", false, saved, {found, ask_notes, "stdout [updater] 用户取消更新"}},
      {"handed over", R"("修复了登录问题\n会话更快")", true, saved,
       {found, ask_notes, confirmed, "stdout [updater] 安装包已保存：" + saved.path,
        "waited box 安装包已下载 | 已把安装包交给系统的软件安装程序，请在其中确认安装。" + where}},
      {"no installer opened it", "null", true, unopened,
       {found, "ask 发现新版本 | " + offer + " | 下载安装包 / 取消", confirmed, "stdout [updater] 安装包已保存：" + saved.path,
        "waited box 安装包已下载 | 无法打开系统的软件安装程序，请用下面的命令安装。" + where}},
      {"the download fails", R"("")", true, Result<HandedOverPackage>::failure("无法连接更新服务器，请检查网络后重试"),
       {found, "ask 发现新版本 | " + offer + " | 下载安装包 / 取消", confirmed,
        "stdout [updater] 下载安装包失败：无法连接更新服务器，请检查网络后重试",
        "waited box 下载安装包失败 | 下载安装包失败：无法连接更新服务器，请检查网络后重试"}},
  };
  for (const Case& c : cases) {
    Release r;
    // This exact refusal is what sends the flow down the handover path. The other refusal at the
    // end of the test does not.
    r.installer.refusal = std::string(vyt::updater::kPackageManagedFailure);
    // Neither a download nor a fitting signature is needed, because the handover function below
    // stands in for fetching and verifying the package.
    r.http.answers[kCheckAddress] = {{200,
                                      std::string(R"({"version":"1.0.1","notes":)") + c.notes +
                                          R"(,"url":"https://dl.example/1.0.1","signature":"c2ln"})",
                                      ""}};
    RecordingUi ui(c.confirm);
    int handed_over = 0;
    vyt::updater::run_tray_update_check(r.source(), r.installer, ui, [&] {
      ++handed_over;
      return c.handed;
    });
    EXPECT_EQ(ui.seen, c.seen) << c.name;
    // Cancelling must not start the handover, and confirming must run it exactly once.
    EXPECT_EQ(handed_over, c.confirm ? 1 : 0) << c.name;
    // On this path the program's own installer is not used, whatever the handover returns.
    EXPECT_TRUE(r.installer.installed.empty()) << c.name;
  }

  // Refused for another reason, the program goes the usual way and fails at the install.
  Release other;
  other.installer.refusal = "the program's folder is read-only: /opt/x: Permission denied (os error 13)";
  other.publish("1.0.1", 1);
  // The user declines, so this part ends at the question. It shows that the usual wording is
  // offered and that no handover takes place.
  RecordingUi ui(false);
  vyt::updater::run_tray_update_check(other.source(), other.installer, ui, [] {
    ADD_FAILURE() << "handed over";
    return Result<HandedOverPackage>::failure("no");
  });
  EXPECT_EQ(ui.seen, (std::vector<std::string>{found, "ask 发现新版本 | 发现新版本 1.0.1，是否立即更新？ | 立即更新 / 取消",
                                               "stdout [updater] 用户取消更新"}));
}

}  // namespace
