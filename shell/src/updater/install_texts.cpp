#include "updater/install_texts.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace vyt::updater {

std::string map_install_failure(std::string_view failure) {
  if (failure.find("os error 30") != std::string_view::npos) return std::string(kReadOnlyInstallText);
  // Folding ASCII letters is enough: the only characters outside ASCII whose lower case is an
  // ASCII letter are U+212A (k) and U+0130 (i), and neither letter is in "read-only".
  std::string lowered(failure);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered.find("read-only") != std::string::npos) return std::string(kReadOnlyInstallText);
  return std::string(failure);
}

std::string progress_event_json(std::uint64_t chunk_length, std::uint64_t total) {
  // The tag comes first, so the object keeps insertion order.
  nlohmann::ordered_json j;
  j["event"] = "Progress";
  j["data"]["downloaded"] = chunk_length;
  j["data"]["total"] = total;
  return j.dump();
}

std::string downloaded_event_json() {
  nlohmann::ordered_json j;
  j["event"] = "Downloaded";
  return j.dump();
}

std::uint64_t announced_total(std::optional<std::string_view> content_length) {
  if (!content_length) return 0;
  std::string_view s = *content_length;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : 0;
}

namespace {

// One word for the shell: as it is when nothing in it is special, else in single quotes, each
// quote inside written as '\''.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789._+~/-") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') word += "'\\''";
    else word += c;
  }
  return word + "'";
}

}  // namespace

std::string package_install_command(std::string_view file_name, bool has_sudo) {
  const std::string install = "apt install " + shell_word("./" + std::string(file_name));
  return has_sudo ? "sudo " + install : "su -c " + shell_word(install);
}

}  // namespace vyt::updater
