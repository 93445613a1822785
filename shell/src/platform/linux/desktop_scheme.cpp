/*
 * Mirrors the portal's color scheme into GTK's prefer-dark setting through a chain of asynchronous
 * steps. The constructor asks for the session bus, connected subscribes to changes and sends the
 * first read, and both answers and change signals pass through scheme_of to apply. The callbacks
 * carry a bare pointer to the object, so the destructor cancels pending calls and ends the
 * subscription. A cancelled call still reaches its callback later, but with an error, and that
 * path never touches the object.
 */
#include "platform/linux/desktop_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";
// A portal that is started on demand gets this long to answer; the page follows a late answer.
constexpr int kReadTimeoutMs = 5000;

// The portal's values: 0 no preference, 1 dark, 2 light. Read wraps the value in a second variant.
std::optional<guint32> scheme_of(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  // Unwraps as many layers as there are, so one function serves all three sources. Dark arrives as
  // a plain 1 from the change signal, in one variant from ReadOne and in two from Read; the loop
  // runs zero, one and two times. The extra reference taken above lets each round release its own
  // layer while the caller keeps its value.
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<guint32> scheme;
  // A value of another type leaves the result empty, which apply ignores.
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

class PortalScheme final : public DesktopScheme {
 public:
  PortalScheme() : cancel_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    g_bus_get(G_BUS_TYPE_SESSION, cancel_.get(), +[](GObject*, GAsyncResult* result, gpointer self) {
      GError* error = nullptr;
      GDBusConnection* bus = g_bus_get_finish(result, &error);
      if (!bus) {
        // Cancelled with its object, or no session bus: the style stays GTK's own.
        g_error_free(error);
        return;
      }
      static_cast<PortalScheme*>(self)->connected(GObjectPtr<GDBusConnection>::adopt(bus));
    }, this);
  }

  ~PortalScheme() override {
    g_cancellable_cancel(cancel_.get());
    // The id stays 0 until connected has subscribed, so an object destroyed before that has
    // nothing to end.
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  }

 private:
  void connected(GObjectPtr<GDBusConnection> bus) {
    bus_ = std::move(bus);
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean prefer_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    // Saved before the portal's first value is applied, since apply overwrites this same setting
    // and needs the original for "no preference".
    gtk_had_dark_ = prefer_dark;
    // Subscribed before the first read, so that a change in between is not missed.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalName, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer self) {
          // g_variant_get requires a matching type, so a signal of another shape is dropped first.
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
          const gchar* space = nullptr;
          const gchar* key = nullptr;
          GVariant* value = nullptr;
          g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
          // The subscription already filters on the namespace, but other keys of that namespace
          // arrive here too.
          if (g_strcmp0(space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
            static_cast<PortalScheme*>(self)->apply(scheme_of(value));
          }
          g_variant_unref(value);
        },
        this, nullptr);
    read("ReadOne");
  }

  // ReadOne first; a portal older than it answers Read alone.
  void read(const char* method) {
    g_dbus_connection_call(
        bus_.get(), kPortalName, kPortalPath, kSettings, method, g_variant_new("(ss)", kNamespace, kKey),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, cancel_.get(),
        g_strcmp0(method, "ReadOne") == 0 ? &PortalScheme::read_one_done : &PortalScheme::read_done, this);
  }

  static void read_one_done(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // Only an unknown method leads to a second try. A timeout or a cancellation goes on to
    // answered with its error, so self is not used after the object is gone.
    if (!answer && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      g_error_free(error);
      static_cast<PortalScheme*>(self)->read("Read");
      return;
    }
    answered(answer, error, self);
  }

  static void read_done(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    answered(answer, error, self);
  }

  // No portal, a portal without the setting, or the object gone (cancelled): nothing changes.
  static void answered(GVariant* answer, GError* error, gpointer self) {
    if (!answer) {
      g_error_free(error);
      return;
    }
    GVariant* value = g_variant_get_child_value(answer, 0);
    static_cast<PortalScheme*>(self)->apply(scheme_of(value));
    g_variant_unref(value);
    g_variant_unref(answer);
  }

  void apply(std::optional<guint32> scheme) {
    if (!scheme) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // Dark (1) sets TRUE and light (2) FALSE; 0 and unknown values restore what GTK had at the
    // start. Going from 1 to 0 on a desktop that began with FALSE therefore ends at FALSE.
    const gboolean dark = *scheme == 1 ? TRUE : *scheme == 2 ? FALSE : gtk_had_dark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  }

  // Shared by the bus lookup and the reads, so one cancel in the destructor stops whichever is
  // pending.
  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  gboolean gtk_had_dark_ = FALSE;
};

}  // namespace

std::unique_ptr<DesktopScheme> DesktopScheme::follow() { return std::make_unique<PortalScheme>(); }

}  // namespace vyt::linux_platform
