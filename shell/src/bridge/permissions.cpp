/*
 * Loads the permission document and answers two questions about a page call: may the command run,
 * and may it touch a given path or address. from_json() fills the tables and bind_variables() adds
 * the folders; decide() then looks up the command and returns the grants that fit the calling
 * window. path_in_scope() and url_in_scope() take those grants back, join their scopes with the
 * plug-in's global one and test the value. The grants are pointers into the set, so the set must
 * outlive each Decision.
 */
#include "bridge/permissions.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bridge/glob.h"

namespace vyt {
namespace {

using nlohmann::json;

std::vector<std::string> string_list(const json& value) {
  std::vector<std::string> out;
  for (const json& v : value) out.push_back(v.get<std::string>());
  return out;
}

std::map<std::string, std::vector<PermissionEntry>, std::less<>> entry_table(const json& table) {
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> out;
  for (const auto& [key, entries] : table.items()) {
    // A key with an empty entry list still gets a row. Under "denied" the row alone refuses the
    // command, because decide() looks only for the key; under "allowed" it matches no window, so
    // the command is refused too.
    auto& list = out[key];
    for (const json& e : entries) {
      // Remote pages are never granted anything here; a remote entry would need the page address,
      // which the bridge does not hand over.
      if (e.at("context").get<std::string>() != "local") {
        throw std::runtime_error("permission entry for " + key + " is not local");
      }
      PermissionEntry entry;
      entry.windows = string_list(e.value("windows", json::array()));
      entry.webviews = string_list(e.value("webviews", json::array()));
      if (e.contains("scope") && !e.at("scope").is_null()) entry.scope_id = e.at("scope").get<std::uint64_t>();
      list.push_back(std::move(entry));
    }
  }
  return out;
}

// "$NAME/rest" as the variable and the rest; a name the shell does not know fails the load, so
// that a misspelt one cannot quietly admit nothing.
ScopeValue path_value(std::string pattern) {
  if (pattern.empty() || pattern.front() != '$') return {ScopeValue::Kind::Path, std::move(pattern), {}};
  const std::size_t end = std::min(pattern.find('/'), pattern.size());
  std::string name = pattern.substr(1, end - 1);
  bool known = false;
  for (const std::string_view v : kScopeVariables) known = known || v == name;
  if (!known) throw std::runtime_error("unknown scope variable $" + name);
  return {ScopeValue::Kind::Path, pattern.substr(end), std::move(name)};
}

std::vector<ScopeValue> scope_values(const json& list) {
  std::vector<ScopeValue> out;
  for (const json& v : list) {
    // A value holding both a path and a url fails the load here; otherwise the url would be
    // dropped unnoticed.
    if (v.size() != 1) throw std::runtime_error("a scope value has exactly one key");
    if (v.contains("path")) out.push_back(path_value(v.at("path").get<std::string>()));
    else if (v.contains("url")) out.push_back({ScopeValue::Kind::Url, v.at("url").get<std::string>(), {}});
    else throw std::runtime_error("a scope value is a path or a url");
  }
  return out;
}

Scope scope(const json& value) {
  return Scope{scope_values(value.value("allow", json::array())), scope_values(value.value("deny", json::array()))};
}

// One hit in either list is enough; an entry that names neither windows nor web views matches no
// label and grants nothing.
bool entry_matches(const PermissionEntry& entry, std::string_view label) {
  for (const std::string& p : entry.windows) {
    if (text_glob_match(p, label)) return true;
  }
  for (const std::string& p : entry.webviews) {
    if (text_glob_match(p, label)) return true;
  }
  return false;
}

bool value_matches(const ScopeValue& v, const ScopeVariableValues& variables, ScopeValue::Kind kind,
                   std::string_view value) {
  if (v.kind != kind) return false;
  if (kind == ScopeValue::Kind::Url) return text_glob_match(v.pattern, value);
  if (v.variable.empty()) return path_glob_match(v.pattern, value);
  // The folder is compared as text, not as a pattern: a "*" in a folder's name is just a "*".
  const auto folder = variables.find(v.variable);
  if (folder == variables.end() || value.substr(0, folder->second.size()) != folder->second) return false;
  return path_glob_match(v.pattern, value.substr(folder->second.size()));
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: bytes of non-ASCII UTF-8 would be negative there, and
    // so below 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool is_resolved_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || has_control_character(path)) return false;
  if (path == "/") return true;
  // Walks the parts between slashes. "/a/" ends with start equal to the size, where substr() still
  // gives an empty part, so the trailing slash is refused; "/" would fail the same way and is
  // therefore accepted beforehand.
  for (std::size_t start = 1;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string_view plugin_name(std::string_view key) {
  if (key.substr(0, kPluginPrefix.size()) != kPluginPrefix) return {};
  key.remove_prefix(kPluginPrefix.size());
  // Without a bar the whole remainder is the name: "plugin:fs" gives "fs" here but an empty
  // command_name().
  return key.substr(0, key.find('|'));
}

std::string_view command_name(std::string_view key) {
  if (key.substr(0, kPluginPrefix.size()) != kPluginPrefix) return key;
  const std::size_t bar = key.find('|');
  return bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1);
}

Result<PermissionSet> PermissionSet::from_json(std::string_view text) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Result<PermissionSet>::failure("permission set is not a JSON object");
  // The helpers and the json accessors report bad input by throwing; the catch below turns that
  // into a failure. Only "allowed" is required, the other members have defaults.
  try {
    PermissionSet set;
    set.allowed_ = entry_table(doc.at("allowed"));
    const json denied = doc.value("denied", json::object());
    set.denied_ = entry_table(denied);
    // Kept in a named value because items() only refers to its object; looping over items() of the
    // temporary from value() could outlive it.
    const json scopes = doc.value("scopes", json::object());
    for (const auto& [id, value] : scopes.items()) set.scopes_[std::stoull(id)] = scope(value);
    const json global_scopes = doc.value("globalScopes", json::object());
    for (const auto& [name, value] : global_scopes.items()) set.global_scopes_[name] = scope(value);
    set.app_commands_declared_ = doc.value("appCommandsDeclared", false);
    // in_scope() fetches scopes with at(), so every id an allowed entry names must exist before
    // the set is handed out. Denied entries need no such check, as their scopes are never read.
    for (const auto& [key, entries] : set.allowed_) {
      for (const PermissionEntry& e : entries) {
        if (e.scope_id && !set.scopes_.count(*e.scope_id)) {
          return Result<PermissionSet>::failure("permission " + key + " names unknown scope " + std::to_string(*e.scope_id));
        }
      }
    }
    return set;
  } catch (const std::exception& e) {
    return Result<PermissionSet>::failure(std::string("invalid permission set: ") + e.what());
  }
}

Decision PermissionSet::decide(const Invocation& call) const {
  const std::string_view key = call.command;
  const bool own_command = key.substr(0, kPluginPrefix.size()) != kPluginPrefix;
  // While application commands are undeclared, a local page's own commands bypass both tables, and
  // the router rejects unknown names. Once declared, they need a matching allowed entry as plug-in
  // commands do.
  if (own_command && call.own_origin && !app_commands_declared_) return {Decision::Route::OwnCommand, {}, {}};

  Decision refused{Decision::Route::Refused, {}, "Command " + call.command + " not allowed by ACL"};
  if (denied_.count(key)) return refused;
  const auto it = allowed_.find(key);
  if (it == allowed_.end() || !call.own_origin) return refused;
  Decision admitted{own_command ? Decision::Route::OwnCommand : Decision::Route::Plugin, {}, {}};
  for (const PermissionEntry& entry : it->second) {
    if (entry_matches(entry, call.window_label)) admitted.matched.push_back(&entry);
  }
  return admitted.matched.empty() ? refused : admitted;
}

void PermissionSet::bind_variables(ScopeVariableValues values) {
  variables_.clear();
  for (auto& [name, folder] : values) {
    if (is_resolved_path(folder) && folder != "/") variables_.emplace(name, std::move(folder));
  }
}

bool PermissionSet::in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched,
                             ScopeValue::Kind kind, std::string_view value) const {
  std::vector<const Scope*> scopes;
  if (const auto g = global_scopes_.find(plugin); g != global_scopes_.end()) scopes.push_back(&g->second);
  for (const PermissionEntry* e : matched) {
    if (e->scope_id) scopes.push_back(&scopes_.at(*e->scope_id));
  }
  bool allowed = false;
  for (const Scope* s : scopes) {
    for (const ScopeValue& v : s->deny) {
      if (value_matches(v, variables_, kind, value)) return false;
    }
    for (const ScopeValue& v : s->allow) allowed = allowed || value_matches(v, variables_, kind, value);
  }
  return allowed;
}

bool PermissionSet::path_in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched,
                                  std::string_view path) const {
  return is_resolved_path(path) && in_scope(plugin, matched, ScopeValue::Kind::Path, path);
}

bool PermissionSet::url_in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched,
                                 std::string_view url) const {
  return in_scope(plugin, matched, ScopeValue::Kind::Url, url);
}

}  // namespace vyt
