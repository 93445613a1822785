/*
 * Checks the path of the instance socket and the one-line JSON message that carries a working
 * folder and a list of arguments. encode_handover and decode_handover are tested together on
 * awkward text, and decode_handover alone on lines it must refuse.
 */
#include "instance/handover.h"

#include <gtest/gtest.h>

namespace vyt {
namespace {

TEST(InstanceSocket, IsNamedAfterTheIdentifierInTheRuntimeFolder) {
  EXPECT_EQ(instance_socket_path("/run/user/1000", "cn.zentravo.assistant"), "/run/user/1000/cn.zentravo.assistant.sock");
  // A slash at the end of the folder must not be doubled in the path.
  EXPECT_EQ(instance_socket_path("/run/user/1000/", "cn.zentravo.assistant"), "/run/user/1000/cn.zentravo.assistant.sock");
}

TEST(Handover, IsOneLineOfJson) {
  const std::string line = encode_handover({"/home/u", {"/opt/vyt/vyt-assistant", "--autostart"}});
  // Compared byte for byte, so the order of the keys counts too: args before cwd.
  EXPECT_EQ(line, "{\"args\":[\"/opt/vyt/vyt-assistant\",\"--autostart\"],\"cwd\":\"/home/u\"}\n");
}

TEST(Handover, RoundTripsAwkwardArguments) {
  const Handover sent{"/home/u/我的 文件", {"/opt/vyt", "a\nb", "\"quoted\"", "", "\\"}};
  const std::string line = encode_handover(sent);
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // the only line feed ends the message
  const auto got = decode_handover(line);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().cwd, sent.cwd);
  EXPECT_EQ(got.value().args, sent.args);
}

TEST(Handover, BytesThatAreNotUtf8AreReplaced) {
  const auto got = decode_handover(encode_handover({"/tmp/\xff", {"x\xfe"}}));
  ASSERT_TRUE(got.ok());
  // EF BF BD is U+FFFD in UTF-8. Each bad byte becomes one such character, so the original bytes
  // cannot be recovered from the message.
  EXPECT_EQ(got.value().cwd, "/tmp/\xEF\xBF\xBD");
  EXPECT_EQ(got.value().args, std::vector<std::string>{"x\xEF\xBF\xBD"});
}

class NotAHandover : public ::testing::TestWithParam<std::string> {};

TEST_P(NotAHandover, IsRejected) { EXPECT_FALSE(decode_handover(GetParam()).ok()); }

// The last line would be a valid handover but for the line feed between its two fields.
INSTANTIATE_TEST_SUITE_P(Lines, NotAHandover,
                         ::testing::Values("", "\n", "ok\n", "[]", "{\"cwd\":\"/\"}", "{\"args\":[]}",
                                           "{\"cwd\":1,\"args\":[]}", "{\"cwd\":\"/\",\"args\":[1]}",
                                           "{\"cwd\":\"/\",\n\"args\":[]}"));

// Not a parameter above: GoogleTest prints every parameter when it registers the tests, in each
// test's process, and this one is tens of kilobytes.
TEST(Handover, ALineOverTheLimitIsRejected) {
  // The run of x alone is as long as the limit, so the JSON around it takes the line over. Both
  // fields are well formed, which leaves the length as the reason to refuse.
  EXPECT_FALSE(decode_handover("{\"cwd\":\"" + std::string(kMaxHandoverLine, 'x') + "\",\"args\":[]}").ok());
}

TEST(Handover, AcceptsTheLineWithoutItsLineFeed) {
  EXPECT_TRUE(decode_handover("{\"cwd\":\"/\",\"args\":[]}").ok());
  EXPECT_EQ(kHandoverAck, "ok\n");
}

}  // namespace
}  // namespace vyt
