/*
 * Checks that capture is allowed for one combination only: the microphone by itself, asked for by
 * the program's own page.
 */
#include "core/media_capture.h"
#include <gtest/gtest.h>

namespace {

struct CaptureCase {
  const char* name;
  // The braces in the table fill it as microphone, camera, screen, as the names of the cases show.
  vyt::MediaCaptureAsk ask;
  bool own_origin;
  bool allowed;
};

TEST(MediaCapture, OnlyTheOwnPagesMicrophoneAlone) {
  const CaptureCase cases[] = {
      {"microphone, own page", {true, false, false}, true, true},
      {"microphone, another page", {true, false, false}, false, false},
      {"camera", {false, true, false}, true, false},
      {"microphone and camera", {true, true, false}, true, false},
      {"screen", {false, false, true}, true, false},
      {"microphone and screen", {true, false, true}, true, false},
      {"nothing named", {false, false, false}, true, false},
  };
  for (const CaptureCase& c : cases) EXPECT_EQ(vyt::media_capture_allowed(c.ask, c.own_origin), c.allowed) << c.name;
}

}  // namespace
