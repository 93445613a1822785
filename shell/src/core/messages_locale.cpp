#include "core/messages_locale.h"

#include <string_view>

namespace vyt {
namespace {

// The value the C library takes for a category, by its precedence (LC_ALL, the category's own
// variable, LANG): an empty variable counts as unset.
std::string_view effective(const LocaleVariables& vars, const std::optional<std::string>& category) {
  for (const auto* value : {&vars.lc_all, &category, &vars.lang}) {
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
  if (!names_no_language(effective(vars, vars.lc_messages))) return std::nullopt;
  for (const char* candidate : {"zh_CN.UTF-8", "zh_CN.GB18030", "zh_CN"}) {
    if (exists(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

std::optional<ChineseLocale> chinese_locale(const LocaleVariables& vars, const CategoryVariables& categories,
                                            const std::function<bool(const std::string&)>& exists) {
  auto messages = chinese_messages_locale(vars, exists);
  if (!messages) return std::nullopt;
  ChineseLocale chosen{*messages, std::nullopt, std::nullopt};
  // UTF-8 without a language: a Chinese LC_CTYPE would also make GTK choose its XIM input method
  // (meant for Chinese, Japanese and Korean), which without an input server loses typed keys.
  if (names_no_language(effective(vars, categories.lc_ctype))) {
    for (const char* candidate : {"C.UTF-8", "zh_CN.UTF-8"}) {
      if (exists(candidate)) {
        chosen.ctype = candidate;
        break;
      }
    }
    if (!chosen.ctype) chosen.ctype = *messages;
  }
  if (names_no_language(effective(vars, categories.lc_time))) chosen.time = *messages;
  return chosen;
}

}  // namespace vyt
