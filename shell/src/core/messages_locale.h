#pragma once
// The locale of GTK's own texts (the file chooser's buttons and columns). The interface is Chinese
// only, so a user whose locale names no language gets them in Chinese too, where the system has a
// Chinese locale; a language the user chose is left as it is.
#include <functional>
#include <optional>
#include <string>

namespace vyt {

// The variables that choose the messages' locale, as the environment holds them (nullopt: unset).
struct LocaleVariables {
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_messages;
  std::optional<std::string> lang;
};

// The variables of the categories that go with the messages (nullopt: unset).
struct CategoryVariables {
  std::optional<std::string> lc_ctype;
  std::optional<std::string> lc_time;
};

// The locale for the messages category, or nullopt to keep the user's. `exists` tells whether the
// system has a locale of that name.
std::optional<std::string> chinese_messages_locale(const LocaleVariables& vars,
                                                   const std::function<bool(const std::string&)>& exists);

// What goes with Chinese messages: a UTF-8 character set (the C library's texts in GTK's dialogs
// are converted to it, and ASCII turns them into question marks) and the dates (the file chooser's
// month names). Each is nullopt where it stays the user's: when the messages stay, and for a
// category the user set to a locale that names a language.
struct ChineseLocale {
  std::string messages;
  std::optional<std::string> ctype;
  std::optional<std::string> time;
};

std::optional<ChineseLocale> chinese_locale(const LocaleVariables& vars, const CategoryVariables& categories,
                                            const std::function<bool(const std::string&)>& exists);

}  // namespace vyt
