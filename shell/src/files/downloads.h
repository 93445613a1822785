#pragma once
// Downloads the web view starts (a link with `download`, a response to be saved): the name the
// save dialog offers, and what the page hears once a download ends.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyt {

// The event the page hears of every download that ended saved or failed (a cancelled one says
// nothing): {"state": "saved", "path"} or {"state": "failed", "error"}.
inline constexpr const char* kDownloadEvent = "download";

// The name offered for a download: the suggested name's last segment without control or
// bidirectional control characters; "未命名文件" when nothing usable is left.
std::string download_file_name(std::string_view suggested);

enum class DownloadFailure { Network, Destination, Other };

// The user's words for a failed download (the page puts "下载失败：" before them).
std::string download_failure_text(DownloadFailure failure);

nlohmann::json download_saved(const std::string& path);
nlohmann::json download_failed(const std::string& text);

}  // namespace vyt
