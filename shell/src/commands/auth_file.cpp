#include "commands/auth_file.h"

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace vyt {
namespace {

constexpr std::string_view kMask = "***";

bool mask_json(nlohmann::ordered_json& value) {
  bool masked = false;
  if (value.is_object()) {
    for (auto& [key, v] : value.items()) {
      if (key == "token" && !v.is_null()) {
        v = kMask;
        masked = true;
      } else {
        masked = mask_json(v) || masked;
      }
    }
  } else if (value.is_array()) {
    for (auto& v : value) masked = mask_json(v) || masked;
  }
  return masked;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string mask_token_runs(std::string_view text) {
  constexpr std::string_view kKey = "\"token\"";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '"') continue;
    const std::size_t value_start = ++i;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    const std::size_t value_end = std::min(i, text.size());
    out.append(text.substr(copied, value_start - copied));
    out.append(kMask);
    copied = value_end;  // the closing quote, when there is one, is copied with the rest
    at = value_end;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace

std::string mask_session_token(std::string_view text) {
  auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!doc.is_discarded()) {
    return mask_json(doc) ? doc.dump() : std::string(text);
  }
  return mask_token_runs(text);
}

Result<std::string> read_auth_file(Paths& paths, FileSystem& files) {
  auto dir = paths.app_data_dir();
  if (!dir) return Result<std::string>::failure(dir.error());
  std::string path = dir.value();
  if (path.empty() || path.back() != '/') path += '/';
  path += "auth.json";

  const auto info = files.stat(path);
  const bool exists = info.ok();
  std::string content;
  if (!exists) {
    content = "<file not found>";
  } else if (info.value().is_directory) {
    content = "<read error>";
  } else {
    const auto bytes = files.read_file(path);
    const std::string_view text = bytes ? std::string_view(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size())
                                        : std::string_view();
    if (!bytes || !is_valid_utf8(text)) {
      content = "<read error>";
    } else {
      content = mask_session_token(text);
    }
  }
  return "path: " + path + "\nexists: " + (exists ? "true" : "false") + "\ncontent: " +
         std::string(first_code_points(content, kAuthPreviewCodePoints));
}

}  // namespace vyt
