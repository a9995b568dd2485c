#pragma once
// The dialog's interface language: the setting [Interface] Language= of its
// Sonalt.ini (ja, en, or auto, which is also what a missing or unknown value
// means), auto following the environment's locale. The window toolkit's own
// texts follow it too; its main() passes the language on.

#include "platform/i18n/language.h"
#include "platform/sys/profile.h"
#include "platform/ui/host.h"

namespace sonalt {

inline constexpr const char* kInterfaceSection = "Interface";
inline constexpr const char* kLanguageKey = "Language";

Language ChooseInterfaceLanguage(const Profile& settings, const LocaleEnvironment& env);

// Chooses the language for the settings file of the host's program and
// makes it the interface's; returns the language in use (Japanese when the
// English catalogue cannot be found).
Language SetUpInterfaceLanguage(const Host& host, const LocaleEnvironment& env = LocaleEnvironmentFromProcess());

}  // namespace sonalt
