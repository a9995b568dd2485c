#pragma once
// The one translation layer: every text the user sees is a Japanese source
// text passed through Translate(), which gives it in the interface's
// language. The tables of messages (core/text/messages.h, app/, cli/), the
// dialog framework (templates, menus, its data-exchange checks), the sine
// entry's checks, the Qt backend's own question and file type, and the
// command line's help call it; nothing else translates.
//
// The language is set once at start, before any thread runs, by the
// program's main(); until then, and in a program that never sets it (the
// tests of the parts), the texts stay Japanese whatever the environment.
//
// English comes from the catalogue "sonalt.mo" in <dir>/en/LC_MESSAGES/,
// dir being the first of <bin>/<relative locale folder> (an installed
// program: <prefix>/share/locale) and <dir>/share/locale for the program's
// folder and its three parents (a build tree has it at its top).

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/i18n/language.h"

namespace sonalt {

inline constexpr std::string_view kTextDomain = "sonalt";

// Makes language the interface's language; false (the interface then stays
// Japanese) when its catalogue cannot be found or read.
bool UseLanguage(Language language);
// The same with the catalogue from this locale folder.
bool UseLanguage(Language language, const std::string& localeFolder);

Language InterfaceLanguage();

// The catalogue file for language below localeFolder.
std::string CataloguePath(const std::string& localeFolder, Language language);
// The locale folder that holds language's catalogue, searched as above from
// the running program's folder; empty when none does.
std::string FindLocaleFolder(Language language);

// source in the interface's language; source itself when that is Japanese
// or the catalogue has no translation. The view stays valid until the
// language changes.
std::string_view Translate(std::string_view source);

// The same for a text of one place (a dialog template: "dialog 102"), where
// the catalogue may word it for that place (a msgctxt); else as Translate.
std::string_view Translate(std::string_view context, std::string_view source);

// pattern with its "%s" replaced by args in order; a translation keeps the
// source's "%s" and their order.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace sonalt
