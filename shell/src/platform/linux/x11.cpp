/*
 * Wraps the X11 calls for a program that may also run on another GDK backend. Each function checks
 * at run time that its window or display is an X11 one, and otherwise does nothing or returns a
 * neutral value, as it does when GDK lacks X11.
 */
#include "platform/linux/x11.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#endif

namespace vyt::linux_platform {

guint32 x11_server_time(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#endif
  return GDK_CURRENT_TIME;
}

bool x11_tray_manager_present() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // Each screen has its own selection, held by its tray manager: screen 0 gives
  // _NET_SYSTEM_TRAY_S0.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
#else
  return false;
#endif
}

void x11_set_window_class(guint32 xid, const char* name) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) || xid == 0) return;
  // XClassHint wants writable strings, hence the copy, which serves as both instance and class
  // name.
  std::string text(name);
  XClassHint hint{text.data(), text.data()};
  XSetClassHint(GDK_DISPLAY_XDISPLAY(display), xid, &hint);
#else
  (void)xid;
  (void)name;
#endif
}

// Empty means the question does not apply; false means an X server offering none of the three
// extensions.
std::optional<bool> x11_direct_rendering(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(x, extension, &opcode, &event, &error)) return true;
  }
  return false;
#else
  (void)display;
  return std::nullopt;
#endif
}

}  // namespace vyt::linux_platform
