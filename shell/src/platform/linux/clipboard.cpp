/*
 * Asks the desktop clipboard for copied files without blocking: one request learns the offered
 * targets, then contents are requested one target at a time until one yields paths. The pending
 * read crosses GTK's callbacks as a raw pointer, which each callback takes back into a unique_ptr,
 * so it is freed wherever the read ends. The caller gets one answer, an empty list when no target
 * yields a path.
 */
#include "platform/linux/clipboard.h"

#include <memory>
#include <utility>

#include <gtk/gtk.h>

#include "platform/linux/copied_files.h"
#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {
namespace {

// One read, alive across GTK's callbacks, each of which GTK calls exactly once.
struct CopiedFilesRead {
  Clipboard::FilesDone done;
  std::vector<const char*> targets;  // those offered, in our order, yet to be asked
};

// Each round drops the target it asks for before the callback can come back here, so the chain
// ends after at most one request per target.
void ask_next(GtkClipboard* clipboard, std::unique_ptr<CopiedFilesRead> read) {
  if (read->targets.empty()) {
    read->done({});
    return;
  }
  const char* target = read->targets.front();
  read->targets.erase(read->targets.begin());
  gtk_clipboard_request_contents(
      clipboard, gdk_atom_intern(target, FALSE),
      +[](GtkClipboard* clipboard, GtkSelectionData* data, gpointer raw) {
        std::unique_ptr<CopiedFilesRead> read(static_cast<CopiedFilesRead*>(raw));
        // GTK gives a negative length for a failed conversion, so failed and empty contents alike
        // move on to the next target.
        const gint length = data ? gtk_selection_data_get_length(data) : -1;
        if (length > 0) {
          GCharPtr target(gdk_atom_name(gtk_selection_data_get_target(data)));
          auto paths = copied_file_paths(target.get(), std::string_view(reinterpret_cast<const char*>(
                                                                             gtk_selection_data_get_data(data)),
                                                                         static_cast<std::size_t>(length)));
          if (!paths.empty()) return read->done(std::move(paths));
        }
        ask_next(clipboard, std::move(read));
      },
      read.release());
}

}  // namespace

void GtkClipboardFiles::read_copied_files(FilesDone done) {
  auto read = std::make_unique<CopiedFilesRead>();
  read->done = std::move(done);
  gtk_clipboard_request_targets(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      +[](GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer raw) {
        std::unique_ptr<CopiedFilesRead> read(static_cast<CopiedFilesRead*>(raw));
        // Looping over our list outside keeps our order of preference, not the clipboard owner's.
        for (const char* wanted : kCopiedFilesTargets) {
          const GdkAtom atom = gdk_atom_intern(wanted, FALSE);
          for (gint i = 0; i < count; ++i) {
            if (atoms[i] == atom) {
              read->targets.push_back(wanted);
              break;
            }
          }
        }
        ask_next(clipboard, std::move(read));
      },
      read.release());
}

}  // namespace vyt::linux_platform
