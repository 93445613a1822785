#pragma once
// The session-file diagnostic: where auth.json is, whether it exists, and how it begins.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// What the page takes with its first script, so that the session restore needs no call to the
// shell before the first screen: {"appDataDir": folder or null, "session": auth.json's text or
// null}. Read anew for every load, so a reload sees the file the page last wrote. A file that is
// missing, not a regular file, not UTF-8 or larger than kHandedInSessionLimit is handed in as null
// (the page then reads local storage, as without the shell's file).
inline constexpr std::uint64_t kHandedInSessionLimit = 256 * 1024;
nlohmann::json session_hand_in(Paths& paths, FileSystem& files);

}  // namespace vyt
