#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_sink.h"

namespace vyt::linux_platform {

// The event the page's drag-and-drop listeners subscribe to.
inline constexpr const char* kDragDropEvent = "drag-drop";

// The files of this machine that a text/uri-list names, as absolute paths in the list's order.
// Comment lines, URIs of other schemes or of other hosts, malformed escapes and paths that are not
// UTF-8 (the page could not name them back) are left out.
std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list);
// The same with the paths that are not UTF-8 kept, as the bytes the system names them by.
std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list);

// What the page hears of drags from other programs: "enter" on a drag's first motion, "over" on
// later ones (the first at once, then at most one per interval), and exactly one "leave" or "drop"
// for every "enter". One drag at a time: a new one ends the one before with "leave".
class FileDropEvents {
 public:
  using DragId = std::uintptr_t;
  static constexpr std::int64_t kOverIntervalMs = 50;

  explicit FileDropEvents(EventSink& sink) : sink_(sink) {}

  void motion(DragId drag, std::int64_t now_ms);
  // The toolkit reports a leave just before a drop too, so the "leave" waits for settle().
  void leave(DragId drag);
  // Called once the toolkit has nothing more to say about the leave: no drop followed it.
  void settle();
  // True when `drag` is the one the page follows: its files should now be asked for.
  bool drop(DragId drag);
  // The dropped drag's files. True when the page got them as a "drop"; without any file the drag
  // ends as a "leave".
  bool received(DragId drag, const std::vector<std::string>& paths);

  bool dragging() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Over, Leaving, Dropped };
  void send_motion(const char* type);
  void end_with_leave();

  EventSink& sink_;
  State state_ = State::Idle;
  DragId drag_ = 0;
  bool over_sent_ = false;
  std::int64_t last_over_ms_ = 0;
};

}  // namespace vyt::linux_platform
