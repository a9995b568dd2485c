/*
 * Builds the settings path from the host's folder, reads the stored language with "auto" as the
 * default, resolves it against the environment, applies it and reports the language then in force.
 */
#include "app/interface_language.h"

#include <string>

#include "app/convert_app.h"
#include "platform/i18n/translation.h"
#include "platform/sys/settings_location.h"

namespace sonalt {

Language ChooseInterfaceLanguage(const Profile& settings, const LocaleEnvironment& env) {
  return ChooseLanguage(ParseLanguageSetting(settings.GetProfileString(kInterfaceSection, kLanguageKey, "auto")), env);
}

Language SetUpInterfaceLanguage(const Host& host, const LocaleEnvironment& env) {
  std::string folder;
  GetAppFolder(host, &folder);
  UseLanguage(ChooseInterfaceLanguage(Profile(SettingsFilePath(folder)), env));
  return InterfaceLanguage();
}

}  // namespace sonalt
