#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "context/app_config.h"
#include "platform/window_ops.h"

namespace vyt::linux_platform {

// The one window, labelled by the configuration ("main"), hosting the web view.
class MainWindow final : public WindowOps {
 public:
  // `icons` are PNG images of the window icon in several sizes. A close request is always refused
  // and handed to `on_close_request`, which decides between hiding and ending the program.
  MainWindow(const WindowConfig& config, GtkWidget* content, const std::vector<std::span<const unsigned char>>& icons,
             std::function<void()> on_close_request);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override;

  GtkWindow* gtk() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  void destroy();  // for the program's end: no close request is raised

  bool exists(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status show(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status hide(std::string_view label) override;
  Result<bool> is_fullscreen(std::string_view label) override;

 private:
  Status find(std::string_view label) const;

  std::string label_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroy()
  std::function<void()> on_close_request_;
};

}  // namespace vyt::linux_platform
