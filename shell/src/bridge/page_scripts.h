#pragma once
// Scripts every page of the main window runs before its own code (top frame only).

namespace vyt {

// `window.__VYT_SHELL__`: the marker the page tests for, and the entry of events from the shell.
extern const char kMarkerScript[];
// `window.alert` and `window.confirm` as native message boxes.
extern const char kDialogScript[];
// Links meant for a new window (target _blank, or Ctrl/Shift held) go to the system's opener.
extern const char kLinkScript[];

}  // namespace vyt
