/* A StatusNotifier watcher for the desktop tests, as a panel of today's desktops runs one: it owns
 * org.kde.StatusNotifierWatcher on the session bus, takes items' registrations and counts a host
 * as registered, so items show themselves there.
 * Usage: sni-watcher
 * Prints "watching" once it owns the name, and "item <bus name> <object path>" for every item that
 * registers (a service given as a path is the sender's; a name, the item's default path). */
#include <gio/gio.h>
#include <stdio.h>

static const char kXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static GPtrArray* items;

static void on_method(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer user) {
  (void)path, (void)iface, (void)user;
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = NULL;
    g_variant_get(params, "(&s)", &service);
    const gboolean is_path = service[0] == '/';
    gchar* item = g_strdup_printf("%s%s", is_path ? sender : service, is_path ? service : "/StatusNotifierItem");
    g_ptr_array_add(items, item);
    printf("item %s %s\n", is_path ? sender : service, is_path ? service : "/StatusNotifierItem");
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item), NULL);
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_property(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                             const gchar* name, GError** error, gpointer user) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)error, (void)user;
  if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
    return g_variant_new_strv((const gchar* const*)items->pdata, (gssize)items->len);
  }
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

static void on_bus(GDBusConnection* bus, const gchar* name, gpointer user) {
  (void)name, (void)user;
  static const GDBusInterfaceVTable vtable = {on_method, on_property, NULL, {0}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, NULL);
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, NULL, NULL, NULL);
  g_dbus_node_info_unref(node);
}

static void on_name(GDBusConnection* bus, const gchar* name, gpointer user) {
  (void)bus, (void)name, (void)user;
  printf("watching\n");
}

static void on_lost(GDBusConnection* bus, const gchar* name, gpointer loop) {
  (void)bus;
  fprintf(stderr, "could not own %s\n", name);
  g_main_loop_quit(loop);
}

int main(void) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  items = g_ptr_array_new_with_free_func(g_free);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, loop, NULL);
  g_main_loop_run(loop);
  return 1;
}
