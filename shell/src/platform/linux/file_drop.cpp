#include "platform/linux/file_drop.h"

#include <glib.h>

#include "core/utf8.h"

namespace vyt::linux_platform {

namespace {

// The path of a file: URI of this machine; empty for anything else.
std::string local_path(const std::string& uri) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  // A path of another machine names nothing here.
  const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
  std::string result = path && local ? path : "";
  g_free(path);
  g_free(host);
  return result;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths = local_paths_from_uri_list(uri_list);
  std::erase_if(paths, [](const std::string& path) { return !is_valid_utf8(path); });
  return paths;
}

std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list) {
  // One URI a line (CRLF, though LF alone is common), "#" starting a comment line. Some sources
  // count the terminating NUL in the data.
  uri_list = uri_list.substr(0, uri_list.find('\0'));
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (std::string path = local_path(std::string(line)); !path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

void FileDropEvents::send_motion(const char* type) {
  // The files are known only once dropped.
  sink_.emit(kDragDropEvent, {{"type", type}, {"paths", nlohmann::json::array()}});
}

void FileDropEvents::end_with_leave() {
  state_ = State::Idle;
  sink_.emit(kDragDropEvent, {{"type", "leave"}});
}

void FileDropEvents::motion(DragId drag, std::int64_t now_ms) {
  if (state_ != State::Idle && drag != drag_) end_with_leave();
  if (state_ == State::Dropped) return;  // the same drag, already dropped: nothing more to say
  if (state_ == State::Idle) {
    state_ = State::Over;
    drag_ = drag;
    over_sent_ = false;
    send_motion("enter");
    return;
  }
  state_ = State::Over;  // back before the leave was settled: the drag never left
  if (!over_sent_ || now_ms - last_over_ms_ >= kOverIntervalMs) {
    over_sent_ = true;
    last_over_ms_ = now_ms;
    send_motion("over");
  }
}

void FileDropEvents::leave(DragId drag) {
  if (state_ == State::Over && drag == drag_) state_ = State::Leaving;
}

void FileDropEvents::settle() {
  if (state_ == State::Leaving) end_with_leave();
}

bool FileDropEvents::drop(DragId drag) {
  if (drag != drag_ || (state_ != State::Over && state_ != State::Leaving)) return false;
  state_ = State::Dropped;
  return true;
}

bool FileDropEvents::received(DragId drag, const std::vector<std::string>& paths) {
  if (state_ != State::Dropped || drag != drag_) return false;
  if (paths.empty()) {
    end_with_leave();
    return false;
  }
  state_ = State::Idle;
  sink_.emit(kDragDropEvent, {{"type", "drop"}, {"paths", paths}});
  return true;
}

}  // namespace vyt::linux_platform
