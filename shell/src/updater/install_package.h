#pragma once
// The step after the download: verify the whole package in memory, check the version it is signed
// as, check that it is a program for this machine, and only then hand it to the installer.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/program_installer.h"
#include "updater/version.h"

namespace vyt::updater {

// The signature and the version it is signed as, as below; fails with their texts.
Status verify_package(std::span<const std::uint8_t> package, std::string_view signature, std::string_view public_key,
                      const Version& offered, const Version& running);

// `signature` is the manifest's Base64 signature file, `public_key` the configured Base64 key file,
// `offered` the manifest's version and `running` this program's. Fails with the verifier's text,
// the signed version's (updater/signed_version.h), "invalid updater binary format" or the
// installer's text.
Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       std::string_view public_key, const Version& offered, const Version& running,
                       ProgramInstaller& installer);

}  // namespace vyt::updater
