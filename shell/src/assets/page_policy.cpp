/*
 * Builds the policy header for one page while rewriting that page. The configured text is parsed
 * into ordered directives, each placeholder in the page is swapped for a new number, and those
 * numbers join the hashes as sources of the script and style directives. The result is then
 * written back as one line.
 */
#include "assets/page_policy.h"

#include <algorithm>

namespace vyt {
namespace {

std::vector<std::string> split_ws(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    if (j > i) parts.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return parts;
}

// Finds the directive or appends an empty one. The reference points into the vector, so adding
// another directive can invalidate it.
std::vector<std::string>& directive(PolicyDirectives& policy, std::string_view name) {
  for (auto& [key, sources] : policy) {
    if (key == name) return sources;
  }
  return policy.emplace_back(std::string(name), std::vector<std::string>{}).second;
}

std::vector<std::uint64_t> replace_placeholders(std::string& page, std::string_view placeholder,
                                                const NonceSource& nonces) {
  std::vector<std::uint64_t> used;
  // The search resumes behind the inserted number, so each placeholder is replaced once, and the
  // numbers are returned in page order.
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    used.push_back(nonces());
    const std::string number = std::to_string(used.back());
    page.replace(at, placeholder.size(), number);
    at += number.size();
  }
  return used;
}

void extend(PolicyDirectives& policy, std::string_view name, const std::vector<std::uint64_t>& nonces,
            const std::vector<std::string_view>& hashes) {
  // With nothing to add the directive must stay as it is: creating script-src where none was
  // configured would stop scripts from falling back to default-src.
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = directive(policy, name);
  // A directive created just now starts empty, and without 'self' it would admit only the listed
  // nonces and hashes, not the application's own script or style files.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const std::uint64_t n : nonces) sources.push_back("'nonce-" + std::to_string(n) + "'");
  // Hashes are copied as they stand, so each must already carry the single quotes that the header
  // syntax requires.
  for (const std::string_view h : hashes) sources.emplace_back(h);
}

}  // namespace

PolicyDirectives parse_policy(std::string_view text) {
  PolicyDirectives policy;
  std::size_t start = 0;
  // For "a b; c" the pieces are "a b" and " c"; after the last one start becomes size + 1, which
  // ends the loop. Empty pieces, as after a final semicolon, have no words and add nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> words = split_ws(text.substr(start, end - start));
    // A repeated directive is ignored, as the web view would ignore it.
    const bool repeated = !words.empty() && std::any_of(policy.begin(), policy.end(),
                                                        [&](const auto& d) { return d.first == words.front(); });
    if (!words.empty() && !repeated) policy.emplace_back(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
    start = end + 1;
  }
  return policy;
}

std::string write_policy(const PolicyDirectives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const std::string& s : sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::string page_policy(std::string_view configured, std::span<const HashSource> hashes, std::string& page,
                        const NonceSource& nonces) {
  PolicyDirectives policy = parse_policy(configured);
  std::vector<std::string_view> script_hashes;
  std::vector<std::string_view> style_hashes;
  // Every kind other than Script goes to the style list. The lists hold views into the caller's
  // hashes, which stay alive for the whole call.
  for (const HashSource& h : hashes) {
    (h.kind == HashKind::Script ? script_hashes : style_hashes).push_back(h.source);
  }
  // The page is rewritten before the directive is extended, because the nonces exist only once the
  // placeholders have been replaced.
  const auto script_nonces = replace_placeholders(page, kScriptNoncePlaceholder, nonces);
  extend(policy, "script-src", script_nonces, script_hashes);
  const auto style_nonces = replace_placeholders(page, kStyleNoncePlaceholder, nonces);
  extend(policy, "style-src", style_nonces, style_hashes);
  return write_policy(policy);
}

}  // namespace vyt
