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

// The locale for the messages category, or nullopt to keep the user's. `exists` tells whether the
// system has a locale of that name.
std::optional<std::string> chinese_messages_locale(const LocaleVariables& vars,
                                                   const std::function<bool(const std::string&)>& exists);

}  // namespace vyt
