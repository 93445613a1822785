#include "commands/own_commands.h"

#include "bridge/answer.h"
#include "bridge/args.h"
#include "commands/auth_file.h"
#include "commands/main_window.h"

namespace vyt {

void register_own_commands(CommandRouter& router, ShellServices s) {
  router.add_command("show_main_window",
                     [&windows = s.windows](const Invocation&, const Reply& reply) { answer(reply, show_main_window(windows)); });
  router.add_command("hide_main_window",
                     [&windows = s.windows](const Invocation&, const Reply& reply) { answer(reply, hide_main_window(windows)); });
  // The files a file manager copied, which the page adds as it adds dropped ones, and the names of
  // those it could not name back, which it tells the user of; none, and the page pastes the text.
  router.add_command("read_clipboard_files", [&clipboard = s.clipboard](const Invocation&, const Reply& reply) {
    clipboard.read_copied_files([reply](CopiedFiles files) {
      reply.resolve(nlohmann::json{{"paths", std::move(files.paths)}, {"notUtf8", std::move(files.not_utf8)}});
    });
  });
  // Accepted for the page's sake: there is no application menu whose item it would enable.
  router.add_command("set_new_chat_enabled", [](const Invocation& call, const Reply& reply) {
    const auto enabled = Args(call).boolean("enabled");
    if (!enabled) return reply.reject(enabled.error());
    reply.resolve(nullptr);
  });
  router.add_command("read_auth_file", [&paths = s.paths, &files = s.files, &tasks = s.tasks](const Invocation&,
                                                                                               const Reply& reply) {
    answer_later(tasks, reply, [&paths, &files]() -> JsonResult {
      auto text = read_auth_file(paths, files);
      if (!text) return JsonResult::failure(text.error());
      return nlohmann::json(std::move(text).value());
    });
  });
}

void register_folder_input_command(CommandRouter& router, FolderInputRequest& request) {
  router.add_command("prepare_folder_input", [&request](const Invocation&, const Reply& reply) {
    request.arm(FolderInputRequest::Clock::now());
    reply.resolve(nullptr);
  });
}

}  // namespace vyt
