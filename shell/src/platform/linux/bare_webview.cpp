// The least WebKitGTK program: one window with one web view showing an empty page that holds the
// sign-in form's first field, so that the start-up benchmark can time both programs alike. Started
// with WEBKIT_INSPECTOR_SERVER and --automation, the benchmark's driver attaches to it. With
// --like-program its web view has the program's settings (no page cache, media streams, the
// program's compositing choice), so that the two compare like for like; without, WebKit's defaults.
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/gl_probe.h"

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>bare</title></head>"
    "<body><form><input placeholder=\"请输入账号\"></form></body></html>";

WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vyt-bare-webview");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  bool like_program = false;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::string_view(argv[i]) == "--automation";
    like_program = like_program || std::string_view(argv[i]) == "--like-program";
  }
  gtk_init(&argc, &argv);

  // Its data on disk under the user's data and cache folders, as the program keeps its own, so
  // that neither side's memory holds what the other keeps on disk.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "vyt-bare-webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "vyt-bare-webview", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                    "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation, nullptr));
  if (like_program) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    vyt::linux_platform::apply_compositing(settings, vyt::linux_platform::probe_compositing(gdk_display_get_default()).choice);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), nullptr);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 680);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
