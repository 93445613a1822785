/*
 * Lets a worker thread show message boxes by posting each one to the UI thread, where open_box
 * builds the dialog and returns at once. Calls that need an answer share a promise with the box's
 * response handler and block on its future until the user responds. They must not be called on the
 * UI thread: the wait would stop the loop that delivers the response.
 */
#include "platform/linux/update_boxes.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <memory>

#include "platform/linux/program_restart.h"

namespace vyt::linux_platform {
namespace {

// An information box that belongs to no window, with the given buttons; `answered` gets the
// response once, and the box goes.
void open_box(const std::string& title, const std::string& message,
              const std::vector<std::pair<std::string, GtkResponseType>>& buttons,
              std::function<void(gint response)> answered) {
  // The text goes in through "%s" because this argument is a printf format, where a percent sign
  // in the message would be read as a conversion.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                          message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  for (const auto& [label, response] : buttons) gtk_dialog_add_button(GTK_DIALOG(box), label.c_str(), response);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // The response comes after this function has returned, so the callable lives on the heap until
  // the handler deletes it.
  auto* held = new std::function<void(gint)>(std::move(answered));
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // Disconnected first: a second response would otherwise call a deleted function, or set a
        // promise twice, which throws.
        g_signal_handlers_disconnect_by_data(d, data);
        auto* fn = static_cast<std::function<void(gint)>*>(data);
        (*fn)(response);
        delete fn;
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      held, nullptr, G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(box));
}

// "确定": the system's label of the OK button in this program's boxes.
constexpr char kBoxOk[] = "确定";

}  // namespace

void GtkTrayUpdateUi::show(const std::string& title, const std::string& message) {
  tasks_.post_to_ui([title, message] { open_box(title, message, {{kBoxOk, GTK_RESPONSE_OK}}, [](gint) {}); });
}

void GtkTrayUpdateUi::show_and_wait(const std::string& title, const std::string& message) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto closed = std::make_shared<std::promise<void>>();
  tasks_.post_to_ui([title, message, closed] {
    open_box(title, message, {{kBoxOk, GTK_RESPONSE_OK}}, [closed](gint) { closed->set_value(); });
  });
  closed->get_future().wait();
}

bool GtkTrayUpdateUi::ask(const std::string& title, const std::string& message, const std::string& ok_label,
                          const std::string& cancel_label) {
  auto answer = std::make_shared<std::promise<bool>>();
  tasks_.post_to_ui([title, message, ok_label, cancel_label, answer] {
    // Escape and the close button answer with neither button: that is a cancel too.
    open_box(title, message, {{cancel_label, GTK_RESPONSE_CANCEL}, {ok_label, GTK_RESPONSE_OK}},
             [answer](gint response) { answer->set_value(response == GTK_RESPONSE_OK); });
  });
  // Closing the window gives GTK_RESPONSE_DELETE_EVENT (-4), not GTK_RESPONSE_OK (-5), so the
  // result is false.
  return answer->get_future().get();
}

void GtkTrayUpdateUi::print_line(const std::string& line) { write_stdout_line(line); }

void GtkTrayUpdateUi::log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void GtkTrayUpdateUi::restart() {
  // Copies the callback, so the task does not need this object when it runs.
  tasks_.post_to_ui([restart = restart_] {
    if (restart) restart();
  });
}

}  // namespace vyt::linux_platform
