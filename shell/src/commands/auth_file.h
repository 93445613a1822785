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

// The diagnostic never shows the sign-in token: the value of every "token" key becomes "***" in
// the file's own text, whose spacing, layout and escapes stay as they are. A key is a string
// followed by ":", so a cut or damaged file is masked the same way; a value that is no string
// (a number, an object, ...) becomes "***" whole, and a null token stays null.
std::string mask_session_token(std::string_view text);

}  // namespace vyt
