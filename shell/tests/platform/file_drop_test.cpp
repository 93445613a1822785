/*
 * Checks how a dropped URI list becomes local paths, and how toolkit reports about a drag become
 * the enter, over, leave and drop events sent to the page. The parser is tested with fixed lists
 * and with URIs that GLib encodes. FileDropEvents is driven through motion, leave, settle, drop
 * and received while a RecordingSink keeps what it emits. A leave only counts once settle follows
 * with no motion or drop of that drag in between, and a drop is announced only when its files
 * arrive. Scripted sequences pin down single cases; seeded random ones check that enters and
 * endings pair up.
 */
#include "platform/linux/file_drop.h"

#include <glib.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using vyt::linux_platform::file_paths_from_uri_list;
using vyt::linux_platform::FileDropEvents;
using vyt::linux_platform::kDragDropEvent;
using Paths = std::vector<std::string>;

namespace {

TEST(FilePathsFromUriList, TakesTheLocalFilesOfTheList) {
  struct Case {
    const char* name;
    // Built with an explicit length where a NUL belongs to the data. The 22 there is two URIs of 9
    // and a CRLF, 20 in all, then the written NUL and the literal's own terminator.
    std::string list;
    Paths paths;
  };
  // A bad line costs only itself, so several rows end with a good URI that must survive. Escapes
  // are decoded once, %25 to a plain percent sign. Those that would change the path's shape are
  // refused: %2F would add a folder level and %00 would end the path early.
  const Case cases[] = {
      {"percent-encoded Chinese and a space", "file:///home/u/%E6%8A%A5%E5%91%8A%20%E8%8D%89%E7%A8%BF.txt\r\n",
       {"/home/u/报告 草稿.txt"}},
      {"Chinese written as is", "file:///home/u/报告.txt\r\n", {"/home/u/报告.txt"}},
      {"escapes of characters that mean something in URIs", "file:///t/100%25%20%23%3F.txt", {"/t/100% #?.txt"}},
      {"localhost, in any case", "file://localhost/etc/hosts\r\nfile://LocalHost/srv/a\r\n", {"/etc/hosts", "/srv/a"}},
      {"in the list's order, repeats kept", "file:///b\r\nfile:///a\r\nfile:///b\r\n", {"/b", "/a", "/b"}},
      {"LF alone, no end of line at the end", "file:///a\nfile:///b", {"/a", "/b"}},
      {"comment lines", "# dragged from 文件\r\nfile:///a\r\n#file:///commented\r\n", {"/a"}},
      {"a comment line after an empty one", "file:///a\r\n\r\n#file:///commented\r\n", {"/a"}},
      {"blank lines and blanks around a URI", "\r\n  file:///a \t\r\n\r\n", {"/a"}},
      {"a terminating NUL counted in the data", std::string("file:///a\r\nfile:///b\0", 22), {"/a", "/b"}},
      {"other schemes", "https://example.com/a.txt\r\nmailto:a@example.com\r\nfile:///kept\r\ntrash:///x\r\n", {"/kept"}},
      {"another machine's files", "file://otherhost/etc/hosts\r\nfile:///kept\r\n", {"/kept"}},
      {"relative or malformed file URIs", "file:relative\r\nfile://\r\nfile:///a#fragment\r\n", {}},
      {"escapes the path cannot hold", "file:///a%2Fb\r\nfile:///a%00b\r\nfile:///a%zz\r\n", {}},
      {"a path that is not UTF-8", "file:///%FF%FE.txt\r\nfile:///kept\r\n", {"/kept"}},
      {"nothing at all", "", {}},
      {"only a comment", "# nothing here\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(file_paths_from_uri_list(c.list), c.paths) << c.name;
}

// Whatever a file is called, the path that comes out is the one a source put in.
TEST(FilePathsFromUriList, GivesBackThePathsASourceEncoded) {
  // Holds characters that are easily mangled: a plus sign must not turn into a space, and # or ?
  // must not cut the path short.
  const Paths names = {"/tmp/报告 草稿.txt", "/tmp/a b#c?d%e&f=g;h.txt", "/tmp/😀/新建 文件夹/x", "/tmp/+ ~!$'()*,@[]"};
  std::string list;
  for (const auto& name : names) {
    // g_filename_to_uri takes absolute paths only and returns a string the caller must free, hence
    // the copy into list before g_free.
    gchar* uri = g_filename_to_uri(name.c_str(), nullptr, nullptr);
    ASSERT_NE(uri, nullptr) << name;
    list += std::string(uri) + "\r\n";
    g_free(uri);
  }
  EXPECT_EQ(file_paths_from_uri_list(list), names);
}

class RecordingSink final : public vyt::EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override { sent.emplace_back(event, payload); }
  // The types in the order sent.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    // at() throws if a payload has no type, so an event without one fails the test instead of
    // passing unseen.
    for (const auto& [event, payload] : sent) out.push_back(payload.at("type"));
    return out;
  }
  std::vector<std::pair<std::string, nlohmann::json>> sent;
};

constexpr FileDropEvents::DragId kDrag = 0x1000;
constexpr FileDropEvents::DragId kOtherDrag = 0x2000;

TEST(FileDropEvents, ThePageHearsEveryDragToItsEnd) {
  // One step of what the toolkit reports; `t` is the time of a motion in ms.
  struct Step {
    // Settle stands for the moment after a leave when no drop has followed. It takes no drag id,
    // unlike the other four. The defaults below let a step name only what it needs; Received rows
    // spell out a time of 0 merely to reach paths.
    enum Kind { Motion, Leave, Settle, Drop, Received } kind;
    FileDropEvents::DragId drag = kDrag;
    std::int64_t t = 0;
    Paths paths = {};
  };
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> types;
  };
  const Paths files = {"/home/u/报告 草稿.txt"};
  // Leave, Drop, Settle, Received must give a single drop, so the drop cancels the pending leave
  // and the later settle stays silent. In the interval row, motions at 0, 1, 2, 50, 51 and 100 ms
  // give an enter, an over at 1, and just one more over among the remaining four.
  const Case cases[] = {
      {"a drop: the toolkit's leave just before it is no leave",
       {{S::Motion, kDrag, 0}, {S::Motion, kDrag, 10}, {S::Leave}, {S::Drop}, {S::Settle}, {S::Received, kDrag, 0, files}},
       {"enter", "over", "drop"}},
      {"a drop without a leave before it",
       {{S::Motion, kDrag, 0}, {S::Drop}, {S::Received, kDrag, 0, files}},
       {"enter", "drop"}},
      {"the drag leaves again", {{S::Motion, kDrag, 0}, {S::Motion, kDrag, 5}, {S::Leave}, {S::Settle}}, {"enter", "over", "leave"}},
      {"it comes back before the leave settles: it never left",
       {{S::Motion, kDrag, 0}, {S::Leave}, {S::Motion, kDrag, 5}, {S::Settle}, {S::Leave}, {S::Settle}},
       {"enter", "over", "leave"}},
      {"it comes back after leaving: a new enter",
       {{S::Motion, kDrag, 0}, {S::Leave}, {S::Settle}, {S::Motion, kDrag, 5}, {S::Leave}, {S::Settle}},
       {"enter", "leave", "enter", "leave"}},
      {"motions: the first over at once, then one per interval",
       {{S::Motion, kDrag, 0}, {S::Motion, kDrag, 1}, {S::Motion, kDrag, 2}, {S::Motion, kDrag, 50},
        {S::Motion, kDrag, 51}, {S::Motion, kDrag, 100}, {S::Leave}, {S::Settle}},
       {"enter", "over", "over", "leave"}},
      {"a drop without a file ends as a leave",
       {{S::Motion, kDrag, 0}, {S::Leave}, {S::Drop}, {S::Settle}, {S::Received, kDrag, 0, {}}},
       {"enter", "leave"}},
      {"a new drag ends the one before",
       {{S::Motion, kDrag, 0}, {S::Motion, kOtherDrag, 5}, {S::Drop, kOtherDrag}, {S::Received, kOtherDrag, 0, files}},
       {"enter", "leave", "enter", "drop"}},
      {"a new drag while the files of a drop are awaited; they come too late",
       {{S::Motion, kDrag, 0}, {S::Drop}, {S::Motion, kOtherDrag, 5}, {S::Received, kDrag, 0, files}, {S::Leave, kOtherDrag},
        {S::Settle}},
       {"enter", "leave", "enter", "leave"}},
      {"motions after the drop say nothing more",
       {{S::Motion, kDrag, 0}, {S::Drop}, {S::Motion, kDrag, 100}, {S::Leave}, {S::Settle}, {S::Received, kDrag, 0, files}},
       {"enter", "drop"}},
      {"reports about a drag the page does not follow",
       {{S::Leave}, {S::Settle}, {S::Drop}, {S::Received, kDrag, 0, files}, {S::Motion, kDrag, 0}, {S::Drop, kOtherDrag},
        {S::Received, kOtherDrag, 0, files}, {S::Leave, kOtherDrag}, {S::Settle}, {S::Leave}, {S::Settle}},
       {"enter", "leave"}},
      {"the same drag dropped twice", {{S::Motion, kDrag, 0}, {S::Drop}, {S::Drop}, {S::Received, kDrag, 0, files}, {S::Received, kDrag, 0, files}},
       {"enter", "drop"}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    FileDropEvents events(sink);
    for (const auto& step : c.steps) {
      switch (step.kind) {
        case Step::Motion: events.motion(step.drag, step.t); break;
        case Step::Leave: events.leave(step.drag); break;
        case Step::Settle: events.settle(); break;
        case Step::Drop: events.drop(step.drag); break;
        case Step::Received: events.received(step.drag, step.paths); break;
      }
    }
    EXPECT_EQ(sink.types(), c.types) << c.name;
    // Every script ends its drag, so a sequence that sends the right types but still holds a drag
    // fails here.
    EXPECT_FALSE(events.dragging()) << c.name;
  }
}

TEST(FileDropEvents, EventsCarryTheirTypeAndTheDroppedPaths) {
  RecordingSink sink;
  FileDropEvents events(sink);
  const Paths files = {"/home/u/报告 草稿.txt", "/tmp/b.png"};
  events.motion(kDrag, 0);
  events.motion(kDrag, 1);
  events.leave(kDrag);
  ASSERT_TRUE(events.drop(kDrag)) << "the followed drag's files are asked for";
  EXPECT_TRUE(events.dragging()) << "until they arrive";
  EXPECT_TRUE(events.received(kDrag, files));
  events.motion(kOtherDrag, 2);
  events.leave(kOtherDrag);
  events.settle();

  // An explicit empty array, since a default json value is null and would not compare equal. The
  // whole payload is compared, so a leave that carried paths would fail too.
  const nlohmann::json none = nlohmann::json::array();
  const std::vector<std::pair<std::string, nlohmann::json>> expected = {
      {kDragDropEvent, {{"type", "enter"}, {"paths", none}}},
      {kDragDropEvent, {{"type", "over"}, {"paths", none}}},
      {kDragDropEvent, {{"type", "drop"}, {"paths", files}}},
      {kDragDropEvent, {{"type", "enter"}, {"paths", none}}},
      {kDragDropEvent, {{"type", "leave"}}},
  };
  EXPECT_EQ(sink.sent, expected);
}

TEST(FileDropEvents, AFileDropIsConfirmedOnlyForTheFollowedDragWithFiles) {
  RecordingSink sink;
  FileDropEvents events(sink);
  EXPECT_FALSE(events.drop(kDrag)) << "never entered";
  events.motion(kDrag, 0);
  EXPECT_FALSE(events.drop(kOtherDrag)) << "another drag";
  // Files that come before the drop are refused without ending the drag, as the drop below still
  // succeeds.
  EXPECT_FALSE(events.received(kDrag, {"/a"})) << "not dropped yet";
  ASSERT_TRUE(events.drop(kDrag));
  EXPECT_FALSE(events.received(kOtherDrag, {"/a"})) << "another drag's files";
  // Also returns false, but unlike the refusals above it ends the drag, since the awaited answer
  // has come and holds nothing.
  EXPECT_FALSE(events.received(kDrag, {})) << "no files";
  EXPECT_FALSE(events.dragging());
}

// Whatever order the toolkit reports things in, every enter ends in exactly one leave or drop
// before anything else begins.
TEST(FileDropEvents, EveryEnterEndsInExactlyOneLeaveOrDrop) {
  // A fixed seed and plain remainders give the same sequence everywhere, while the standard
  // distributions may differ between libraries. Seeded once, so the runs differ from each other.
  std::mt19937 random(20240611);
  for (int run = 0; run < 500; ++run) {
    RecordingSink sink;
    FileDropEvents events(sink);
    std::int64_t now = 0;
    for (int step = 0; step < 40; ++step) {
      const FileDropEvents::DragId drag = random() % 3 ? kDrag : kOtherDrag;
      switch (random() % 5) {
        // Time is shared by both drags and never runs backwards; steps of 0 to 79 ms vary how
        // closely motions follow each other.
        case 0: events.motion(drag, now += random() % 80); break;
        case 1: events.leave(drag); break;
        case 2: events.settle(); break;
        case 3: events.drop(drag); break;
        case 4: events.received(drag, random() % 2 ? Paths{"/a"} : Paths{}); break;
      }
    }
    // The followed drag ends as the toolkit would end it.
    events.leave(kDrag);
    events.leave(kOtherDrag);
    events.settle();
    // Leave and settle end a drag that was not dropped, but say nothing for one still awaiting its
    // files; the empty answer ends that one. Both ids are covered because either may be the
    // followed one.
    events.received(kDrag, {});
    events.received(kOtherDrag, {});

    // True between an enter and its ending. An over needs it set and leaves it set.
    bool open = false;
    for (const auto& type : sink.types()) {
      if (type == "enter") {
        ASSERT_FALSE(open) << "run " << run << ": enter inside a drag";
        open = true;
      } else {
        ASSERT_TRUE(open) << "run " << run << ": " << type << " outside a drag";
        if (type == "leave" || type == "drop") open = false;
      }
    }
    EXPECT_FALSE(open) << "run " << run << ": a drag never ended";
    EXPECT_FALSE(events.dragging()) << "run " << run;
  }
}

}  // namespace
