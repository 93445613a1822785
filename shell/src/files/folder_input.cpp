/*
 * Clears the armed time before judging it, so even an expired word is spent; exactly kLifetime
 * still counts.
 */
#include "files/folder_input.h"

namespace vyt {

bool FolderInputRequest::take(Clock::time_point now) {
  if (!armed_at_) return false;
  const auto armed = *armed_at_;
  armed_at_.reset();
  return now >= armed && now - armed <= kLifetime;
}

}  // namespace vyt
