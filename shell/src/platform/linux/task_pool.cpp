#include "platform/linux/task_pool.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace vyt::linux_platform {
namespace {

using Fn = std::function<void()>;

// A task that throws must not take the process down with it; its caller has no one to tell.
void run_guarded(Fn& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "task failed\n");
  }
}

void run_task(gpointer data, gpointer) {
  std::unique_ptr<Fn> fn(static_cast<Fn*>(data));
  run_guarded(*fn);
}

gboolean run_on_ui(gpointer data) {
  run_guarded(*static_cast<Fn*>(data));
  return G_SOURCE_REMOVE;
}

void delete_fn(gpointer data) { delete static_cast<Fn*>(data); }

}  // namespace

GlibTaskPool::GlibTaskPool(GMainContext* ui)
    : ui_(g_main_context_ref(ui)), pool_(g_thread_pool_new(run_task, nullptr, -1, FALSE, nullptr)) {}

GlibTaskPool::~GlibTaskPool() {
  // Waits for the tasks already started; the program's exit path does not come here with any running.
  g_thread_pool_free(pool_, FALSE, TRUE);
  g_main_context_unref(ui_);
}

void GlibTaskPool::spawn(std::function<void()> task) {
  g_thread_pool_push(pool_, new Fn(std::move(task)), nullptr);
}

void GlibTaskPool::post_to_ui(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_on_ui, new Fn(std::move(fn)), delete_fn);
  g_source_attach(source, ui_);
  g_source_unref(source);
}

}  // namespace vyt::linux_platform
