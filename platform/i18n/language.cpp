/*
 * Decides between Japanese and English from a settings text and four environment variables.
 * ParseLanguageSetting sorts the text; ChooseLanguage obeys an explicit setting and otherwise
 * passes the environment to LanguageFromLocale, which classifies locale names with NamedLanguage.
 * The process's environment is read only in LocaleEnvironmentFromProcess, so the decision works on
 * plain values and keeps no state.
 */
#include "platform/i18n/language.h"

#include <cstdlib>

namespace sonalt {
namespace {

// The copy outlives later changes to the environment, which may invalidate getenv's pointer.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Unlike std::tolower, this ignores setlocale() and leaves bytes outside A to Z alone.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// other: a language we have no catalogue of (de, fr, ...).
enum class Named { none, japanese, english, other };

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

// A locale name's language part: "en" of "en_GB.UTF-8@euro". A language is
// named by two or three lower-case letters (ISO 639); "C" and words such as
// "english" name none.
Named NamedLanguage(std::string_view locale) {
  // Without any of these end is npos, and substr takes the whole name.
  const std::size_t end = locale.find_first_of("_.@");
  const std::string_view code = locale.substr(0, end);
  if (EqualsIgnoringCase(code, "en")) return Named::english;
  if (EqualsIgnoringCase(code, "ja")) return Named::japanese;
  // The size is tested before the letters are indexed, so an empty code falls through to none.
  if ((code.size() == 2 || code.size() == 3) && IsLowerAscii(code[0]) && IsLowerAscii(code[1]) &&
      (code.size() == 2 || IsLowerAscii(code[2]))) {
    return Named::other;
  }
  return Named::none;
}

}  // namespace

std::string_view LanguageCode(Language language) {
  switch (language) {
    case Language::japanese: return "ja";
    case Language::english: return "en";
  }
  // Only a value outside the enum gets here.
  return "ja";
}

LocaleEnvironment LocaleEnvironmentFromProcess() {
  return {EnvironmentValue("LANGUAGE"), EnvironmentValue("LC_ALL"), EnvironmentValue("LC_MESSAGES"),
          EnvironmentValue("LANG")};
}

Language LanguageFromLocale(const LocaleEnvironment& env) {
  const std::string& locale = !env.lcAll.empty() ? env.lcAll : !env.lcMessages.empty() ? env.lcMessages : env.lang;
  // An exact match: "C.UTF-8" goes on, so LANGUAGE can still decide there; without LANGUAGE it
  // names no language and gives Japanese.
  if (locale == "C" || locale == "POSIX") return Language::japanese;
  if (!env.language.empty()) {
    std::string_view list = env.language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      // With "de:en_GB:ja", "de" is other and passed over, then "en_GB" decides and "ja" is not
      // reached.
      switch (NamedLanguage(list.substr(0, colon))) {
        case Named::english: return Language::english;
        case Named::japanese: return Language::japanese;
        case Named::none:
        // Leaves only the switch; the loop goes on to the next entry.
        case Named::other: break;
      }
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
    // A list such as "de:fr" ends here, and the locale is not consulted.
    return Language::japanese;
  }
  // A language we have no catalogue of reads English sooner than Japanese.
  const Named named = NamedLanguage(locale);
  return named == Named::english || named == Named::other ? Language::english : Language::japanese;
}

LanguageSetting ParseLanguageSetting(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  // The whole value has to match: "en_GB" is automatic.
  if (EqualsIgnoringCase(value, "ja")) return LanguageSetting::japanese;
  if (EqualsIgnoringCase(value, "en")) return LanguageSetting::english;
  return LanguageSetting::automatic;
}

Language ChooseLanguage(LanguageSetting setting, const LocaleEnvironment& env) {
  switch (setting) {
    case LanguageSetting::japanese: return Language::japanese;
    case LanguageSetting::english: return Language::english;
    case LanguageSetting::automatic: return LanguageFromLocale(env);
  }
  return Language::japanese;
}

}  // namespace sonalt
