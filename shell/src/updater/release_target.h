#pragma once
// What this build is, as the release endpoint's address and manifest name it. Taken from the
// compiler's target, so an arm64 build would look for its own download.
#include <string_view>

namespace vyt::updater {

#if defined(__linux__)
inline constexpr std::string_view kTarget = "linux";
#else
#error "no release target name for this operating system"
#endif

#if defined(__x86_64__)
inline constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArch = "aarch64";
#else
#error "no release architecture name for this processor"
#endif

// The package is the program's executable itself.
inline constexpr std::string_view kBundleType = "bin";

// The key of this build's entry in the manifest's `platforms`: "linux-x86_64".
inline constexpr std::string_view kPlatformKey =
#if defined(__x86_64__)
    "linux-x86_64";
#else
    "linux-aarch64";
#endif

}  // namespace vyt::updater
