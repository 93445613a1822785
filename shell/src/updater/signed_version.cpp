/*
 * Decides whether a package may be installed, judging by the version in its signature's trusted
 * comment. signed_version extracts and parses that version; check_signed_version then compares it
 * with the offered and the running one. The comment must already have come through
 * verify_signature, since nothing here checks where it came from.
 */
#include "updater/signed_version.h"

#include <string>

namespace vyt::updater {
namespace {

constexpr std::string_view kVersionField = "version:";

}  // namespace

Result<Version> signed_version(std::string_view trusted_comment) {
  using R = Result<Version>;
  if (trusted_comment.substr(0, kVersionField.size()) != kVersionField) {
    return R::failure("the signature's trusted comment names no version");
  }
  std::string_view text = trusted_comment.substr(kVersionField.size());
  // "version:1.0.2 file:x" leaves "1.0.2"; with no space or tab, the whole remainder is the
  // version.
  text = text.substr(0, text.find_first_of(" \t"));
  if (text.empty()) return R::failure("the signature's trusted comment names no version");
  // One written form only: the manifest may write "v1.0.1", the signature names 1.0.1.
  if (text.front() == 'v') {
    return R::failure("the signature's trusted comment names an invalid version: \"" + std::string(text) + "\"");
  }
  auto version = parse_version(text);
  if (!version) return R::failure("the signature's trusted comment names an invalid version: " + version.error());
  return version;
}

Status check_signed_version(std::string_view trusted_comment, const Version& offered, const Version& running) {
  auto signed_as = signed_version(trusted_comment);
  if (!signed_as) return fail(signed_as.error());
  const Version& v = signed_as.value();
  // Compares the written forms, so a difference in build metadata alone is refused too.
  if (v.to_string() != offered.to_string()) {
    return fail("the package is signed as version " + v.to_string() + ", not the offered " + offered.to_string());
  }
  // An equal version is refused as well, so the running version is not installed again.
  if (compare(v, running) != std::strong_ordering::greater) {
    return fail("the package's version " + v.to_string() + " is not newer than the running " + running.to_string());
  }
  return ok_status();
}

}  // namespace vyt::updater
