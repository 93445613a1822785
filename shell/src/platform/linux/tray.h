#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vyt::linux_platform {

struct TrayMenuItem {
  std::string id;  // compared whole and case-sensitively by the handler
  std::string text;
};

// The notification-area icon with its menu. Where an XEmbed notification area runs, GTK's status
// icon, which reports its own clicks: a left click revealing the window is ours to decide. Where
// only a StatusNotifier host runs, an application indicator, whose host decides what a click does.
class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> on_menu_item;
    std::function<void()> on_left_click;  // the left button was released over the icon
  };

  virtual ~Tray() = default;
  // Whether a notification area shows the icon now (and so can bring a hidden window back).
  virtual bool shown() const = 0;
  virtual void set_menu(const std::vector<TrayMenuItem>& items) = 0;

  // `png` is the icon image, `cache_dir` a folder of the user's where an indicator's host can read
  // the image from.
  static std::unique_ptr<Tray> create(const std::string& id, std::span<const unsigned char> png,
                                      const std::string& tooltip, const std::string& cache_dir, Handlers handlers);
};

}  // namespace vyt::linux_platform
