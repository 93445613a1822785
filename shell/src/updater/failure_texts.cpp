#include "updater/failure_texts.h"

#include <array>
#include <utility>

namespace vyt::updater {
namespace {

// How the updater's failures begin, each with its cause. A text is judged by how it begins, never
// by a word inside it: a release record's fault can name its `signature` field, an address or a
// path anything at all.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kFailureHeads{{
    // the requests (platform/linux/release_http.cpp)
    {"the request to ", kNoAnswerText},
    {"the answer of ", kBadReleaseText},  // "… is too large for a release JSON"
    {"not a usable address: ", kBadReleaseText},
    {"`Download request failed with status: ", kBadReleaseText},
    // the release record (manifest.cpp, version.cpp, release_date.cpp, updater.cpp)
    {"Could not fetch a valid release JSON", kBadReleaseText},
    {"invalid release JSON: ", kBadReleaseText},
    {"invalid version \"", kBadReleaseText},
    {"invalid pub_date \"", kBadReleaseText},
    {"the release has ", kBadReleaseText},
    {"the download for ", kBadReleaseText},
    // the package (signature.cpp, signed_version.cpp, executable_format.cpp)
    {"malformed signature: ", kBadPackageText},
    {"invalid signature", kBadPackageText},
    {"the signature", kBadPackageText},
    {"the package", kBadPackageText},
    {"invalid updater binary format", kBadPackageText},
    {"invalid updater package format", kBadPackageText},
    // the updater's own settings (updater.cpp, signature.cpp)
    {"Updater does not have any endpoints", kSettingsText},
    {"the updater's endpoint ", kSettingsText},
    {"the running version ", kSettingsText},
    {"malformed public key: ", kSettingsText},
    // installing (platform/linux/program_installer.cpp)
    {"could not install the update: ", kFileErrorText},
    {"could not lock the update: ", kFileErrorText},
    {"the program's folder is read-only: ", kFileErrorText},
}};

// A byte of a CJK ideograph in UTF-8 (U+3400 to U+9FFF start with E3 to E9).
bool has_han(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xE3 && c <= 0xE9 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      if (c == 0xE3 && static_cast<unsigned char>(text[i + 1]) < 0x90) continue;  // below U+3400
      return true;
    }
  }
  return false;
}

}  // namespace

std::string user_failure_text(std::string_view failure) {
  // The package manager's install never replaces its own file: its own text, before the folder's.
  if (failure == kPackageManagedFailure) return std::string(kPackageManagedText);
  for (const auto& [head, text] : kFailureHeads) {
    if (failure.starts_with(head)) return std::string(text);
  }
  // Any other system error on the way (the read-only folder's among them) is a file's.
  if (failure.find("(os error ") != std::string_view::npos) return std::string(kFileErrorText);
  if (has_han(failure)) return std::string(failure);
  return std::string(kUnknownText);
}

}  // namespace vyt::updater
