#include "platform/linux/opener.h"

#include <gio/gio.h>
#include <glib.h>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {
namespace {

// One start of xdg-open: answered once, by its end or by the timer, whichever comes first; freed
// when the process has ended (the child watch also reaps it).
struct Launch {
  Opener::Opened done;
  guint timer = 0;
  bool answered = false;

  void answer(Status status) {
    if (answered) return;
    answered = true;
    if (done) done(std::move(status));
  }
};

Status exit_status(gint wait_status) {
  GError* error = nullptr;
  if (g_spawn_check_wait_status(wait_status, &error)) return ok_status();
  std::string text = "xdg-open 未能打开（";
  if (error->domain == G_SPAWN_EXIT_ERROR) text += "退出状态 " + std::to_string(error->code);
  else text += error->message;
  g_error_free(error);
  return fail(text + "）");
}

void spawn_xdg_open(const std::string& target, unsigned still_running_ms, Opener::Opened done) {
  GCharPtr program(g_find_program_in_path("xdg-open"));
  if (!program) return done(fail("未找到 xdg-open，无法打开系统浏览器"));
  // A target that starts with "-" would read as an option of xdg-open.
  if (!target.empty() && target.front() == '-') return done(fail("refusing to open \"" + target + "\""));
  char* argv[] = {program.get(), const_cast<char*>(target.c_str()), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  if (!g_spawn_async(nullptr, argv, nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr,
                     nullptr, &pid, &error)) {
    return done(fail(take_error_text(error, "xdg-open could not be started")));
  }
  auto* launch = new Launch{std::move(done)};
  launch->timer = g_timeout_add(
      still_running_ms,
      +[](gpointer data) -> gboolean {
        auto* l = static_cast<Launch*>(data);
        l->timer = 0;
        l->answer(ok_status());
        return G_SOURCE_REMOVE;
      },
      launch);
  g_child_watch_add(
      pid,
      +[](GPid ended, gint wait_status, gpointer data) {
        auto* l = static_cast<Launch*>(data);
        g_spawn_close_pid(ended);
        if (l->timer != 0) g_source_remove(l->timer);
        l->answer(exit_status(wait_status));
        delete l;
      },
      launch);
}

// Whether the desktop knows an application for the address's scheme. xdg-open without one tries
// every browser it has heard of before it gives up, tens of seconds in which the page can only
// say that it is opening; GIO's answer is at hand at once. An address with no scheme is left to
// xdg-open.
bool scheme_has_handler(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return true;
  auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
  return static_cast<bool>(app);
}

}  // namespace

void XdgOpener::open_url(const std::string& url, Opened done) {
  if (!scheme_has_handler(url)) return done(fail("没有可打开此地址的应用（未设置默认浏览器）"));
  spawn_xdg_open(url, still_running_ms_, std::move(done));
}
void XdgOpener::open_path(const std::string& path, Opened done) { spawn_xdg_open(path, still_running_ms_, std::move(done)); }

}  // namespace vyt::linux_platform
