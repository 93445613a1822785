/*
 * Runs the update commands from the page's call to the final answer, with the network, the
 * installer, the task pool and the restart replaced by fakes. A test publishes a manifest and a
 * package in the fake HTTP, dispatches a command, runs the queued tasks and then checks the
 * answer, the events sent and what reached the installer. Signatures are real ones from a shared
 * Signer, whose public key the updater is built with. The last tests cover the command that saves
 * a package for the user to install, and the choice of its file name.
 */
#include "commands/update_commands.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "shipped_context.h"
#include "signing.h"
#include "updater/fake_release_http.h"

namespace vyt {
namespace {

using nlohmann::json;
using test::Answer;
using test::capture;
using test::local_call;

// What the fixture's URL template expands to for target linux and current version 1.0.0. The fake
// HTTP is keyed by whole addresses, so the template and this constant must change together.
constexpr char kAddress[] = "https://rel.example/linux/1.0.0";
constexpr char kPackageUrl[] = "https://dl.example/p";

// Made on first use and then shared, so the updater's key and the packages' signatures belong to
// the same pair and a key is not generated for each test.
const test::Signer& signer() {
  static const test::Signer s;
  return s;
}

// Every message the page would get, as sent.
class RecordingEvents : public EventSink {
 public:
  // Both forms are stored as "event payload" in one list, so a test can compare order and exact
  // text in a single assertion.
  void emit(const std::string& event, const json& payload) override { sent.push_back(event + " " + payload.dump()); }
  // The payload is kept as it was written. A json object would be dumped with its keys sorted,
  // "data" before "event", whereas the install test expects "event" first.
  void emit_json_text(const std::string& event, const std::string& payload_json) override {
    sent.push_back(event + " " + payload_json);
  }
  std::vector<std::string> sent;
};

class UpdateCommands : public ::testing::Test {
 protected:
  UpdateCommands() : router_(test::shipped_context().permissions) {
    register_update_commands(router_, {tasks_, events_,
                                       [this] {
                                         // The updater is supplied through a function that refers
                                         // to the fixture's http_, so answers a test sets after
                                         // construction are the ones it gets.
                                         return updater::Updater::build(
                                             {{"https://rel.example/{{target}}/{{current_version}}"}, signer().public_key(),
                                              "1.0.0"},
                                             http_);
                                       },
                                       installer_, [this](Reply pending) {
                                         // Stands in for the restart: it counts the request and
                                         // keeps the Reply unanswered, which lets a test see that
                                         // the page's call stays open.
                                         ++restarts_;
                                         held_.push_back(std::move(pending));
                                       }});
  }

  // Calls the command and runs what it started; the answer, if any.
  Answer call(const std::string& command, json args = json::object()) {
    Answer a;
    router_.dispatch(local_call(command, std::move(args)), capture(a));
    tasks_.run_all();
    return a;
  }

  // The signature covers package, while chunks are what the download delivers, so the two can be
  // set apart. length is the announced size as header text; nullopt means that none is announced.
  void publish(const test::Bytes& package, std::vector<test::Bytes> chunks, std::optional<std::string> length) {
    http_.answers[kAddress] = {test::FakeReleaseHttp::release("1.0.1", kPackageUrl, signer().signature(package))};
    http_.downloads[kPackageUrl] = {std::move(chunks), std::move(length), ""};
  }

  test::FakeTaskPool tasks_;
  RecordingEvents events_;
  test::FakeReleaseHttp http_;
  test::RecordingInstaller installer_;
  int restarts_ = 0;
  std::vector<Reply> held_;
  // Declared last, so the fakes its commands refer to are built before it and destroyed after it.
  CommandRouter router_;
};

TEST_F(UpdateCommands, CheckForUpdateAnswersTheSummaryNullOrTheFailure) {
  struct Case {
    test::FakeReleaseHttp::Answer answer;
    // nullopt means that a failure is expected. An optional holding JSON null is different: the
    // check succeeded and found nothing to install.
    std::optional<json> value;
    std::string error;
  };
  // A newer version gives a summary in which notes becomes body and a missing date becomes null;
  // url and signature are not passed to the page. Both a 204 and a manifest with the running
  // version, 1.0.0, give null. Status 0 with a text stands for a request that got no response.
  const std::vector<Case> cases = {
      {{200, R"({"version":"1.0.1","notes":"n","url":"https://x/p","signature":"s"})", ""},
       json::parse(R"({"body":"n","date":null,"version":"1.0.1"})"), ""},
      {{204, "", ""}, json(nullptr), ""},
      {{200, R"({"version":"1.0.0","url":"https://x/p","signature":"s"})", ""}, json(nullptr), ""},
      // The page gets the cause in Chinese; the updater's own text goes to the log.
      {{500, "", ""}, std::nullopt, "更新服务器返回的内容无效，请稍后重试"},
      {{0, "", std::string("the request to ") + kAddress + " failed: Error resolving \u201crel.example\u201d: Name or service not known"},
       std::nullopt, "无法连接更新服务器，请检查网络后重试"},
  };
  for (const Case& c : cases) {
    http_.answers[kAddress] = {c.answer};
    Answer a;
    router_.dispatch(local_call("check_for_update"), capture(a));
    EXPECT_FALSE(a.settled()) << "answered on the task pool, not in the call";
    tasks_.run_all();
    ASSERT_EQ(a.calls, 1);
    if (c.value) {
      // The error is read only when this assertion fails, that is, when the command was rejected
      // and holds one.
      ASSERT_TRUE(a.value) << *a.error;
      EXPECT_EQ(a.value->dump(), c.value->dump());
    } else {
      EXPECT_EQ(a.error, c.error);
    }
  }
}

TEST_F(UpdateCommands, InstallUpdateWantsAChannelBeforeAnythingElse) {
  const std::string prefix = "invalid args `onEvent` for command `install_update`: ";
  // A channel id is a bare string, so an object carrying an id is refused as well. The string of
  // 129 letters fails for its length alone, since 'a' is accepted in the id used by the next test.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), "command install_update missing required key onEvent"},
      {{{"onEvent", 5}}, "invalid type: integer `5`, expected a string"},
      {{{"onEvent", {{"id", "a"}}}}, "invalid type: map, expected a string"},
      {{{"onEvent", ""}}, "invalid value: string \"\", expected a channel id"},
      {{{"onEvent", "a b"}}, "invalid value: string \"a b\", expected a channel id"},
      {{{"onEvent", std::string(129, 'a')}}, "invalid value: string \"" + std::string(129, 'a') + "\", expected a channel id"},
  };
  for (const auto& [args, reason] : cases) {
    Answer a;
    router_.dispatch(local_call("install_update", args), capture(a));
    // The tasks are not run in this test: the rejection has to come from the dispatch itself, with
    // no worker queued.
    EXPECT_TRUE(tasks_.workers.empty()) << "nothing started";
    ASSERT_EQ(a.calls, 1) << args.dump();
    EXPECT_EQ(a.error, prefix + reason);
  }
  EXPECT_TRUE(http_.asked.empty());
}

TEST_F(UpdateCommands, InstallUpdateSendsEveryChunkThenDownloadedThenRestarts) {
  const test::Bytes package = test::elf_package(3);
  const std::string channel = "3f2c-9a_b";
  // Each pair is the announced length and the total the page should read. Without an announced
  // length, total is 0.
  for (const auto& [length, total] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"10000", "10000"}, {std::nullopt, "0"}}) {
    // Both passes share the fixture, so the records of the first are cleared; restarts_ is left to
    // add up and is compared with 2 at the end.
    events_.sent.clear();
    installer_.installed.clear();
    publish(package, test::chunks_of(package, 4096), length);
    const Answer a = call("install_update", {{"onEvent", channel}});
    // "downloaded" is the size of the chunk just received, not a running sum: the package of 10000
    // bytes arrives as 4096, 4096 and 1808. The page has to add them up itself.
    const std::string progress = "channel:" + channel + " {\"event\":\"Progress\",\"data\":{\"downloaded\":";
    EXPECT_EQ(events_.sent, (std::vector<std::string>{
                                progress + "4096,\"total\":" + total + "}}",
                                progress + "4096,\"total\":" + total + "}}",
                                progress + "1808,\"total\":" + total + "}}",
                                "channel:" + channel + " {\"event\":\"Downloaded\"}",
                            }));
    EXPECT_FALSE(a.settled()) << "a restart answers nothing";
    ASSERT_EQ(installer_.installed.size(), 1u);
    // The installer gets the chunks joined again, byte for byte equal to what was signed.
    EXPECT_EQ(installer_.installed[0], package);
  }
  EXPECT_EQ(restarts_, 2);
}

TEST_F(UpdateCommands, TheInstallCommandsRejectWithTheirTexts) {
  const test::Bytes package = test::elf_package(4);
  // The simple command puts a fixed code in front of its read-only message; the other command
  // passes the installer's own text through.
  const std::string read_only = "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）";
  // The same situation is worded differently by the two commands: install_update hands on the
  // underlying failure text, install_update_simple gives a message in Chinese. Only "no update"
  // reads the same in both.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string install_update;
    std::string install_update_simple;
  };
  const std::vector<Case> cases = {
      {"no update", [&] { http_.answers[kAddress] = {{204, "", ""}}; }, "当前已是最新版本", "当前已是最新版本"},
      // "Read-Only" in a failure of the check is no read-only folder.
      {"the check fails",
       [&] { http_.answers[kAddress] = {{0, "", std::string("the request to ") + kAddress + " failed: Read-Only proxy"}}; },
       std::string("the request to ") + kAddress + " failed: Read-Only proxy", "无法连接更新服务器，请检查网络后重试"},
      {"404",
       [&] {
         publish(package, {}, std::nullopt);
         // Set after publish(), which replaces the whole download entry and with it a failure left
         // by an earlier run.
         http_.downloads[kPackageUrl].failure = "`Download request failed with status: 404 Not Found`";
       },
       "`Download request failed with status: 404 Not Found`", "更新服务器返回的内容无效，请稍后重试"},
      {"wrong key",
       [&] {
         // This second key pair is gone when the lambda returns; that does no harm, because the
         // manifest already holds the signature as text.
         const test::Signer other;
         publish(package, {package}, std::nullopt);
         http_.answers[kAddress] = {test::FakeReleaseHttp::release("1.0.1", kPackageUrl, other.signature(package))};
       },
       "the signature was made with another key", "更新包校验未通过（签名或版本不符），未安装"},
      {"read-only folder",
       [&] {
         publish(package, {package}, std::nullopt);
         // Here the download and the signature are good and only the installer refuses, so this
         // text comes from the last step before a restart.
         installer_.failure = "the program's folder is read-only: /opt/a: Permission denied (os error 13)";
       },
       "the program's folder is read-only: /opt/a: Permission denied (os error 13)", read_only},
  };
  for (const Case& c : cases) {
    for (const char* command : {"install_update", "install_update_simple"}) {
      events_.sent.clear();
      // Just one case sets an installer failure, so it is cleared before each arrangement and
      // cannot leak into the next run.
      installer_.failure.clear();
      c.arrange();
      const json args = std::string(command) == "install_update" ? json{{"onEvent", "ch"}} : json::object();
      const Answer a = call(command, args);
      ASSERT_EQ(a.calls, 1) << c.name << " " << command;
      EXPECT_EQ(a.error, std::string(command) == "install_update" ? c.install_update : c.install_update_simple)
          << c.name << " " << command;
      for (const std::string& sent : events_.sent) {
        // In the wrong-key and read-only cases all the bytes do arrive, and still "Downloaded"
        // must not be sent: the message may not be tied to the last chunk alone.
        EXPECT_EQ(sent.find("Downloaded"), std::string::npos) << c.name << " " << command;
      }
    }
  }
  EXPECT_EQ(restarts_, 0);
}

TEST(PackageDownload, SavesTheVerifiedPackageUnderAFreeNameAndHandsItToTheInstaller) {
  // Starts like a Debian package, an ar archive whose first member is debian-binary. It is then
  // filled up to 3000 bytes with the value 7, which the changed last byte further down relies on.
  const std::string head = "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  test::Bytes package(head.begin(), head.end());
  package.resize(3000, 7);
  const std::string url = "https://dl.example/1.0.1/vyt-assistant_1.0.1_amd64.deb";
  // The template used here has a third part, the bundle type, and "deb" is what the updater below
  // is built with.
  const std::string address = "https://rel.example/linux/1.0.0/deb";

  test::FakeTaskPool tasks;
  test::FakeReleaseHttp http;
  test::FakePlatform platform;
  CommandRouter router(test::shipped_context().permissions);
  register_package_download_command(router, {tasks,
                                             [&] {
                                               return updater::Updater::build(
                                                   {{"https://rel.example/{{target}}/{{current_version}}/{{bundle_type}}"},
                                                    signer().public_key(), "1.0.0", "deb"},
                                                   http);
                                             },
                                             platform.paths, platform.files, platform.transfers, platform.opener, [] { return true; }});
  // Each call gets an Answer of its own, while the fakes keep their records between calls, so the
  // steps below clear what they are about to check.
  auto call = [&] {
    Answer a;
    router.dispatch(local_call("download_update_package"), capture(a));
    tasks.run_all();
    return a;
  };
  // The platform entry carries the bundle type as well: linux-x86_64-deb, not just linux-x86_64.
  json manifest = {{"version", "1.0.1"},
                   {"platforms", {{"linux-x86_64-deb", {{"url", url}, {"signature", signer().signature(package)}}}}}};
  http.answers[address] = {{200, manifest.dump(), ""}};
  http.downloads[url] = {{package}, std::nullopt, ""};

  // Saved through the exclusive reservation under the address's name, readable by any user, and
  // reported under the free name the reservation found.
  platform.transfers.saved_as = "/home/u/Downloads/vyt-assistant_1.0.1_amd64(1).deb";
  Answer saved = call();
  ASSERT_TRUE(saved.value) << *saved.error;
  const std::string path = "/home/u/Downloads/vyt-assistant_1.0.1_amd64(1).deb";
  // The save asks for the plain name; the "(1)" comes from the fake, as if that name were taken.
  EXPECT_EQ(platform.transfers.calls, std::vector<std::string>{"save /home/u/Downloads/vyt-assistant_1.0.1_amd64.deb 644"});
  // path, fileName and installCommand must use the name really given, or the user would install
  // some older file. The quotes are needed because parentheses are shell syntax, and the leading
  // ./ makes apt read the argument as a file instead of a package name.
  EXPECT_EQ(*saved.value, (json{{"path", path},
                                {"folder", "/home/u/Downloads"},
                                {"fileName", "vyt-assistant_1.0.1_amd64(1).deb"},
                                {"installCommand", "sudo apt install './vyt-assistant_1.0.1_amd64(1).deb'"},
                                {"opened", true},
                                {"openError", nullptr}}));
  EXPECT_EQ(platform.transfers.saved[path], std::string(package.begin(), package.end()));
  EXPECT_EQ(platform.opener.opened, std::vector<std::string>{"path " + path});

  // A save that fails is told, and nothing is opened.
  platform.transfers.failing = "/home/u/Downloads/x.deb: No space left on device (os error 28)";
  // The successful save above left an entry here, which would hide whether the failed one opened
  // something.
  platform.opener.opened.clear();
  Answer full = call();
  ASSERT_TRUE(full.error);
  EXPECT_TRUE(platform.opener.opened.empty());
  platform.transfers.failing.reset();

  // A tampered package is neither saved nor opened, and the user reads why.
  test::Bytes tampered = package;
  // One byte goes from 7 to 8 and the length stays 3000, while the manifest keeps the signature of
  // the original, so the signature check is what has to notice.
  tampered.back() = 8;
  http.downloads[url] = {{tampered}, std::nullopt, ""};
  platform.transfers.saved.clear();
  platform.opener.opened.clear();
  Answer refused = call();
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(*refused.error, "更新包校验未通过（签名或版本不符），未安装");
  EXPECT_TRUE(platform.transfers.saved.empty());
  EXPECT_TRUE(platform.opener.opened.empty());

  // Nothing newer: nothing is downloaded.
  http.answers[address] = {{204, "", ""}};
  Answer latest = call();
  ASSERT_TRUE(latest.error);
  // Having no newer version is a rejection for this command, whereas check_for_update resolves
  // with null.
  EXPECT_EQ(*latest.error, "当前已是最新版本");
}

TEST(PackageDownload, NamesTheFileAfterItsAddressWhenThatIsAPlainPackageName) {
  // The last path segment is kept only if it is a plain .deb name, after the query and fragment
  // are cut off. With no .deb ending, with an escape such as %20, with nothing before .deb, with
  // shell characters or with an empty segment, the name is built from the version argument
  // instead.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://dl.example/r/vyt-assistant_1.0.1_amd64.deb", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/vyt-assistant_1.0.1_amd64.deb?sig=1#x", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/download", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/a%20b.deb", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/.deb", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/$(x).deb", "vyt-assistant_1.0.1_amd64.deb"},
      {"https://dl.example/r/", "vyt-assistant_1.0.1_amd64.deb"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(package_file_name(url, "1.0.1"), name) << url;
}

}  // namespace
}  // namespace vyt
