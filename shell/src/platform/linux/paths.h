#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace vyt::linux_platform {

// The user's folders as the XDG base and user-dirs specifications name them. The temporary folder
// is the shell's own (make_temp_root): "<system tmp>/vyt-<uid>", else "<cache>/<identifier>/tmp".
class XdgPaths final : public Paths {
 public:
  explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  Result<std::string> app_data_dir() override;
  Result<std::string> home_dir() override;
  Result<std::string> temp_dir() override;
  Result<std::string> downloads_dir() override;
  Result<std::string> desktop_dir() override;
  Result<std::string> documents_dir() override;
  Result<std::string> pictures_dir() override;
  Result<std::string> videos_dir() override;
  Result<std::string> autostart_dir() override;
  Result<std::string> config_dir() override;
  Result<std::string> executable_path() override;

 private:
  std::string identifier_;
  std::once_flag temp_once_;
  std::optional<Result<std::string>> temp_root_;  // made on first use (start-up asks first)
};

// Where the web view keeps its storage and its cache (kept across restarts).
std::string web_view_data_dir(const std::string& identifier);
std::string web_view_cache_dir(const std::string& identifier);

}  // namespace vyt::linux_platform
