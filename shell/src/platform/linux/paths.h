#pragma once
#include <string>

#include "platform/paths.h"

namespace vyt::linux_platform {

// The user's folders as the XDG base and user-dirs specifications name them.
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
  Result<std::string> executable_path() override;

 private:
  std::string identifier_;
};

// Where the web view keeps its storage and its cache (kept across restarts).
std::string web_view_data_dir(const std::string& identifier);
std::string web_view_cache_dir(const std::string& identifier);

}  // namespace vyt::linux_platform
