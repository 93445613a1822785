#include "plugins/opener_plugin.h"

#include "bridge/answer.h"
#include "bridge/args.h"
#include "core/percent.h"
#include "core/utf8.h"

namespace vyt {
namespace {

JsonResult opened(const Status& s) {
  if (!s) return JsonResult::failure(s.error());
  return nlohmann::json(nullptr);
}

// Control characters (C0, DEL, C1) and Unicode white space: a handler down the line could cut the
// address there or read the rest as something else.
bool is_blank_or_control(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // U+0085 and U+00A0 are blanks as well
  if (c == 0x20 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000) return true;
  return c >= 0x2000 && c <= 0x200A;
}

// The bidirectional controls: they make an address read otherwise than it is ("moc.evil" shown as
// "live.com"), so the user could not judge where it leads.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool has_blank_control_or_bidi(std::string_view url) {
  for (const char32_t c : code_points(url)) {
    if (is_blank_or_control(c) || is_bidi_control(c)) return true;
  }
  return false;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A mailto: address whose header fields name an attachment ("attach", "attachment"), which some
// mail programs would pick up from the user's disk. Judged on the address decoded until nothing is
// left to decode, so that no encoding ("%61ttach", "%2561ttach", "%3F", "%26") hides one.
bool mailto_with_attachment(std::string_view url) {
  std::string text = ascii_lower(std::string(url));
  if (text.rfind("mailto:", 0) != 0) return false;
  for (std::string decoded = percent_decode(text); decoded != text; decoded = percent_decode(text)) {
    text = ascii_lower(std::move(decoded));
  }
  const std::size_t query = text.find('?');
  if (query == std::string::npos) return false;
  for (std::size_t start = query + 1; start <= text.size();) {
    std::size_t end = text.find_first_of("&?", start);
    if (end == std::string::npos) end = text.size();
    std::string_view name = std::string_view(text).substr(start, end - start);
    name = name.substr(0, name.find('='));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name == "attach" || name == "attachment") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

OpenerPlugin::OpenerPlugin(const PermissionSet& permissions, Opener& opener, FileSystem& files) {
  on("open_url", [&permissions, &opener](const Invocation& call, const auto& matched, const Reply& reply) {
    const auto url = Args(call).string("url");
    if (!url) return reply.reject(url.error());
    if (has_blank_control_or_bidi(url.value()) || mailto_with_attachment(url.value()) ||
        !permissions.url_in_scope("opener", matched, url.value())) {
      return reply.reject("Not allowed to open url " + url.value());
    }
    opener.open_url(url.value(), [reply](const Status& s) { answer(reply, opened(s)); });
  });
  on("open_path", [&permissions, &opener, &files](const Invocation& call, const auto& matched, const Reply& reply) {
    const auto path = Args(call).string("path");
    if (!path) return reply.reject(path.error());
    const std::string refused = "Not allowed to open path " + path.value();
    if (has_control_character(path.value())) return reply.reject(refused);
    // Only a file path: an address given here would reach the system opener past open_url's list.
    if (path.value().empty() || path.value().front() != '/') {
      return reply.reject("path must be absolute: " + path.value());
    }
    // Judged and opened as the system resolves it, links and ".." included.
    const auto resolved = files.resolve(path.value(), LastLink::Follow);
    if (!resolved) return reply.reject(resolved.error());
    if (!permissions.path_in_scope("opener", matched, resolved.value())) return reply.reject(refused);
    opener.open_path(resolved.value(), [reply](const Status& s) { answer(reply, opened(s)); });
  });
}

}  // namespace vyt
