#include "platform/linux/downloads.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "files/downloads.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/os_error.h"
#include "plugins/dialog_plugin.h"

namespace vyt::linux_platform {
namespace {

constexpr char kPartMark[] = ".part-XXXXXX";

// A private name beside `target`, reserved by creating it empty (0600): WebKit writes the bytes
// there, allowed to replace that empty file and nothing else.
Result<std::string> reserve_beside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash + 1);
  const std::string name = target.substr(slash + 1);
  std::string temp = name.size() + 1 + sizeof kPartMark - 1 <= NAME_MAX ? folder + "." + name + kPartMark
                                                                         : folder + ".vyt" + kPartMark;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Result<std::string>::failure(os_error_text(target, errno));
  ::close(fd);
  return temp;
}

// Puts the complete file in place: a replaced file keeps its mode, a new one gets the usual one,
// and neither is runnable: what came from the web is never started by a click.
Status put_in_place(const std::string& temp, const std::string& target, mode_t umask) {
  struct stat old {};
  const mode_t mode = (::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~umask)) & ~mode_t{07111};
  if (::chmod(temp.c_str(), mode) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(target, err));
  }
  return ok_status();
}

DownloadFailure failure_kind(const GError* error) {
  if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    if (error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK) return DownloadFailure::Network;
    if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) return DownloadFailure::Destination;
  }
  return DownloadFailure::Other;
}

}  // namespace

// One download from its start to its end; held by each of its signal handlers and by an open
// dialog, and gone when the last of them lets go.
struct WebDownloads::Download {
  WebDownloads* owner;
  GObjectPtr<WebKitDownload> download;
  std::string target;
  std::string temp;
  bool cancelled = false;  // by the user, in the dialog
  std::optional<std::string> failure;
  bool ended = false;

  void tell(const nlohmann::json& event) const {
    if (owner->tell_) owner->tell_(event);
  }

  void chosen(std::optional<std::string> path) {
    if (ended) return;
    if (!path) {
      cancelled = true;
      webkit_download_cancel(download.get());
      return;
    }
    auto reserved = reserve_beside(*path);
    if (!reserved) {
      failure = reserved.error();
      webkit_download_cancel(download.get());
      return;
    }
    target = *path;
    temp = std::move(reserved).value();
    GCharPtr uri(g_filename_to_uri(temp.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(download.get(), TRUE);
    webkit_download_set_destination(download.get(), uri ? uri.get() : temp.c_str());
  }

  void finished() {
    ended = true;
    if (!failure && !cancelled && !temp.empty()) {
      Status placed = put_in_place(temp, target, owner->umask_);
      temp.clear();
      if (placed) return tell(download_saved(target));
      failure = placed.error();
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    if (failure && !cancelled) tell(download_failed(*failure));
  }
};

void WebDownloads::watch(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void WebDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* me = static_cast<WebDownloads*>(self);
  auto state = std::make_shared<Download>(Download{me, GObjectPtr<WebKitDownload>::retain(download), {}, {}, false, {}, false});
  using Shared = std::shared_ptr<Download>;
  const auto release = +[](gpointer data, GClosure*) { delete static_cast<Shared*>(data); };
  g_signal_connect_data(
      download, "decide-destination",
      G_CALLBACK(+[](WebKitDownload*, gchar* suggested, gpointer data) -> gboolean {
        const Shared held = *static_cast<Shared*>(data);
        WebDownloads& owner = *held->owner;
        const SaveDialogStart start = save_dialog_start(download_file_name(suggested ? suggested : ""), owner.paths_);
        owner.dialogs_.save_file(kSaveDialogTitle, start,
                                 [held](std::optional<std::string> path) { held->chosen(std::move(path)); });
        return TRUE;  // the destination follows once the user has chosen
      }),
      new Shared(state), release, G_CONNECT_DEFAULT);
  g_signal_connect_data(
      download, "failed",
      G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
        Download& d = **static_cast<Shared*>(data);
        if (!d.failure) d.failure = download_failure_text(failure_kind(error));
      }),
      new Shared(state), release, G_CONNECT_DEFAULT);
  g_signal_connect_data(
      download, "finished",
      G_CALLBACK(+[](WebKitDownload*, gpointer data) {
        const Shared held = *static_cast<Shared*>(data);
        held->finished();
        // The download held its handlers and they it: let go, so that WebKit can free both.
        held->download.reset();
      }),
      new Shared(state), release, G_CONNECT_DEFAULT);
}

}  // namespace vyt::linux_platform
