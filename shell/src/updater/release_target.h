#pragma once
// What this build is, as the release endpoint's address and manifest name it. Taken from the
// compiler's target, so an arm64 build would look for its own download.
#include <string>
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

// The package of an install that replaces its own file is the program's executable itself.
inline constexpr std::string_view kBundleType = "bin";

// The key of this build's executable in the manifest's `platforms`: "linux-x86_64"; another bundle
// type's download has the type after it ("linux-x86_64-deb").
inline constexpr std::string_view kPlatformKey =
#if defined(__x86_64__)
    "linux-x86_64";
#else
    "linux-aarch64";
#endif

inline std::string platform_key(std::string_view bundle_type) {
  std::string key(kPlatformKey);
  if (bundle_type != kBundleType) key += "-" + std::string(bundle_type);
  return key;
}

}  // namespace vyt::updater
