/*
 * Cleans the file name suggested for a download and builds the texts and JSON that report how it
 * ended. The name is taken apart into code points, filtered and encoded again, and a fixed name
 * stands in when the rest cannot name a file.
 */
#include "files/downloads.h"

#include "core/utf8.h"
#include "files/file_names.h"

namespace vyt {
namespace {

constexpr char kUnnamedDownload[] = "未命名文件";

// Tested on code points, not bytes: the bytes 80 to 9F also occur inside ordinary characters, such
// as Chinese ones.
bool is_name_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// They make a name read otherwise than it is ("gpj.exe" shown as "exe.jpg").
bool is_name_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Does not check for surrogates or values above U+10FFFF; code_points yields neither. U+00E9
// becomes C3 A9.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  std::string name;
  for (const char32_t c : code_points(last_segment(suggested))) {
    if (!is_name_control(c) && !is_name_bidi_control(c)) append_code_point(name, c);
  }
  // Checked after the filtering, since dropping characters can leave nothing or turn a dot, a
  // control character and a dot into "..".
  return is_plain_file_name(name) ? name : kUnnamedDownload;
}

std::string download_failure_text(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::Network:
      return "网络连接中断，文件未能下载完整";
    case DownloadFailure::Destination:
      return "无法写入所选位置";
    case DownloadFailure::Other:
      break;
  }
  // Other leaves the switch by its break and shares this general text.
  return "下载未能完成";
}

nlohmann::json download_saved(const std::string& path) { return {{"state", "saved"}, {"path", path}}; }
nlohmann::json download_failed(const std::string& text) { return {{"state", "failed"}, {"error", text}}; }

}  // namespace vyt
