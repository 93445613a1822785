#include "platform/linux/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <glib/gstdio.h>

#include "platform/linux/file_system.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/pixbuf.h"
#include "platform/linux/x11.h"

namespace vyt::linux_platform {
namespace {

constexpr char kItemIdKey[] = "vyt-tray-item-id";

// Whether a StatusNotifier watcher runs on the session bus. Without a bus address nothing is
// asked: GLib would otherwise try to start a bus of its own.
bool status_notifier_host_present() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The menu both kinds of icon show: plain items, in order, each reporting its id.
GtkWidget* build_menu(const std::vector<TrayMenuItem>& items, const Tray::Handlers& handlers) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer fn) {
                       auto* on_item = static_cast<std::function<void(const std::string&)>*>(fn);
                       if (*on_item) (*on_item)(static_cast<const char*>(g_object_get_data(G_OBJECT(w), kItemIdKey)));
                     }),
                     const_cast<std::function<void(const std::string&)>*>(&handlers.on_menu_item));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class StatusIconTray final : public Tray {
 public:
  StatusIconTray(const std::string& id, std::span<const unsigned char> png, const std::string& tooltip,
                 Handlers handlers)
      : handlers_(std::move(handlers)) {
    auto pixbuf = pixbuf_from_png(png);
    icon_ = GObjectPtr<GtkStatusIcon>::adopt(pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf.get())
                                                   : gtk_status_icon_new_from_icon_name("application-x-executable"));
    // The icon's window is made, and embedded by the notification area, as the icon is created.
    // GTK's own naming unrealizes that window and makes it anew, whose mapping then trips GDK's
    // assertion on every start: the class is set on the window in place instead.
    x11_set_window_class(gtk_status_icon_get_x11_window_id(icon_.get()), id.c_str());
    gtk_status_icon_set_title(icon_.get(), tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
    g_signal_connect(icon_.get(), "button-release-event",
                     G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer self) -> gboolean {
                       auto* me = static_cast<StatusIconTray*>(self);
                       if (event->button == GDK_BUTTON_PRIMARY && me->handlers_.on_left_click) {
                         me->handlers_.on_left_click();
                       }
                       return FALSE;
                     }),
                     this);
    g_signal_connect(icon_.get(), "popup-menu",
                     G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer self) {
                       auto* me = static_cast<StatusIconTray*>(self);
                       if (!me->menu_) return;
                       gtk_menu_popup(GTK_MENU(me->menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                                      icon, button, time);
                     }),
                     this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }
  ~StatusIconTray() override {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    if (menu_) gtk_widget_destroy(menu_.get());
  }

  bool shown() const override { return gtk_status_icon_is_embedded(icon_.get()); }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    GtkWidget* menu = build_menu(items, handlers_);
    menu_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu)));
  }

 private:
  Handlers handlers_;
  GObjectPtr<GtkStatusIcon> icon_;
  GObjectPtr<GtkWidget> menu_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

class IndicatorTray final : public Tray {
 public:
  IndicatorTray(const std::string& id, std::span<const unsigned char> png, const std::string& tooltip,
                const std::string& cache_dir, Handlers handlers)
      : handlers_(std::move(handlers)) {
    // The host draws the icon from a file of ours: write it where it can read it.
    PosixFileSystem files;
    (void)files.mkdir(cache_dir, true);
    (void)files.write_file(cache_dir + "/tray-icon.png", std::vector<std::uint8_t>(png.begin(), png.end()), false);
    indicator_ = GObjectPtr<AppIndicator>::adopt(
        app_indicator_new_with_path(id.c_str(), "tray-icon", APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                    cache_dir.c_str()));
    app_indicator_set_title(indicator_.get(), tooltip.c_str());
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    g_signal_connect(indicator_.get(), "connection-changed",
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer self) {
                       static_cast<IndicatorTray*>(self)->connected_ = connected;
                     }),
                     this);
  }
  ~IndicatorTray() override {
    g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  }

  bool shown() const override { return connected_; }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    GtkWidget* menu = build_menu(items, handlers_);
    menu_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu)));
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
  }

 private:
  Handlers handlers_;
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  bool connected_ = true;  // a watcher was found at start; the signal says when that changes
};

}  // namespace

std::unique_ptr<Tray> Tray::create(const std::string& id, std::span<const unsigned char> png,
                                   const std::string& tooltip, const std::string& cache_dir, Handlers handlers) {
  if (!x11_tray_manager_present() && status_notifier_host_present()) {
    return std::make_unique<IndicatorTray>(id, png, tooltip, cache_dir, std::move(handlers));
  }
  // Also without any notification area: the status icon embeds itself once one starts.
  return std::make_unique<StatusIconTray>(id, png, tooltip, std::move(handlers));
}

}  // namespace vyt::linux_platform
