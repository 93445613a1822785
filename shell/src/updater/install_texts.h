#pragma once
// The install commands' texts and the messages of their progress channel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyt::updater {

inline constexpr std::string_view kAlreadyLatestText = "当前已是最新版本";
inline constexpr std::string_view kReadOnlyInstallText = "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）";

// The simple install command's rejection for a failed download, verification or installation:
// the read-only text when the failure contains "os error 30" or, ignoring case, "read-only";
// else the failure text itself.
std::string map_install_failure(std::string_view failure);

// {"event":"Progress","data":{"downloaded":N,"total":M}}: one chunk's length (not a running sum).
std::string progress_event_json(std::uint64_t chunk_length, std::uint64_t total);

// {"event":"Downloaded"}
std::string downloaded_event_json();

// The announced package length: the Content-Length text as an unsigned 64-bit decimal (a leading
// '+' accepted), or 0 when it is absent or anything else.
std::uint64_t announced_total(std::optional<std::string_view> content_length);

// The one command that installs a saved package, run in its folder: `sudo apt install ./<file>`
// where sudo is there, else `su -c 'apt install ./<file>'`. The file's path is quoted for the
// shell unless it is made of `A-Z a-z 0-9 . _ + ~ / -` alone (and quoted again inside su's command).
std::string package_install_command(std::string_view file_name, bool has_sudo);

}  // namespace vyt::updater
