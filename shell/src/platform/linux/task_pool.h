#pragma once
#include <functional>

#include <glib.h>

#include "platform/task_pool.h"

namespace vyt::linux_platform {

// Worker threads from GLib's pool; answers return through the main context the pool was made on,
// which the UI thread runs.
class GlibTaskPool final : public TaskPool {
 public:
  explicit GlibTaskPool(GMainContext* ui = g_main_context_default());
  GlibTaskPool(const GlibTaskPool&) = delete;
  GlibTaskPool& operator=(const GlibTaskPool&) = delete;
  ~GlibTaskPool() override;

  void spawn(std::function<void()> task) override;
  void post_to_ui(std::function<void()> fn) override;

 private:
  GMainContext* ui_;
  GThreadPool* pool_;
};

}  // namespace vyt::linux_platform
