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
// icon, which reports its own clicks. Where only a StatusNotifier host runs, an item of our own on
// the session bus, whose Activate (the host's left click) counts as the left click and whose menu
// the host shows from a dbusmenu.
class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> on_menu_item;
    std::function<void()> on_left_click;  // the left button was released over the icon, or the item activated
  };

  virtual ~Tray() = default;
  // Whether a notification area shows the icon now (and so can bring a hidden window back).
  virtual bool shown() const = 0;
  virtual void set_menu(const std::vector<TrayMenuItem>& items) = 0;

  // `png` is the icon image.
  static std::unique_ptr<Tray> create(const std::string& id, std::span<const unsigned char> png,
                                      const std::string& tooltip, Handlers handlers);
};

}  // namespace vyt::linux_platform
