#pragma once
// The session-file diagnostic: where auth.json is, whether it exists, and how it begins.
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vyt {

inline constexpr std::size_t kAuthPreviewCodePoints = 200;

// "path: …\nexists: true|false\ncontent: <first 200 code points>"; fails only when the
// application-data folder cannot be resolved.
Result<std::string> read_auth_file(Paths& paths, FileSystem& files);

// The diagnostic never shows the sign-in token: the value of every "token" key becomes "***".
// A text that is JSON is masked structurally; anything else (a cut or damaged file) by scanning
// for "token": "…" runs.
std::string mask_session_token(std::string_view text);

}  // namespace vyt
