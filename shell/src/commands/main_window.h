#pragma once
// The program's own operations on its one window.
#include <string_view>

#include "bridge/answer.h"
#include "platform/window_ops.h"

namespace vyt {

inline constexpr std::string_view kMainWindow = "main";

// Show then focus; the first failure is the answer; no window → null. Leaves a minimized window minimized.
JsonResult show_main_window(WindowOps& windows);
// Hide; its failure is the answer; no window → null.
JsonResult hide_main_window(WindowOps& windows);
// Unminimize, show, focus, each tried whatever the one before did; every failure is dropped and a
// missing window means nothing happens. Used by the tray and by a second launch.
void reveal_main_window(WindowOps& windows);

}  // namespace vyt
