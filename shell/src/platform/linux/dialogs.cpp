/*
 * Builds GTK message boxes and file choosers and hands each response to a callback. make and
 * chooser create the widget with its parent, title and modality; the public methods add buttons or
 * start values, attach the callback through on_response and present the window. They then return
 * at once, and the response arrives later from the main loop. on_response runs the callback first
 * and destroys the box after it, an order the file choosers depend on.
 */
#include "platform/linux/dialogs.h"

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {
namespace {

constexpr char kOk[] = "确定";
constexpr char kCancel[] = "取消";
constexpr char kSave[] = "保存";
constexpr char kChoose[] = "选择";

// The answer travels with the box and is freed with it.
template <class Fn>
void on_response(GtkWidget* dialog, Fn fn) {
  // A signal handler carries only a plain pointer, so the callable moves to the heap, and the
  // handler deletes it after its one call.
  auto* held = new Fn(std::move(fn));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // Only the first answer counts; destroying the box below emits no second one.
        g_signal_handlers_disconnect_by_data(d, data);
        (*static_cast<Fn*>(data))(response);
        delete static_cast<Fn*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      held, nullptr, G_CONNECT_DEFAULT);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  // Info ends here, as would a value outside the enum.
  return GTK_MESSAGE_INFO;
}

}  // namespace

GtkWidget* GtkDialogs::make(const std::string& title, const std::string& text, GtkMessageType type) {
  // Asked anew for each box, because the window may have gone since the last one.
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  // The text goes in as an argument of "%s", so a percent sign in it, as in "50% done", is shown
  // as written and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? default_title_.c_str() : title.c_str());
  // Modal only over a parent; a box that stands alone blocks no other window and is centred on the
  // screen instead.
  gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  return dialog;
}

void GtkDialogs::message(const std::string& title, const std::string& text, MessageKind kind,
                         std::function<void()> closed) {
  GtkWidget* dialog = make(title, text, message_type(kind));
  gtk_dialog_add_button(GTK_DIALOG(dialog), kOk, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The response code is ignored: the OK button and closing the box both count as closed.
  on_response(dialog, [closed = std::move(closed)](gint) {
    if (closed) closed();
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkDialogs::confirm(const std::string& title, const std::string& text, const std::string& ok_label,
                         const std::string& cancel_label, std::function<void(bool)> answered) {
  GtkWidget* dialog = make(title, text, GTK_MESSAGE_QUESTION);
  gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.empty() ? kCancel : cancel_label.c_str(),
                        GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? kOk : ok_label.c_str(), GTK_RESPONSE_OK);
  // Return accepts, Escape or closing the box declines.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Only the OK button gives true. Closing the box sends GTK_RESPONSE_DELETE_EVENT, which fails
  // the comparison and so answers false, like Cancel.
  on_response(dialog, [answered = std::move(answered)](gint response) {
    if (answered) answered(response == GTK_RESPONSE_OK);
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget* GtkDialogs::chooser(const std::string& title, GtkFileChooserAction action, const char* accept_label) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, kCancel, GTK_RESPONSE_CANCEL,
                                                  accept_label, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Keeps the choice to local files, since answer_with_file reads the result as a file name and
  // not as a URI.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  return dialog;
}

namespace {

// The chooser's answer: its file when accepted, nothing when cancelled or closed.
void answer_with_file(GtkWidget* dialog, std::function<void(std::optional<std::string>)> chosen) {
  // The callback receives only the response code, so it captures the dialog to read the file from
  // it. The pointer is still valid then, because on_response destroys the dialog only after this
  // returns.
  on_response(dialog, [dialog, chosen = std::move(chosen)](gint response) {
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      // A null name leaves path empty, so an accepted dialog without a local file answers the same
      // as a cancelled one.
      if (GCharPtr name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))}) path = name.get();
    }
    if (chosen) chosen(std::move(path));
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void GtkDialogs::save_file(const std::string& title, const SaveDialogStart& start,
                           std::function<void(std::optional<std::string>)> chosen) {
  GtkWidget* dialog = chooser(title, GTK_FILE_CHOOSER_ACTION_SAVE, kSave);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  if (!start.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.folder.c_str());
  // Sets the text of the name field, so the suggested file need not exist yet.
  if (!start.name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), start.name.c_str());
  answer_with_file(dialog, std::move(chosen));
}

void GtkDialogs::pick_folder(const std::string& title, const std::string& start_folder,
                             std::function<void(std::optional<std::string>)> chosen) {
  GtkWidget* dialog = chooser(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, kChoose);
  // An empty start folder leaves the starting place to GTK.
  if (!start_folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
  answer_with_file(dialog, std::move(chosen));
}

}  // namespace vyt::linux_platform
