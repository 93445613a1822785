#pragma once
// Whether a package is a program this machine can run: an ELF executable of this build's class,
// byte order and processor.
#include <cstdint>
#include <span>

#include "core/result.h"

namespace vyt::updater {

// ELF machine numbers of the processors this code builds for.
inline constexpr std::uint16_t kElfMachineX86_64 = 62;
inline constexpr std::uint16_t kElfMachineAarch64 = 183;

// This build's processor as ELF names it.
inline constexpr std::uint16_t kThisElfMachine =
#if defined(__x86_64__)
    kElfMachineX86_64;
#elif defined(__aarch64__)
    kElfMachineAarch64;
#else
#error "no ELF machine number for this processor"
#endif

// Fails with "invalid updater binary format" unless the bytes begin with an ELF header of this
// build's class (64- or 32-bit), byte order and machine, for an executable or position-independent
// executable (ET_EXEC, ET_DYN).
Status check_executable_format(std::span<const std::uint8_t> package);

inline constexpr char kNotDebianPackageText[] = "invalid updater package format: not a Debian package";

// Fails with kNotDebianPackageText unless the bytes begin as a Debian package does: an ar archive
// whose first member is "debian-binary".
Status check_debian_package_format(std::span<const std::uint8_t> package);

}  // namespace vyt::updater
