#pragma once
// Which capture requests of a page the program grants: meetings record the microphone, and
// nothing ever needs a camera or the screen.

namespace vyt {

struct MediaCaptureAsk {
  bool microphone = false;
  bool camera = false;
  bool screen = false;
};

// Only the application's own top page, and only for the microphone alone: a request that also
// asks for a camera or the screen is refused whole.
bool media_capture_allowed(const MediaCaptureAsk& ask, bool own_origin);

}  // namespace vyt
