#include "platform/linux/dialogs.h"

namespace vyt::linux_platform {
namespace {

constexpr char kOk[] = "确定";
constexpr char kCancel[] = "取消";

// The answer travels with the box and is freed with it.
template <class Fn>
void on_response(GtkWidget* dialog, Fn fn) {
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
  return GTK_MESSAGE_INFO;
}

}  // namespace

GtkWidget* GtkDialogs::make(const std::string& title, const std::string& text, GtkMessageType type) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? default_title_.c_str() : title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  return dialog;
}

void GtkDialogs::message(const std::string& title, const std::string& text, MessageKind kind,
                         std::function<void()> closed) {
  GtkWidget* dialog = make(title, text, message_type(kind));
  gtk_dialog_add_button(GTK_DIALOG(dialog), kOk, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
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
  on_response(dialog, [answered = std::move(answered)](gint response) {
    if (answered) answered(response == GTK_RESPONSE_OK);
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vyt::linux_platform
