#pragma once
// Which page calls may run, and on which paths and addresses. Built once from the embedded
// permission set, its path variables bound once at start-up before any call, and never changed
// afterwards, so it is read without a lock.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.h"
#include "core/result.h"

namespace vyt {

// One grant of one command key to local pages of the windows (or web views) it names.
struct PermissionEntry {
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web view labels (one per window, same label)
  std::optional<std::uint64_t> scope_id;
};

struct ScopeValue {
  enum class Kind { Path, Url } kind;
  std::string pattern;   // after the variable, when there is one: "/**" of "$DOWNLOAD/**"
  std::string variable;  // "DOWNLOAD" of "$DOWNLOAD/**"; empty for a plain pattern
};

// The folders a path pattern may start with, as "$NAME": the application-data folder, the shell's
// temporary folder and the user's folders. Their values are known only on the machine, at start.
inline constexpr std::string_view kScopeVariables[] = {"APPDATA", "TEMP",    "DOWNLOAD", "DESKTOP",
                                                       "DOCUMENT", "PICTURE", "VIDEO"};
using ScopeVariableValues = std::map<std::string, std::string, std::less<>>;

struct Scope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct Decision {
  enum class Route { OwnCommand, Plugin, Refused } route = Route::Refused;
  std::vector<const PermissionEntry*> matched;  // Plugin only
  std::string refusal;                          // Refused only
};

inline constexpr std::string_view kPluginPrefix = "plugin:";

class PermissionSet {
 public:
  static Result<PermissionSet> from_json(std::string_view text);

  Decision decide(const Invocation& call) const;

  // The folders the variables stand for, each in resolved form (FileSystem::resolve). A variable
  // without a value, or with one that is not a resolved path other than "/", admits nothing.
  void bind_variables(ScopeVariableValues values);

  // Admitted when a path (or url) value of the plug-in's global scope or of a matched entry's
  // command scope matches and no deny value does. A path must be resolved first (FileSystem::
  // resolve): one with ".", ".." or empty parts is never admitted, since without the file system
  // it cannot be told where it leads.
  bool path_in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched,
                     std::string_view path) const;
  bool url_in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched,
                    std::string_view url) const;

  const std::map<std::string, std::vector<PermissionEntry>, std::less<>>& allowed() const { return allowed_; }

 private:
  bool in_scope(std::string_view plugin, std::span<const PermissionEntry* const> matched, ScopeValue::Kind kind,
                std::string_view value) const;

  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed_;
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> denied_;
  std::map<std::uint64_t, Scope> scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  ScopeVariableValues variables_;
  bool app_commands_declared_ = false;
};

// U+0000–U+001F or U+007F: a NUL ends the path the system sees before the end of the one judged,
// and the others have no business in a file name a page sends.
bool has_control_character(std::string_view text);

// Absolute, without empty, "." or ".." parts, without a trailing "/" (but "/" itself) and without
// control characters: the form FileSystem::resolve gives, the only one a scope judges.
bool is_resolved_path(std::string_view path);

// "fs" of "plugin:fs|read_file"; empty for a key without the prefix.
std::string_view plugin_name(std::string_view key);
// "read_file" of "plugin:fs|read_file"; the whole key for a key without the prefix.
std::string_view command_name(std::string_view key);

}  // namespace vyt
