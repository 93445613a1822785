#pragma once
#include <sys/types.h>

#include <functional>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "platform/dialogs.h"
#include "platform/paths.h"

namespace vyt::linux_platform {

// Every download the web view starts goes where the user says in the save dialog, never by
// WebKit's default into a folder of its choosing: the dialog confirms replacing a file, the bytes
// go to a private file beside the chosen one and are renamed over it once complete, so a cancelled
// or failed download leaves nothing and an existing file stays whole until then. The page is told
// of each download that ended saved or failed (files/downloads.h).
class WebDownloads {
 public:
  using Tell = std::function<void(const nlohmann::json&)>;
  WebDownloads(Dialogs& dialogs, Paths& paths, mode_t umask, Tell tell)
      : dialogs_(dialogs), paths_(paths), umask_(umask), tell_(std::move(tell)) {}
  WebDownloads(const WebDownloads&) = delete;
  WebDownloads& operator=(const WebDownloads&) = delete;

  // Takes over the downloads of every view of `context`.
  void watch(WebKitWebContext* context);

 private:
  struct Download;
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

  Dialogs& dialogs_;
  Paths& paths_;
  mode_t umask_;
  Tell tell_;
};

}  // namespace vyt::linux_platform
