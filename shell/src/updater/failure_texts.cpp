#include "updater/failure_texts.h"

#include <initializer_list>

namespace vyt::updater {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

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
  // Checked in this order: a system error or an address may hold Chinese letters of a path.
  if (failure == kPackageManagedFailure) return std::string(kPackageManagedText);
  if (contains_any(failure, {"(os error "})) return std::string(kFileErrorText);
  if (failure.starts_with("the request to ")) return std::string(kNoAnswerText);
  if (contains_any(failure, {"Updater does not have any endpoints", "the updater's endpoint", "malformed public key"})) {
    return std::string(kSettingsText);
  }
  if (contains_any(failure, {"signature", "signed as version", "is not newer than the running",
                             "invalid updater binary format", "not a Debian package"})) {
    return std::string(kBadPackageText);
  }
  if (contains_any(failure, {"release JSON", "invalid version", "invalid pub_date", "the release has no download",
                             "the download for ", "Download request failed", "not a usable address"})) {
    return std::string(kBadReleaseText);
  }
  if (has_han(failure)) return std::string(failure);
  return std::string(kUnknownText);
}

}  // namespace vyt::updater
