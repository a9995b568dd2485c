// Which language the environment and the setting choose.

#include <gtest/gtest.h>

#include "platform/i18n/language.h"

namespace sonalt {
namespace {

// Pins which of two languages comes out of a set of locale variables, and when a stored setting
// overrides that result. Rows fill a LocaleEnvironment by hand and compare what LanguageFromLocale
// returns; the second test sends setting texts through ParseLanguageSetting and then
// ChooseLanguage, against two fixed environments. The process's own variables are not set here, so
// rows do not affect one another.
struct LocaleRow {
  const char* name;
  // Designated initializers must follow the member order, so a row names language, lcAll,
  // lcMessages and lang in that order and leaves out what is unset.
  LocaleEnvironment env;
  Language expected;
};

// The first one set of lcAll, lcMessages and lang is the locale. If it is plain C or POSIX the
// answer is Japanese and the language list is ignored; C.UTF-8 does not silence the list.
// Otherwise the list decides: "fr:de:en:ja" passes over fr and de and stops at en.
TEST(LanguageFromLocale, FollowsGettextPrecedence) {
  const auto en = Language::english;
  const auto ja = Language::japanese;
  const LocaleRow rows[] = {
      {"nothing set", {}, ja},
      {"LANG English", {.lang = "en_US.UTF-8"}, en},
      {"LANG bare en", {.lang = "en"}, en},
      {"LANG with modifier", {.lang = "en_GB@euro"}, en},
      {"LANG Japanese", {.lang = "ja_JP.UTF-8"}, ja},
      {"LANG without a catalogue", {.lang = "de_DE.UTF-8"}, en},
      {"LC_ALL without a catalogue over LANG ja", {.lcAll = "fr_FR.UTF-8", .lang = "ja_JP.UTF-8"}, en},
      {"LANG three-letter code", {.lang = "fil_PH.UTF-8"}, en},
      {"LANG C.UTF-8", {.lang = "C.UTF-8"}, ja},
      {"LANG POSIX", {.lang = "POSIX"}, ja},
      {"LANG names no language", {.lang = "english"}, ja},
      {"LANGUAGE in a C.UTF-8 session", {.language = "en", .lang = "C.UTF-8"}, en},
      {"LANGUAGE alone", {.language = "en"}, en},
      {"LANGUAGE over LANG", {.language = "en_US", .lang = "ja_JP.UTF-8"}, en},
      {"LANGUAGE ja over LANG en", {.language = "ja", .lang = "en_US.UTF-8"}, ja},
      {"LANGUAGE first known entry", {.language = "fr:de:en:ja", .lang = "ja_JP.UTF-8"}, en},
      {"LANGUAGE names neither", {.language = "fr:de", .lang = "en_US.UTF-8"}, ja},
      {"LANGUAGE empty entries", {.language = "::en", .lang = "C.UTF-8"}, en},
      {"LC_ALL C silences LANGUAGE", {.language = "en", .lcAll = "C", .lang = "en_US.UTF-8"}, ja},
      {"LC_MESSAGES POSIX silences LANGUAGE", {.language = "en", .lcMessages = "POSIX"}, ja},
      {"LC_ALL over LC_MESSAGES", {.lcAll = "ja_JP.UTF-8", .lcMessages = "en_US.UTF-8"}, ja},
      {"LC_ALL English over LANG", {.lcAll = "en_GB.UTF-8", .lang = "ja_JP.UTF-8"}, en},
      {"LC_MESSAGES over LANG", {.lcMessages = "en_US.UTF-8", .lang = "ja_JP.UTF-8"}, en},
      {"LC_MESSAGES C over LANG", {.lcMessages = "C", .lang = "en_US.UTF-8"}, ja},
  };
  for (const LocaleRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LanguageFromLocale(row.env), row.expected);
  }
}

// The two environments give different languages, so equal columns show that the setting won and
// unequal ones that the locale decided. " EN " counts as en, while "fr" and "english" act like
// "auto".
TEST(LanguageSetting, OverridesTheLocaleUnlessAuto) {
  const LocaleEnvironment english{.lang = "en_US.UTF-8"};
  const LocaleEnvironment c{.lcAll = "C"};
  struct Row {
    const char* value;
    Language withEnglishLocale;
    Language withCLocale;
  } const rows[] = {
      {"ja", Language::japanese, Language::japanese},
      {" EN ", Language::english, Language::english},
      {"en", Language::english, Language::english},
      {"auto", Language::english, Language::japanese},
      {"", Language::english, Language::japanese},
      {"fr", Language::english, Language::japanese},
      {"english", Language::english, Language::japanese},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(ChooseLanguage(ParseLanguageSetting(row.value), english), row.withEnglishLocale);
    EXPECT_EQ(ChooseLanguage(ParseLanguageSetting(row.value), c), row.withCLocale);
  }
}

}  // namespace
}  // namespace sonalt
