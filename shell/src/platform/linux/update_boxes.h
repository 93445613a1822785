#pragma once
#include <functional>
#include <string>

#include "platform/task_pool.h"
#include "updater/update_flows.h"

namespace vyt::linux_platform {

// The tray's update flow on this desktop: information boxes of their own (no parent window),
// shown by the UI thread while the flow's worker thread waits where it must; its lines go to
// standard output.
class GtkTrayUpdateUi final : public updater::TrayUpdateUi {
 public:
  // `restart` runs on the UI thread.
  GtkTrayUpdateUi(TaskPool& tasks, std::function<void()> restart)
      : tasks_(tasks), restart_(std::move(restart)) {}

  void show(const std::string& title, const std::string& message) override;
  void show_and_wait(const std::string& title, const std::string& message) override;
  bool ask(const std::string& title, const std::string& message, const std::string& ok_label,
           const std::string& cancel_label) override;
  void print_line(const std::string& line) override;
  void log_line(const std::string& line) override;
  void restart() override;

 private:
  TaskPool& tasks_;
  std::function<void()> restart_;
};

}  // namespace vyt::linux_platform
