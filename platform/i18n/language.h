#pragma once
// Which language the interface speaks. Japanese is the source language and
// the default; English is chosen by the locale the environment names or by
// a setting. The decision is ours, not the C library's: it does not depend
// on setlocale() or on which locales are installed, so LANGUAGE=en works
// in a C.UTF-8 session too.

#include <string>
#include <string_view>

namespace sonalt {

enum class Language { japanese, english };

// "ja" or "en", as ISO 639 names them (and the catalogue folders do).
std::string_view LanguageCode(Language language);

// The variables that name the messages' locale, as the process has them
// (unset reads as empty).
struct LocaleEnvironment {
  std::string language = {};    // LANGUAGE, a colon-separated list
  std::string lcAll = {};       // LC_ALL
  std::string lcMessages = {};  // LC_MESSAGES
  std::string lang = {};        // LANG
};

LocaleEnvironment LocaleEnvironmentFromProcess();

// gettext's precedence: the first set of LC_ALL, LC_MESSAGES and LANG is
// the messages' locale; when it is "C" or "POSIX" the source language
// stands and LANGUAGE is not read. Otherwise a non-empty LANGUAGE decides
// alone, by its first entry we have (en or ja; others are passed over),
// and else the locale's own language. Whatever names neither language
// keeps Japanese.
Language LanguageFromLocale(const LocaleEnvironment& env);

// The dialog's setting, [Interface] Language= in Sonalt.ini.
enum class LanguageSetting { automatic, japanese, english };

// "ja", "en" (any ASCII case, blanks around allowed); anything else,
// "auto" and an empty value included, is automatic.
LanguageSetting ParseLanguageSetting(std::string_view value);

Language ChooseLanguage(LanguageSetting setting, const LocaleEnvironment& env);

}  // namespace sonalt
