#pragma once
#include <functional>
#include <optional>
#include <string>

namespace vyt {

enum class MessageKind { Info, Warning, Error };

// Where a save dialog starts: a folder and a name in it (either may be empty).
struct SaveDialogStart {
  std::string folder;
  std::string name;
};

// Native dialogs. Non-blocking: the answer arrives through the callback on the UI thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(const std::string& title, const std::string& text, MessageKind kind,
                       std::function<void()> closed) = 0;
  virtual void confirm(const std::string& title, const std::string& text, const std::string& ok_label,
                       const std::string& cancel_label, std::function<void(bool)> answered) = 0;
  // The file chooser for saving, asking before it replaces a file: the chosen absolute path, or
  // nothing when the user cancels.
  virtual void save_file(const std::string& title, const SaveDialogStart& start,
                         std::function<void(std::optional<std::string>)> chosen) = 0;
  // The file chooser for a folder, starting in `start_folder` when one is given.
  virtual void pick_folder(const std::string& title, const std::string& start_folder,
                           std::function<void(std::optional<std::string>)> chosen) = 0;
};

}  // namespace vyt
