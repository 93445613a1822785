#pragma once
// The page's word that the file input it is about to click wants a folder. WebKit asks the shell
// for files the same way for a folder input and a plain one; the page says so just before the
// click, and the next file chooser request alone takes the word.
#include <chrono>
#include <optional>

namespace vyt {

class FolderInputRequest {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for the click that follows the word; short enough that a later plain input never
  // gets a folder chooser because a folder input's click went nowhere.
  static constexpr std::chrono::seconds kLifetime{5};

  void arm(Clock::time_point now) { armed_at_ = now; }
  // Whether this file chooser request is for a folder; the word is spent either way.
  bool take(Clock::time_point now);

 private:
  std::optional<Clock::time_point> armed_at_;
};

}  // namespace vyt
