#include "updater/install_package.h"

#include "updater/executable_format.h"
#include "updater/signature.h"

namespace vyt::updater {

Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       std::string_view public_key, ProgramInstaller& installer) {
  if (auto verified = verify_signature(package, signature, public_key); !verified) return verified;
  if (auto format = check_executable_format(package); !format) return format;
  return installer.replace_program(package);
}

}  // namespace vyt::updater
