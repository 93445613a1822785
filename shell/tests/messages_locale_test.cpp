/*
 * Checks which installed locale is chosen from the user's locale variables, for the messages alone
 * and then for the character set and dates with them. Each test walks a table and passes the
 * variables along with a lookup into the row's own set of installed locales. chinese_locale gives
 * nothing when the messages stay as they are; otherwise it settles the other two categories one by
 * one.
 */
#include "core/messages_locale.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using vyt::LocaleVariables;
using Unset = std::optional<std::string>;

struct LocaleCase {
  const char* name;
  // Filled in the order LC_ALL, LC_MESSAGES, LANG, as the names of the cases show.
  LocaleVariables vars;
  std::set<std::string> installed;
  std::optional<std::string> chosen;
};

TEST(MessagesLocale, ChineseOnlyWhereTheUserNamedNoLanguage) {
  const std::set<std::string> chinese = {"C.UTF-8", "zh_CN.UTF-8"};
  // The first variable that is set and not empty decides. LC_ALL=C over LANG=en_US.UTF-8 therefore
  // counts as no language named, and Chinese is chosen. C, POSIX and C.UTF-8 name no language, but
  // Ca_ES.UTF-8 does, so comparing the first letter would not be enough.
  const LocaleCase cases[] = {
      {"nothing set", {}, chinese, "zh_CN.UTF-8"},
      {"LANG=C", {Unset(), Unset(), "C"}, chinese, "zh_CN.UTF-8"},
      {"LANG=POSIX", {Unset(), Unset(), "POSIX"}, chinese, "zh_CN.UTF-8"},
      {"LANG=C.UTF-8", {Unset(), Unset(), "C.UTF-8"}, chinese, "zh_CN.UTF-8"},
      {"LANG empty", {Unset(), Unset(), ""}, chinese, "zh_CN.UTF-8"},
      {"LC_ALL=C over LANG=C", {"C", Unset(), "C"}, chinese, "zh_CN.UTF-8"},
      {"LC_ALL empty, LC_MESSAGES=POSIX", {"", "POSIX", Unset()}, chinese, "zh_CN.UTF-8"},
      {"LANG=en_US.UTF-8", {Unset(), Unset(), "en_US.UTF-8"}, chinese, std::nullopt},
      {"LANG=zh_TW.UTF-8", {Unset(), Unset(), "zh_TW.UTF-8"}, chinese, std::nullopt},
      {"LC_MESSAGES=de_DE over LANG=C", {Unset(), "de_DE.UTF-8", "C"}, chinese, std::nullopt},
      {"LC_ALL=fr_FR over LANG=C", {"fr_FR.UTF-8", Unset(), "C"}, chinese, std::nullopt},
      {"LC_ALL=C over LANG=en_US", {"C", Unset(), "en_US.UTF-8"}, chinese, "zh_CN.UTF-8"},
      {"a name that only starts like C", {Unset(), Unset(), "Ca_ES.UTF-8"}, chinese, std::nullopt},
      {"no Chinese locale", {Unset(), Unset(), "C"}, {"C.UTF-8", "en_US.UTF-8"}, std::nullopt},
      {"only the legacy one", {Unset(), Unset(), "C"}, {"zh_CN.GB18030"}, "zh_CN.GB18030"},
  };
  for (const LocaleCase& c : cases) {
    // Answers from the row's own set, so the result does not depend on the locales of the machine
    // running the test.
    const auto exists = [&c](const std::string& name) { return c.installed.count(name) > 0; };
    EXPECT_EQ(vyt::chinese_messages_locale(c.vars, exists), c.chosen) << c.name;
  }
}

}  // namespace

namespace {

struct CategoriesCase {
  const char* name;
  LocaleVariables vars;
  // Filled in the order LC_CTYPE, LC_TIME.
  vyt::CategoryVariables categories;
  std::set<std::string> installed;
  std::optional<std::string> messages, ctype, time;  // nullopt: the category stays the user's
};

// With the messages the character set turns UTF-8 (an ASCII one made question marks of the C
// library's Chinese texts in GTK's dialogs) and the dates Chinese, unless the user named a
// language for that category.
TEST(MessagesLocale, TheCharacterSetAndTheDatesGoWithTheMessages) {
  const std::set<std::string> chinese = {"C.UTF-8", "zh_CN.UTF-8"};
  // LC_CTYPE=en_US.UTF-8 keeps the character set the user's under LANG=C, but not under LC_ALL=C,
  // which overrides it. Where C.UTF-8 is not installed, the character set falls back to
  // zh_CN.UTF-8.
  const CategoriesCase cases[] = {
      {"LANG=C", {Unset(), Unset(), "C"}, {}, chinese, "zh_CN.UTF-8", "C.UTF-8", "zh_CN.UTF-8"},
      {"nothing set", {}, {}, chinese, "zh_CN.UTF-8", "C.UTF-8", "zh_CN.UTF-8"},
      {"LANG=C.UTF-8", {Unset(), Unset(), "C.UTF-8"}, {}, chinese, "zh_CN.UTF-8", "C.UTF-8", "zh_CN.UTF-8"},
      {"LC_ALL=POSIX", {"POSIX", Unset(), Unset()}, {}, chinese, "zh_CN.UTF-8", "C.UTF-8", "zh_CN.UTF-8"},
      {"LC_ALL=C over LC_CTYPE=en_US.UTF-8", {"C", Unset(), Unset()}, {"en_US.UTF-8", Unset()}, chinese, "zh_CN.UTF-8",
       "C.UTF-8", "zh_CN.UTF-8"},
      {"no C.UTF-8", {Unset(), Unset(), "C"}, {}, {"zh_CN.UTF-8"}, "zh_CN.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"},
      {"LANG=C, LC_CTYPE=en_US.UTF-8", {Unset(), Unset(), "C"}, {"en_US.UTF-8", Unset()}, chinese, "zh_CN.UTF-8", Unset(),
       "zh_CN.UTF-8"},
      {"LANG=C, LC_TIME=de_DE.UTF-8", {Unset(), Unset(), "C"}, {Unset(), "de_DE.UTF-8"}, chinese, "zh_CN.UTF-8",
       "C.UTF-8", Unset()},
      {"only the legacy Chinese locale", {Unset(), Unset(), "C"}, {}, {"C.UTF-8", "zh_CN.GB18030"}, "zh_CN.GB18030",
       "C.UTF-8", "zh_CN.GB18030"},
      {"LANG=en_US.UTF-8", {Unset(), Unset(), "en_US.UTF-8"}, {}, chinese, Unset(), Unset(), Unset()},
      {"LC_MESSAGES=fr_FR over LANG=C", {Unset(), "fr_FR.UTF-8", "C"}, {}, chinese, Unset(), Unset(), Unset()},
      {"no Chinese locale", {Unset(), Unset(), "C"}, {}, {"C.UTF-8"}, Unset(), Unset(), Unset()},
  };
  for (const CategoriesCase& c : cases) {
    const auto exists = [&c](const std::string& name) { return c.installed.count(name) > 0; };
    const auto chosen = vyt::chinese_locale(c.vars, c.categories, exists);
    // Must be an ASSERT: the lines below dereference both optionals. A row whose messages are
    // nullopt expects no result at all, so its other two columns are not compared.
    ASSERT_EQ(chosen.has_value(), c.messages.has_value()) << c.name;
    if (!chosen) continue;
    EXPECT_EQ(chosen->messages, *c.messages) << c.name;
    EXPECT_EQ(chosen->ctype, c.ctype) << c.name;
    EXPECT_EQ(chosen->time, c.time) << c.name;
  }
}

}  // namespace
