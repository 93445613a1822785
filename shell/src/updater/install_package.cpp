/*
 * Runs the checks between download and installation in a fixed order, stopping at the first
 * failure, so the installer is not called unless all have passed. The version check works on what
 * verify_signature returns, and so cannot come before it.
 */
#include "updater/install_package.h"

#include "updater/executable_format.h"
#include "updater/signature.h"
#include "updater/signed_version.h"

namespace vyt::updater {

Status verify_package(std::span<const std::uint8_t> package, std::string_view signature, std::string_view public_key,
                      const Version& offered, const Version& running) {
  auto verified = verify_signature(package, signature, public_key);
  if (!verified) return fail(verified.error());
  return check_signed_version(verified.value(), offered, running);
}

Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       std::string_view public_key, const Version& offered, const Version& running,
                       ProgramInstaller& installer) {
  if (Status verified = verify_package(package, signature, public_key, offered, running); !verified) return verified;
  // Admits ELF programs alone: a Debian package can pass verify_package but fails here.
  if (auto format = check_executable_format(package); !format) return format;
  return installer.replace_program(package);
}

}  // namespace vyt::updater
