#pragma once
// What the update commands and the tray's 检查更新 do with the updater, free of any platform: the
// check that the page and the tray share, the install step of the two install commands, and the
// tray's flow with its message boxes and lines on standard output.
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/program_installer.h"
#include "updater/update_info.h"
#include "updater/updater.h"

namespace vyt::updater {

// Builds an updater from the configuration; called anew for every check and install.
using UpdaterSource = std::function<Result<Updater>()>;

// An update's summary, nothing, or the failure text of the updater or its check, unchanged.
Result<std::optional<UpdateInfo>> check_update_info(const UpdaterSource& source);

// How an install command's work ended. On success the caller restarts the program.
struct InstallOutcome {
  enum class Stage { Installed, Setup, Download };
  Stage stage = Stage::Installed;  // Setup: the updater or the check failed, or nothing to install
  std::string text;                // the failure text, empty when installed
};

// Obtains the updater, checks again (no update: "当前已是最新版本"), then downloads, verifies and
// installs, reporting every chunk to `on_chunk` before it is added.
InstallOutcome install_latest(const UpdaterSource& source, ProgramInstaller& installer, const Updater::Progress& on_chunk);

// The simple install command's rejection: failures of the download-and-install step that name a
// read-only location become the structured read-only text; everything else the user's text of its
// cause (user_failure_text).
std::string simple_install_rejection(const InstallOutcome& outcome);

// What the tray's flow needs from the desktop. Called from the flow's own worker thread.
class TrayUpdateUi {
 public:
  virtual ~TrayUpdateUi() = default;
  // An information box belonging to no window, with OK; the flow goes on at once.
  virtual void show(const std::string& title, const std::string& message) = 0;
  // The same, and the flow waits until it is closed.
  virtual void show_and_wait(const std::string& title, const std::string& message) = 0;
  // An information box with `ok_label` and `cancel_label`; true only when `ok_label` was pressed.
  virtual bool ask(const std::string& title, const std::string& message, const std::string& ok_label,
                   const std::string& cancel_label) = 0;
  // One line on standard output, written in one piece with its line break.
  virtual void print_line(const std::string& line) = 0;
  // One line of the log (standard error): a failure's own text, which the box does not show.
  virtual void log_line(const std::string& line) = 0;
  virtual void restart() = 0;
};

// A package the system's installer was given: where it was saved, the command that installs it
// and whether the installer opened.
struct HandedOverPackage {
  std::string path;
  std::string folder;
  std::string install_command;
  bool opened = false;
};

// Checks again, downloads, verifies and saves the package and hands it to the system's installer,
// as the window's update dialog does; the failure is the user's text of its cause. Waits until done.
using PackageHandOver = std::function<Result<HandedOverPackage>()>;

// The tray's 检查更新: check, confirm, check again, download and install, restart; every failure
// ends it after one box. A program its package manager installed (the installer refuses with
// kPackageManagedFailure) offers, with the release notes, the package's download and hand-over
// instead.
void run_tray_update_check(const UpdaterSource& source, ProgramInstaller& installer, TrayUpdateUi& ui,
                           const PackageHandOver& hand_over);

}  // namespace vyt::updater
