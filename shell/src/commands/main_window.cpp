/*
 * Turns window steps into command answers: the show and hide commands pass a failed step's error
 * on, while the reveal carries on past it.
 */
#include "commands/main_window.h"

namespace vyt {

JsonResult show_main_window(WindowOps& windows) {
  if (!windows.exists(kMainWindow)) return nlohmann::json(nullptr);
  // Each Status is tested before the next step, so a failed show returns without focus being
  // tried.
  if (Status s = windows.show(kMainWindow); !s) return JsonResult::failure(s.error());
  if (Status s = windows.focus(kMainWindow); !s) return JsonResult::failure(s.error());
  return nlohmann::json(nullptr);
}

JsonResult hide_main_window(WindowOps& windows) {
  if (!windows.exists(kMainWindow)) return nlohmann::json(nullptr);
  if (Status s = windows.hide(kMainWindow); !s) return JsonResult::failure(s.error());
  return nlohmann::json(nullptr);
}

void reveal_main_window(WindowOps& windows) {
  if (!windows.exists(kMainWindow)) return;
  (void)windows.unminimize(kMainWindow);
  (void)windows.show(kMainWindow);
  (void)windows.focus(kMainWindow);
}

}  // namespace vyt
