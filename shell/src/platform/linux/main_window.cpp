/*
 * Builds the GTK toplevel window around the given content and carries out window operations
 * addressed to it by label. Each labelled operation first goes through find, which fails for a
 * foreign label or once the window is destroyed, so GTK is not handed a null window. The signal
 * handlers hold a plain pointer to this object; the destructor destroys the window first, while
 * the members they use still exist.
 */
#include "platform/linux/main_window.h"

#include <cmath>

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/pixbuf.h"
#include "platform/linux/x11.h"

namespace vyt::linux_platform {
namespace {

// Rounds to the nearest integer, halves away from zero: 799.5 gives 800, where a plain cast would
// give 799.
int logical(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, GtkWidget* content,
                       const std::vector<std::span<const unsigned char>>& icons, std::function<void()> on_close_request)
    : label_(config.label), on_close_request_(std::move(on_close_request)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, logical(config.width), logical(config.height));
  // One limit is enough to set the hint; the other becomes 0. A minimum height of 400 alone gives
  // 0 by 400.
  if (config.min_width || config.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = logical(config.min_width.value_or(0));
    geometry.min_height = logical(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(w, config.resizable);
  gtk_window_set_decorated(w, config.decorations);

  GList* list = nullptr;
  std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
  for (auto png : icons) {
    if (auto icon = pixbuf_from_png(png)) {
      list = g_list_append(list, icon.get());
      // The list only borrows its pointers, so this vector must keep the icons alive until the
      // window has taken its own references.
      pixbufs.push_back(std::move(icon));
    }
  }
  if (list) gtk_window_set_icon_list(w, list);  // takes references of its own
  g_list_free(list);

  gtk_container_add(GTK_CONTAINER(window_), content);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* me = static_cast<MainWindow*>(self);
                     if (me->on_close_request_) me->on_close_request_();
                     return TRUE;  // the window itself is never closed by the user
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     // From here on find reports failure, gtk() returns null and a second
                     // destroy() does nothing.
                     static_cast<MainWindow*>(self)->window_ = nullptr;
                   }),
                   this);
  // Showing a window does not show its child, so the content is made visible even when the window
  // starts hidden; a later show() then needs only the window.
  gtk_widget_show(content);
  if (config.visible) gtk_widget_show(window_);
}

MainWindow::~MainWindow() { destroy(); }

void MainWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);  // the "destroy" handler clears window_
}

Status MainWindow::find(std::string_view label) const {
  if (label != label_ || !window_) return fail("window not found: " + std::string(label));
  return ok_status();
}

bool MainWindow::exists(std::string_view label) { return find(label).ok(); }

Status MainWindow::unminimize(std::string_view label) {
  auto found = find(label);
  if (found) gtk_window_deiconify(GTK_WINDOW(window_));
  return found;
}

Status MainWindow::show(std::string_view label) {
  auto found = find(label);
  if (found) gtk_widget_show(window_);
  return found;
}

Status MainWindow::focus(std::string_view label) {
  auto found = find(label);
  // Window managers may refuse focus to a request with an old timestamp, hence the time from
  // x11_server_time.
  if (found) gtk_window_present_with_time(GTK_WINDOW(window_), x11_server_time(window_));
  return found;
}

Status MainWindow::hide(std::string_view label) {
  auto found = find(label);
  if (found) gtk_widget_hide(window_);
  return found;
}

Result<bool> MainWindow::is_fullscreen(std::string_view label) {
  if (auto found = find(label); !found) return Result<bool>::failure(found.error());
  // A window never shown has no state yet: it is not full-screen.
  GdkWindow* window = gtk_widget_get_window(window_);
  return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

}  // namespace vyt::linux_platform
