/*
 * Turns the release endpoint's JSON body into a ReleaseManifest. parse_manifest reads the fields
 * shared by the whole release first, then picks the object that holds this platform's download and
 * takes the address and signature from it. The first problem ends the parse with a failure text,
 * so a manifest that comes back has passed every check here, including is_download_url on its
 * address. The signature is copied as text and not decoded at this stage.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

namespace vyt::updater {
namespace {

using nlohmann::json;
using Failure = Result<ReleaseManifest>;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_folded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// An optional text field: absent or null gives nothing, any other non-text value is an error.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    return Result<std::optional<std::string>>::failure(std::string("invalid release JSON: `") + key +
                                                       "` must be text");
  }
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

bool is_download_url(std::string_view url) {
  std::string_view rest;
  if (starts_with_folded(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_folded(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters anywhere
  }
  // The authority ends at the first '/', '?' or '#'; without one, find_first_of gives npos and
  // substr keeps the whole rest.
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The host is what precedes the port (an IPv6 literal keeps its brackets).
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    // Cuts after the bracket, so "[::1]:8080" gives "[::1]"; searching for the first ':' would
    // have split the address itself.
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return !host.empty();
}

Result<ReleaseManifest> parse_manifest(std::string_view body, std::string_view platform_key) {
  // With exceptions off, a syntax error gives a discarded value, which has to be tested before
  // anything is looked up in it.
  const json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Failure::failure("invalid release JSON: the answer is not JSON");
  if (!doc.is_object()) return Failure::failure("invalid release JSON: expected an object");

  const auto version_it = doc.find("version");
  if (version_it == doc.end()) return Failure::failure("invalid release JSON: missing field `version`");
  if (!version_it->is_string()) return Failure::failure("invalid release JSON: `version` must be text");
  auto version = parse_version(version_it->get_ref<const std::string&>());
  if (!version) return Failure::failure(version.error());

  ReleaseManifest m;
  m.version = std::move(version).value();
  auto notes = optional_text(doc, "notes");
  if (!notes) return Failure::failure(notes.error());
  m.notes = std::move(notes).value();
  auto pub_date = optional_text(doc, "pub_date");
  if (!pub_date) return Failure::failure(pub_date.error());
  if (pub_date.value()) {
    auto date = parse_rfc3339(*pub_date.value());
    if (!date) return Failure::failure(date.error());
    m.pub_date = date.value();
  }

  const std::string key(platform_key);
  // Points at the object to read the download from: the top level, unless `platforms` is present.
  // Once `platforms` exists the top-level `url` and `signature` are not consulted, even when the
  // key is missing from it. `where` follows the same choice, so the failure texts below name the
  // right place.
  const json* entry = &doc;
  std::string where = "the release";
  if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return Failure::failure("invalid release JSON: `platforms` must be an object");
    const auto it = platforms->find(key);
    if (it == platforms->end()) return Failure::failure("the release has no download for " + key);
    if (!it->is_object()) return Failure::failure("invalid release JSON: `platforms." + key + "` must be an object");
    entry = &*it;
    where = "the download for " + key;
  } else if (!doc.contains("url") && !doc.contains("signature")) {
    return Failure::failure("the release has no download for " + key);
  }

  // Both fields are proved to be present and text before the lookups below: operator[] on a const
  // json object requires the key to exist.
  for (const char* field : {"url", "signature"}) {
    const auto it = entry->find(field);
    if (it == entry->end() || !it->is_string()) {
      return Failure::failure(where + " has no `" + field + "` text");
    }
  }
  m.url = (*entry)["url"].get<std::string>();
  m.signature = (*entry)["signature"].get<std::string>();
  if (!is_download_url(m.url)) {
    return Failure::failure(where + " has an unusable `url` (only http and https are accepted): " + m.url);
  }
  return m;
}

}  // namespace vyt::updater
