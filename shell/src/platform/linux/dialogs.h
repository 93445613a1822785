#pragma once
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace vyt::linux_platform {

// Message boxes and file choosers over the main window (GTK's own dialogs, not a desktop portal).
// They never block: each answer arrives through its callback.
class GtkDialogs final : public Dialogs {
 public:
  // `parent` names the window boxes belong to (it may be hidden, or gone: then they stand alone).
  GtkDialogs(std::string default_title, std::function<GtkWindow*()> parent)
      : default_title_(std::move(default_title)), parent_(std::move(parent)) {}

  void message(const std::string& title, const std::string& text, MessageKind kind,
               std::function<void()> closed) override;
  void confirm(const std::string& title, const std::string& text, const std::string& ok_label,
               const std::string& cancel_label, std::function<void(bool)> answered) override;
  void save_file(const std::string& title, const SaveDialogStart& start,
                 std::function<void(std::optional<std::string>)> chosen) override;
  void pick_folder(const std::string& title, const std::string& start_folder,
                   std::function<void(std::optional<std::string>)> chosen) override;

 private:
  GtkWidget* make(const std::string& title, const std::string& text, GtkMessageType type);
  GtkWidget* chooser(const std::string& title, GtkFileChooserAction action, const char* accept_label);

  std::string default_title_;
  std::function<GtkWindow*()> parent_;
};

}  // namespace vyt::linux_platform
