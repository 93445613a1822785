#pragma once
// The program's update commands: check_for_update, install_update (progress over a channel) and
// install_update_simple. They are the program's own, so the permission set does not govern them.
#include <cstdint>
#include <functional>

#include "bridge/answer.h"
#include "bridge/router.h"
#include "platform/event_sink.h"
#include "platform/file_system.h"
#include "platform/file_transfers.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/program_installer.h"
#include "platform/task_pool.h"
#include "updater/update_flows.h"

namespace vyt {

struct UpdateServices {
  TaskPool& tasks;
  EventSink& events;                   // used on the UI thread only
  updater::UpdaterSource updaters;     // called on worker threads
  ProgramInstaller& installer;         // called on worker threads
  // On the UI thread, after a successful install: ends this process and starts the program anew.
  // `unanswered` is the command's reply, which stays pending until the process ends.
  std::function<void(Reply unanswered)> restart;
};

void register_update_commands(CommandRouter& router, UpdateServices services);

// What the package download needs besides the updater; all used on worker threads.
struct PackageDownloadServices {
  TaskPool& tasks;
  updater::UpdaterSource updaters;
  Paths& paths;
  FileSystem& files;
  FileTransfers& transfers;
  Opener& opener;
  // Whether sudo is there to name in the install command (on the UI thread); none: it is.
  std::function<bool()> has_sudo;
};

// Checks again, downloads the release's package, verifies it as an install would, saves it in the
// user's download folder under a free name and hands it to the system's package installer (the
// opener). `done` gets, on the UI thread, {"path","folder","fileName","installCommand","opened",
// "openError"} or the user's text of the failure. The command and the tray's box both use it.
void download_update_package(const PackageDownloadServices& services, std::function<void(JsonResult)> done);

// The saved package's mode: any user's installer may read it, nobody may run it.
inline constexpr std::uint32_t kSavedPackageMode = 0644;

// `download_update_package`: for a program its package manager installed, which cannot replace
// itself. Checks again, downloads the release's package, verifies it as an install would, saves it
// in the user's download folder under a free name and hands it to the system's package installer
// (the opener). Resolves download_update_package's answer; installs nothing.
void register_package_download_command(CommandRouter& router, PackageDownloadServices services);

// The saved package's name: the download address's last part when it is a plain ".deb" name of
// letters, digits and "._+~-", else "vyt-assistant_<version>_amd64.deb".
std::string package_file_name(std::string_view url, std::string_view version);

}  // namespace vyt
