#pragma once
// The version a package is signed as. The release tool signs every package with a trusted comment
// that starts with "version:<version>" (the version as the manifest offers it, e.g.
// `minisign -S -t "version:1.0.2 file:vyt-assistant"`), optionally followed by a space or a tab
// and anything else. The comment is covered by the signature, so whoever serves the manifest
// cannot offer an older signed package under a newer version.
#include <string_view>

#include "core/result.h"
#include "updater/version.h"

namespace vyt::updater {

// The version named by the trusted comment. Fails with "the signature's trusted comment names no
// version" or "the signature's trusted comment names an invalid version: <why>".
Result<Version> signed_version(std::string_view trusted_comment);

// Accepts the package only when its signed version is the offered one (build metadata included)
// and newer than the running one. Failure texts: those of signed_version, "the package is signed
// as version <signed>, not the offered <offered>", "the package's version <signed> is not newer
// than the running <running>".
Status check_signed_version(std::string_view trusted_comment, const Version& offered, const Version& running);

}  // namespace vyt::updater
