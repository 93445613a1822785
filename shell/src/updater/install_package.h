#pragma once
// The step after the download: verify the whole package in memory, check that it is a program for
// this machine, and only then hand it to the installer.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/program_installer.h"

namespace vyt::updater {

// `signature` is the manifest's Base64 signature file, `public_key` the configured Base64 key file.
// Fails with the verifier's text, "invalid updater binary format" or the installer's text.
Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       std::string_view public_key, ProgramInstaller& installer);

}  // namespace vyt::updater
