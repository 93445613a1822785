/*
 * Shows a notification-area icon with a menu, in one of two ways. When an X11 tray manager is
 * present, or no StatusNotifier watcher answers on the session bus, a GTK status icon embeds
 * itself; otherwise an item is exported over D-Bus together with a dbusmenu. Both report left
 * clicks and chosen menu ids through the same handlers, which each object stores and its callbacks
 * reach by raw pointer. The D-Bus item counts as taken only after its bus name is owned, the
 * watcher is up and the registration call has succeeded.
 */
#include "platform/linux/tray.h"

#include <unistd.h>

#include <string_view>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/pixbuf.h"
#include "platform/linux/x11.h"

namespace vyt::linux_platform {
namespace {

// Both kinds of menu keep an item's id on the menu object itself under this key, so the activation
// callback needs no lookup table.
constexpr char kItemIdKey[] = "vyt-tray-item-id";

// The session bus when a StatusNotifier watcher runs on it. Without a bus address nothing is
// asked: GLib would otherwise try to start a bus of its own.
GObjectPtr<GDBusConnection> bus_with_status_notifier_host() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return {};
  // Asks the bus daemon whether the watcher's name has an owner. The call blocks for at most 2000
  // ms, and an error or timeout counts as no watcher.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  if (!reply) return {};
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned ? bus : GObjectPtr<GDBusConnection>{};
}

// The menu both kinds of icon show: plain items, in order, each reporting its id.
GtkWidget* build_menu(const std::vector<TrayMenuItem>& items, const Tray::Handlers& handlers) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    // The widget owns its copy of the id and frees it when it goes, so the item list need not
    // outlive this call.
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    // The callback receives the address of the handler inside the caller's Handlers, not a copy.
    // That object must therefore stay in place for as long as the menu can be activated; the
    // status icon meets this by passing its own member.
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
    // A PNG that cannot be decoded still yields a visible icon, from the theme.
    icon_ = GObjectPtr<GtkStatusIcon>::adopt(pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf.get())
                                                   : gtk_status_icon_new_from_icon_name("application-x-executable"));
    // The icon's window is made, and embedded by the notification area, as the icon is created.
    // GTK's own naming unrealizes that window and makes it anew, whose mapping then trips GDK's
    // assertion on every start: the class is set on the window in place instead.
    x11_set_window_class(gtk_status_icon_get_x11_window_id(icon_.get()), id.c_str());
    gtk_status_icon_set_title(icon_.get(), tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
    // The primary button is handled on release. Returning FALSE lets GTK go on with the event.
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
                       // Until set_menu has been called there is nothing to pop up.
                       if (!me->menu_) return;
                       // The button and time of the triggering event go along so that GTK can tie
                       // the popup's grab to that click, and the icon is the argument the
                       // positioning function expects.
                       gtk_menu_popup(GTK_MENU(me->menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                                      icon, button, time);
                     }),
                     this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }
  ~StatusIconTray() override {
    // The callbacks hold a raw pointer to this object, so they are cut off before anything is torn
    // down, including the hiding of the icon.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    if (menu_) gtk_widget_destroy(menu_.get());
  }

  // Asks GTK each time, since the icon can become embedded long after it was made, once a
  // notification area starts.
  bool shown() const override { return gtk_status_icon_is_embedded(icon_.get()); }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    GtkWidget* menu = build_menu(items, handlers_);
    // A new widget has a floating reference. Sinking it gives a real one for the pointer to adopt,
    // and the assignment releases the reference to the previous menu.
    menu_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu)));
  }

 private:
  Handlers handlers_;
  GObjectPtr<GtkStatusIcon> icon_;
  GObjectPtr<GtkWidget> menu_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

// The StatusNotifierItem interface as hosts speak it. Hosts call Activate on a left click (or a
// double click, as GNOME's extension does) and show the menu the Menu property names.
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";
constexpr char kItemPath[] = "/StatusNotifierItem";
// The menu server exports at this path and the Menu property names it, so both must use the same
// constant or hosts find no menu.
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kFallbackIconName[] = "application-x-executable";

// The icon as the item carries it: ARGB32 pixels in network byte order, one image.
GVariant* icon_pixmaps(std::span<const unsigned char> png) {
  GVariantBuilder images;
  g_variant_builder_init(&images, G_VARIANT_TYPE("a(iiay)"));
  // Only 8-bit images with at least three channels are converted. In any other case the array
  // stays empty, and the IconName property falls back to a themed icon.
  if (auto pixbuf = pixbuf_from_png(png);
      pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf.get()) == 8 && gdk_pixbuf_get_n_channels(pixbuf.get()) >= 3) {
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    std::vector<guchar> argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      // Rows can be padded, so they are stepped by stride and not by width times channels. With 3
      // channels, width 2 and stride 8, pixel (1, 1) starts at 8 + 3 = 11, not at 9.
      const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
        // Alpha goes first, byte by byte, which gives network order on any machine. RGBA 10, 20,
        // 30, 128 becomes 128, 10, 20, 30; a pixel without alpha gets 255.
        argb.insert(argb.end(), {channels == 4 ? p[3] : guchar{255}, p[0], p[1], p[2]});
      }
    }
    // The byte array is copied into the variant, so the local vector may go out of scope.
    g_variant_builder_add(&images, "(ii@ay)", width, height,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  // The builder returns a floating variant. Sinking it makes the caller the owner, who must unref
  // it.
  return g_variant_ref_sink(g_variant_builder_end(&images));
}

// An item of our own on the session bus: libayatana-appindicator answers no Activate, so a left
// click there could not reveal the window. The menu goes over the bus as a dbusmenu.
class StatusNotifierTray final : public Tray {
 public:
  // The object and its menu server are set up before the bus name is requested, so a host that
  // learns of the name finds something to query. The name and watcher callbacks arrive later from
  // the main loop, in either order, and each tries to register. All of them hold a raw pointer to
  // this object, so it must not move.
  StatusNotifierTray(GObjectPtr<GDBusConnection> bus, const std::string& id, std::span<const unsigned char> png,
                     const std::string& tooltip, Handlers handlers)
      : handlers_(std::move(handlers)),
        bus_(std::move(bus)),
        id_(id),
        title_(tooltip),
        bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
        pixmaps_(icon_pixmaps(png)),
        cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (node) {
      static const GDBusInterfaceVTable vtable = {&StatusNotifierTray::on_method, &StatusNotifierTray::on_property,
                                                  nullptr, {}};
      object_id_ = g_dbus_connection_register_object(bus_.get(), kItemPath, node->interfaces[0], &vtable, this, nullptr,
                                                     &error);
      // The registration holds its own reference to the interface description, so the parsed node
      // can go.
      g_dbus_node_info_unref(node);
    }
    // Zero covers both unparsable XML and a refused registration. Returning here leaves the menu
    // server empty and the other ids zero, which set_menu and the destructor test for.
    if (object_id_ == 0) {
      g_warning("the notification-area item: %s", take_error_text(error, "cannot be registered").c_str());
      shown_ = false;
      return;
    }
    menu_server_ = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(kMenuPath));
    // With DO_NOT_QUEUE, a name that is already taken is reported as lost at once instead of
    // waiting for its owner to leave.
    name_id_ = g_bus_own_name_on_connection(
        bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer self) {
          auto* me = static_cast<StatusNotifierTray*>(self);
          me->name_owned_ = true;
          me->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer self) {
          auto* me = static_cast<StatusNotifierTray*>(self);
          me->name_owned_ = false;
          // Without its name the item cannot be reached by hosts; owning the name again registers
          // it again.
          me->shown_ = false;
        },
        this, nullptr);
    // A host that starts again (a restarted panel) learns of the item anew.
    watch_id_ = g_bus_watch_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
          auto* me = static_cast<StatusNotifierTray*>(self);
          // This also runs for a watcher that was already up when the watch began, so the first
          // registration needs no path of its own.
          me->watcher_up_ = true;
          me->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer self) {
          auto* me = static_cast<StatusNotifierTray*>(self);
          me->watcher_up_ = false;
          // The item stays exported and its name stays owned, so only the registration has to be
          // repeated when a watcher returns.
          me->shown_ = false;
        },
        this, nullptr);
  }

  ~StatusNotifierTray() override {
    // A registration call may still be in flight with a pointer to this object. Cancelling makes
    // its callback finish with the cancelled error, the one case in which it leaves that pointer
    // alone.
    g_cancellable_cancel(cancellable_.get());
    // An id of zero means the constructor returned before that step.
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (name_id_) g_bus_unown_name(name_id_);
    if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
    g_variant_unref(pixmaps_);
  }

  bool shown() const override { return shown_; }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    // There is no server when exporting the item failed, and then no host could show the menu.
    if (!menu_server_) return;
    // The whole tree is built anew on each call, and the server switches to it only once it is
    // complete.
    auto root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    for (const auto& item : items) {
      auto entry = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
      dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      g_object_set_data_full(G_OBJECT(entry.get()), kItemIdKey, g_strdup(item.id.c_str()), g_free);
      // The handler is looked up at activation through this object, and the id is read from the
      // entry that was chosen.
      g_signal_connect(entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* chosen, guint, gpointer self) {
                         auto* me = static_cast<StatusNotifierTray*>(self);
                         if (me->handlers_.on_menu_item) {
                           me->handlers_.on_menu_item(static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), kItemIdKey)));
                         }
                       }),
                       this);
      // The root takes its own reference to the entry, so the local one can end with the loop
      // body.
      dbusmenu_menuitem_child_append(root.get(), entry.get());
    }
    dbusmenu_server_set_root(menu_server_.get(), root.get());
    // The former root is released only here, after the server has been pointed at the new one.
    menu_root_ = std::move(root);
  }

 private:
  void register_with_watcher() {
    // Both the own name and the watcher are needed. Whichever callback comes first stops here, and
    // the second one makes the call; a restarted watcher passes at once because the name is still
    // owned.
    if (!name_owned_ || !watcher_up_) return;
    // The call is asynchronous, so a slow watcher does not block the UI. It passes the bus name
    // alone, which by the protocol means the item is at its standard object path.
    g_dbus_connection_call(
        bus_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
          if (reply) g_variant_unref(reply);
          // This must be checked before the object pointer is used, since cancelling happens in
          // the destructor and the object may be gone.
          if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);  // the item is gone
            return;
          }
          auto* me = static_cast<StatusNotifierTray*>(self);
          // Only a reply proves that the watcher took the item; an error reply or a timeout turns
          // the initial true into false.
          me->shown_ = reply != nullptr;
          if (error) g_warning("the notification area took no item: %s", take_error_text(error, "").c_str());
        },
        this);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<StatusNotifierTray*>(self);
    // Only the primary activation reveals the window, as only a left click on the other icon
    // does; the menu is the host's to show from the Menu property.
    if (g_strcmp0(method, "Activate") == 0 && me->handlers_.on_left_click) me->handlers_.on_left_click();
    // ContextMenu, SecondaryActivate and Scroll do nothing but still get an empty reply, so the
    // caller is not left waiting for a timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                               gpointer self) {
    auto* me = static_cast<StatusNotifierTray*>(self);
    const std::string_view p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(me->id_.c_str());
    if (p == "Title") return g_variant_new_string(me->title_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName") {
      // The themed name is given only when there are no pixels; otherwise it is empty, so that it
      // does not compete with the program's own image.
      return g_variant_new_string(g_variant_n_children(me->pixmaps_) > 0 ? "" : kFallbackIconName);
    }
    // GDBus drops one reference to a returned value that is not floating. The extra one keeps the
    // stored pixmaps alive for the next read.
    if (p == "IconPixmap") return g_variant_ref(me->pixmaps_);
    // The element type is spelled out because an empty array has no element to take it from, and
    // the value must match the declared a(iiay).
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           me->title_.c_str(), "");
    }
    // Tells hosts that the item has an activation of its own, so a left click need not just open
    // the menu.
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    // This last answer fits only properties declared as strings. One of another type added to the
    // XML needs its own branch above, or its value would not match the declared signature.
    return g_variant_new_string("");  // the overlay, attention icon and movie names: none
  }

  Handlers handlers_;
  GObjectPtr<GDBusConnection> bus_;
  std::string id_;
  std::string title_;
  std::string bus_name_;
  GVariant* pixmaps_;  // owned
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<DbusmenuServer> menu_server_;
  GObjectPtr<DbusmenuMenuitem> menu_root_;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  bool name_owned_ = false;
  bool watcher_up_ = false;
  bool shown_ = true;  // a watcher was found at start; registering says whether it took the item
};

}  // namespace

std::unique_ptr<Tray> Tray::create(const std::string& id, std::span<const unsigned char> png,
                                   const std::string& tooltip, Handlers handlers) {
  // An X11 tray manager wins even when a watcher is running as well. The bus is asked only when
  // there is none, which also spares that blocking call.
  if (!x11_tray_manager_present()) {
    if (auto bus = bus_with_status_notifier_host()) {
      return std::make_unique<StatusNotifierTray>(std::move(bus), id, png, tooltip, std::move(handlers));
    }
  }
  // Also without any notification area: the status icon embeds itself once one starts.
  return std::make_unique<StatusIconTray>(id, png, tooltip, std::move(handlers));
}

}  // namespace vyt::linux_platform
