#pragma once
#include <string>

#include "core/result.h"
#include "platform/program_installer.h"
#include "updater/failure_texts.h"
#include "updater/install_kind.h"

namespace vyt::linux_platform {

// Replaces one executable file: the package goes into a private temporary file in the same folder
// (mode 0755, synced) that is renamed over the program. Installs of the same file are serialised by
// a process-wide mutex and a flock on `lock_path`, held from the temporary file to the rename.
class ExecutableReplacer final : public ProgramInstaller {
 public:
  ExecutableReplacer(std::string program_path, std::string lock_path);
  Status replace_program(std::span<const std::uint8_t> executable) override;

  const std::string& program_path() const { return program_path_; }

 private:
  std::string program_path_;
  std::string lock_path_;
};

// The running program's file as the system resolved it at start. When it has been replaced since
// (the link then ends in " (deleted)"), the file now at that path.
Result<std::string> running_program_file();

// The lock shared by every install of `program_path` by this user: in the user's runtime folder,
// else in the user's cache folder.
std::string install_lock_path(const std::string& program_path);

// The replacer for the running program.
Result<ExecutableReplacer> running_program_replacer();

// How the running program was installed: the `bundle-type` file beside its file (read once, at
// start), else a plain build.
InstallKind running_install_kind();

// Replaces whatever file the running program is at the moment of the install; a program its
// package manager installed replaces nothing.
class RunningProgramInstaller final : public ProgramInstaller {
 public:
  explicit RunningProgramInstaller(InstallKind kind) : kind_(kind) {}

  Status can_replace_program() override {
    if (kind_ == InstallKind::Package) return fail(std::string(updater::kPackageManagedFailure));
    return ok_status();
  }

  Status replace_program(std::span<const std::uint8_t> executable) override {
    if (Status ready = can_replace_program(); !ready) return ready;
    auto replacer = running_program_replacer();
    if (!replacer) return fail("could not find the program's file: " + replacer.error());
    return replacer.value().replace_program(executable);
  }

 private:
  InstallKind kind_;
};

}  // namespace vyt::linux_platform
