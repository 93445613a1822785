/*
 * Checks the page's arguments, opens a native dialog, and turns the user's choice into a write
 * grant. Bad arguments are rejected before any dialog opens. Except for the alert, the answer is
 * sent from the dialog's callback, after the handler has returned, so callbacks carry their own
 * copies of the reply and the service references. A chosen path is granted in its resolved form
 * but reported to the page as the dialog gave it.
 */
#include "plugins/dialog_plugin.h"

#include <cstdio>

#include "bridge/args.h"
#include "bridge/permissions.h"
#include "files/file_names.h"

namespace vyt {
namespace {

// A missing or unknown kind falls back to Info instead of failing the call.
MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::Warning;
  if (kind == "error") return MessageKind::Error;
  return MessageKind::Info;
}

// The chosen path as the system resolves it, for the grant; nothing when it cannot be.
std::optional<std::string> resolved(FileSystem& files, const std::string& path) {
  // Refused here, a path merely gets no grant; the callers still report the choice to the page.
  if (path.empty() || path.front() != '/' || has_control_character(path)) return std::nullopt;
  auto r = files.resolve(path, LastLink::Follow);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace

// For /a/b.txt the folder is /a and the name b.txt; for /a/ the folder is /a and the name is
// empty. Without an absolute path, the folder is left at its default when neither Downloads nor
// home is known.
SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path, Paths& paths) {
  SaveDialogStart start;
  if (default_path && !default_path->empty() && default_path->front() == '/') {
    const std::size_t slash = default_path->rfind('/');
    // For /b.txt the slash is at 0 and the part before it is empty, so the root is named outright.
    start.folder = slash == 0 ? "/" : default_path->substr(0, slash);
    start.name = default_path->substr(slash + 1);
    return start;
  }
  if (default_path) start.name = std::string(last_segment(*default_path));
  if (auto downloads = paths.downloads_dir()) start.folder = downloads.value();
  else if (auto home = paths.home_dir()) start.folder = home.value();
  return start;
}

DialogPlugin::DialogPlugin(DialogPluginServices s, std::string default_title) {
  // Captured by reference below, this stays bound to the service itself, not to the parameter s,
  // which ends with the constructor. The services must outlive the handlers.
  Dialogs& dialogs = s.dialogs;
  // An alert does not wait for the box: the answer goes out as soon as it is open.
  on("message", [&dialogs, default_title](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto text = args.string("message");
    if (!text) return reply.reject(text.error());
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    const auto kind = args.optional_string("kind");
    if (!kind) return reply.reject(kind.error());
    dialogs.message(title.value().value_or(default_title), text.value(), message_kind(kind.value()), [] {});
    reply.resolve(nullptr);
  });
  on("confirm", [&dialogs, default_title](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto text = args.string("message");
    if (!text) return reply.reject(text.error());
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    dialogs.confirm(title.value().value_or(default_title), text.value(), kConfirmOkLabel, kConfirmCancelLabel,
                    [reply](bool answer) { reply.resolve(answer); });
  });
  // The chosen file, and the same with the default name's extension (which the page adds when the
  // user typed a name without it), become writable for this run.
  on("save", [s](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto default_path = args.optional_string("defaultPath");
    if (!default_path) return reply.reject(default_path.error());
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    const SaveDialogStart start = save_dialog_start(default_path.value(), s.paths);
    // Taken from the proposed name, before the user can change it in the dialog.
    const std::string extension = split_file_name(start.name).extension;
    s.dialogs.save_file(title.value().value_or(kSaveDialogTitle), start,
                        [s, reply, extension](std::optional<std::string> chosen) {
                          if (!chosen) return reply.resolve(nullptr);
                          // With report.csv proposed and notes typed, both notes and notes.csv are
                          // granted. Without an extension the two paths are the same. The grants
                          // come before the reply, so that a write the page sends on receiving it
                          // is already admitted.
                          for (const std::string& path : {*chosen, *chosen + extension}) {
                            if (auto r = resolved(s.files, path)) s.grants.grant_file(*r);
                          }
                          reply.resolve(*chosen);
                        });
  });
  // Only a folder can be picked: the page has no other use for the picker.
  on("open", [s](const Invocation& call, const auto&, const Reply& reply) {
    const Args args(call);
    const auto directory = args.optional_boolean("directory");
    if (!directory) return reply.reject(directory.error());
    // A missing value differs from true as well, so the page has to ask for a folder explicitly.
    if (directory.value() != true) return reply.reject(args.invalid("directory", "only a folder can be chosen (directory: true)"));
    const auto multiple = args.optional_boolean("multiple");
    if (!multiple) return reply.reject(multiple.error());
    if (multiple.value() == true) return reply.reject(args.invalid("multiple", "one folder is chosen at a time"));
    const auto title = args.optional_string("title");
    if (!title) return reply.reject(title.error());
    const auto default_path = args.optional_string("defaultPath");
    if (!default_path) return reply.reject(default_path.error());
    const std::string start = default_path.value().value_or("");
    // A relative default path is dropped and the dialog gets an empty start folder.
    s.dialogs.pick_folder(title.value().value_or(kFolderDialogTitle), start.empty() || start.front() != '/' ? "" : start,
                          [s, reply](std::optional<std::string> chosen) {
                            if (!chosen) return reply.resolve(nullptr);
                            if (auto r = resolved(s.files, *chosen)) {
                              s.grants.grant_folder(*r);
                              // The grant already holds in memory, so the reply does not wait for
                              // saving. If saving fails, the folder stays writable for this run
                              // and only stderr tells of it. The captures refer to the services
                              // themselves, which must outlive the task.
                              s.tasks.spawn([&saved = s.saved_folders, &grants = s.grants] {
                                if (Status saved_now = saved.save(grants); !saved_now) {
                                  std::fprintf(stderr, "remembering the chosen folder: %s\n", saved_now.error().c_str());
                                }
                              });
                            }
                            reply.resolve(*chosen);
                          });
  });
}

}  // namespace vyt
