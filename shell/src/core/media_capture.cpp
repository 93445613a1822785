/*
 * Refuses unless every condition holds, so a request naming no device fails too.
 */
#include "core/media_capture.h"

namespace vyt {

bool media_capture_allowed(const MediaCaptureAsk& ask, bool own_origin) {
  return own_origin && ask.microphone && !ask.camera && !ask.screen;
}

}  // namespace vyt
