#pragma once
// What the X11 backend adds. Kept apart: Xlib's macros (Status, None, ...) clash with our names.
#include <gtk/gtk.h>

#include <optional>

namespace vyt::linux_platform {

// A time stamp the window manager accepts as recent, for raising a window from outside any input
// event (a hand-over); GDK_CURRENT_TIME where the window is not an X11 one.
guint32 x11_server_time(GtkWidget* widget);

// Whether an XEmbed notification area (a system tray manager) runs on the default screen.
bool x11_tray_manager_present();

// Whether the X server lets clients draw with the GPU: it offers DRI3, DRI2 or NVIDIA's GLX. One
// request to the server; nothing where the display is not X11.
std::optional<bool> x11_direct_rendering(GdkDisplay* display);

// Names an X11 window's class (WM_CLASS, name and class alike) in place; nothing elsewhere.
void x11_set_window_class(guint32 xid, const char* name);

}  // namespace vyt::linux_platform
