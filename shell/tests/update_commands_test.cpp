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

constexpr char kAddress[] = "https://rel.example/linux/1.0.0";
constexpr char kPackageUrl[] = "https://dl.example/p";

const test::Signer& signer() {
  static const test::Signer s;
  return s;
}

// Every message the page would get, as sent.
class RecordingEvents : public EventSink {
 public:
  void emit(const std::string& event, const json& payload) override { sent.push_back(event + " " + payload.dump()); }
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
                                         return updater::Updater::build(
                                             {{"https://rel.example/{{target}}/{{current_version}}"}, signer().public_key(),
                                              "1.0.0"},
                                             http_);
                                       },
                                       installer_, [this](Reply pending) {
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
  CommandRouter router_;
};

TEST_F(UpdateCommands, CheckForUpdateAnswersTheSummaryNullOrTheFailure) {
  struct Case {
    test::FakeReleaseHttp::Answer answer;
    std::optional<json> value;
    std::string error;
  };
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
      ASSERT_TRUE(a.value) << *a.error;
      EXPECT_EQ(a.value->dump(), c.value->dump());
    } else {
      EXPECT_EQ(a.error, c.error);
    }
  }
}

TEST_F(UpdateCommands, InstallUpdateWantsAChannelBeforeAnythingElse) {
  const std::string prefix = "invalid args `onEvent` for command `install_update`: ";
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
    EXPECT_TRUE(tasks_.workers.empty()) << "nothing started";
    ASSERT_EQ(a.calls, 1) << args.dump();
    EXPECT_EQ(a.error, prefix + reason);
  }
  EXPECT_TRUE(http_.asked.empty());
}

TEST_F(UpdateCommands, InstallUpdateSendsEveryChunkThenDownloadedThenRestarts) {
  const test::Bytes package = test::elf_package(3);
  const std::string channel = "3f2c-9a_b";
  for (const auto& [length, total] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"10000", "10000"}, {std::nullopt, "0"}}) {
    events_.sent.clear();
    installer_.installed.clear();
    publish(package, test::chunks_of(package, 4096), length);
    const Answer a = call("install_update", {{"onEvent", channel}});
    const std::string progress = "channel:" + channel + " {\"event\":\"Progress\",\"data\":{\"downloaded\":";
    EXPECT_EQ(events_.sent, (std::vector<std::string>{
                                progress + "4096,\"total\":" + total + "}}",
                                progress + "4096,\"total\":" + total + "}}",
                                progress + "1808,\"total\":" + total + "}}",
                                "channel:" + channel + " {\"event\":\"Downloaded\"}",
                            }));
    EXPECT_FALSE(a.settled()) << "a restart answers nothing";
    ASSERT_EQ(installer_.installed.size(), 1u);
    EXPECT_EQ(installer_.installed[0], package);
  }
  EXPECT_EQ(restarts_, 2);
}

TEST_F(UpdateCommands, TheInstallCommandsRejectWithTheirTexts) {
  const test::Bytes package = test::elf_package(4);
  const std::string read_only = "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）";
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
         http_.downloads[kPackageUrl].failure = "`Download request failed with status: 404 Not Found`";
       },
       "`Download request failed with status: 404 Not Found`", "更新服务器返回的内容无效，请稍后重试"},
      {"wrong key",
       [&] {
         const test::Signer other;
         publish(package, {package}, std::nullopt);
         http_.answers[kAddress] = {test::FakeReleaseHttp::release("1.0.1", kPackageUrl, other.signature(package))};
       },
       "the signature was made with another key", "更新包校验未通过（签名或版本不符），未安装"},
      {"read-only folder",
       [&] {
         publish(package, {package}, std::nullopt);
         installer_.failure = "the program's folder is read-only: /opt/a: Permission denied (os error 13)";
       },
       "the program's folder is read-only: /opt/a: Permission denied (os error 13)", read_only},
  };
  for (const Case& c : cases) {
    for (const char* command : {"install_update", "install_update_simple"}) {
      events_.sent.clear();
      installer_.failure.clear();
      c.arrange();
      const json args = std::string(command) == "install_update" ? json{{"onEvent", "ch"}} : json::object();
      const Answer a = call(command, args);
      ASSERT_EQ(a.calls, 1) << c.name << " " << command;
      EXPECT_EQ(a.error, std::string(command) == "install_update" ? c.install_update : c.install_update_simple)
          << c.name << " " << command;
      for (const std::string& sent : events_.sent) {
        EXPECT_EQ(sent.find("Downloaded"), std::string::npos) << c.name << " " << command;
      }
    }
  }
  EXPECT_EQ(restarts_, 0);
}

}  // namespace
}  // namespace vyt
