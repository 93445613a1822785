#include "commands/auth_file.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace vyt {
namespace {

constexpr std::string_view kMask = "***";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

// The end of the JSON string whose opening quote is at `open`: just after its closing quote, or
// the end of a cut text. Escaped quotes stay inside.
struct StringEnd {
  std::size_t end;
  bool closed;
};
StringEnd string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return {i + 1, true};
  }
  return {text.size(), false};
}

// The end of the value that starts at `at`: a string, an object or array with all it holds (its
// strings skipped whole), or a bare word such as a number.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (text[at] == '"') return string_end(text, at).end;
  if (text[at] == '{' || text[at] == '[') {
    int depth = 0;
    for (std::size_t i = at; i < text.size();) {
      const char c = text[i];
      if (c == '"') {
        i = string_end(text, i).end;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return text.size();
  }
  std::size_t i = at;
  while (i < text.size() && !is_space(text[i]) && std::string_view(",:{}[]\"").find(text[i]) == std::string_view::npos) ++i;
  return i;
}

// A quoted key with its escapes read, so that an escaped "token" still counts; nothing when it is
// not a valid string.
std::optional<std::string> key_text(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

}  // namespace

std::string mask_session_token(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    // A string followed by ":" is a key, whether or not the rest of the text is valid JSON.
    const StringEnd key = string_end(text, i);
    const std::size_t colon = skip_space(text, key.end);
    if (!key.closed || colon >= text.size() || text[colon] != ':' || key_text(text.substr(i, key.end - i)) != "token") {
      i = key.end;
      continue;
    }
    const std::size_t value = skip_space(text, colon + 1);
    i = value;
    if (value >= text.size()) break;
    const std::size_t end = value_end(text, value);
    if (end == value || text.substr(value, end - value) == "null") {
      i = std::max(end, value + 1);  // nothing to hide: no value, or a signed-out null
      continue;
    }
    out.append(text.substr(copied, value - copied));
    if (text[value] == '"') {
      // The quotes stay as they were: a cut string stays unclosed.
      out.append("\"").append(kMask);
      if (string_end(text, value).closed) out.append("\"");
    } else {
      out.append("\"").append(kMask).append("\"");
    }
    copied = end;
    i = end;
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

std::string auth_file_in(const std::string& dir) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + "auth.json";
}

}  // namespace

nlohmann::json session_hand_in(Paths& paths, FileSystem& files) {
  nlohmann::json out{{"appDataDir", nullptr}, {"session", nullptr}};
  auto dir = paths.app_data_dir();
  if (!dir) return out;
  out["appDataDir"] = dir.value();
  const std::string path = auth_file_in(dir.value());
  const auto info = files.stat(path);
  if (!info || !info.value().is_file || info.value().size > kHandedInSessionLimit) return out;
  const auto bytes = files.read_file(path);
  if (!bytes || bytes.value().size() > kHandedInSessionLimit) return out;
  std::string text(bytes.value().begin(), bytes.value().end());
  if (is_valid_utf8(text)) out["session"] = std::move(text);
  return out;
}

Result<std::string> read_auth_file(Paths& paths, FileSystem& files) {
  auto dir = paths.app_data_dir();
  if (!dir) return Result<std::string>::failure(dir.error());
  const std::string path = auth_file_in(dir.value());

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
