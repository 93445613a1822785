#include "core/messages_locale.h"

#include <string_view>

namespace vyt {
namespace {

// The value the C library takes for the messages, by its precedence: an empty variable counts as
// unset.
std::string_view effective(const LocaleVariables& vars) {
  for (const auto* value : {&vars.lc_all, &vars.lc_messages, &vars.lang}) {
    if (*value && !(*value)->empty()) return **value;
  }
  return {};
}

// "C", "POSIX" and their codeset or modifier forms ("C.UTF-8") name no language.
bool names_no_language(std::string_view locale) {
  if (locale.empty()) return true;
  for (std::string_view bare : {"C", "POSIX"}) {
    if (locale.substr(0, bare.size()) != bare) continue;
    if (locale.size() == bare.size() || locale[bare.size()] == '.' || locale[bare.size()] == '@') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> chinese_messages_locale(const LocaleVariables& vars,
                                                   const std::function<bool(const std::string&)>& exists) {
  if (!names_no_language(effective(vars))) return std::nullopt;
  for (const char* candidate : {"zh_CN.UTF-8", "zh_CN.GB18030", "zh_CN"}) {
    if (exists(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace vyt
