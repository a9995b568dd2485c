/*
 * Holds the interface's language and its catalogue in one process-wide state, which UseLanguage
 * replaces and Translate reads. Choosing English finds a locale folder, loads the catalogue below
 * it and only then switches; a failure on the way resets to Japanese. Nothing here locks, so the
 * language must be set before other threads translate.
 */
#include "platform/i18n/translation.h"

#include <memory>
#include <optional>

#include "platform/i18n/catalogue.h"
#include "platform/sys/fs.h"

#ifndef SONALT_LOCALEDIR_FROM_BINDIR
#define SONALT_LOCALEDIR_FROM_BINDIR "../share/locale"
#endif

namespace sonalt {
namespace {

// Japanese goes with a null catalogue, English with a loaded one.
struct Interface {
  Language language = Language::japanese;
  std::unique_ptr<const Catalogue> catalogue;
};

// A function's static is built on first use, so Translate works even while other statics are being
// initialised.
Interface& Current() {
  static Interface current;
  return current;
}

// "/usr/bin" gives "/usr", "/usr" gives "/", and a name without a slash gives empty. "/" gives
// itself, so a loop upwards must stop there.
std::string Parent(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

bool IsReadableFile(const std::string& path) {
  const std::optional<FileStatus> status = GetFileStatus(path);
  return status && status->isRegular;
}

}  // namespace

std::string CataloguePath(const std::string& localeFolder, Language language) {
  return localeFolder + "/" + std::string(LanguageCode(language)) + "/LC_MESSAGES/" + std::string(kTextDomain) + ".mo";
}

std::string FindLocaleFolder(Language language) {
  std::string folder = Parent(ProgramFilePath());
  if (folder.empty()) return {};
  const std::string installed = folder + "/" + SONALT_LOCALEDIR_FROM_BINDIR;
  if (IsReadableFile(CataloguePath(installed, language))) return installed;
  // From "/w/build/app" this tries that folder, "/w/build", "/w" and "/". The root is turned into
  // an empty prefix to avoid "//share/locale".
  for (int up = 0; up <= 3 && !folder.empty(); ++up) {
    const std::string candidate = (folder == "/" ? std::string() : folder) + "/share/locale";
    if (IsReadableFile(CataloguePath(candidate, language))) return candidate;
    if (folder == "/") break;
    folder = Parent(folder);
  }
  return {};
}

bool UseLanguage(Language language, const std::string& localeFolder) {
  Interface& current = Current();
  if (language == Language::japanese) {
    // Frees the old catalogue, and with it the text behind views Translate returned earlier.
    current = Interface{};
    return true;
  }
  std::optional<Catalogue> catalogue = Catalogue::Load(CataloguePath(localeFolder, language));
  if (!catalogue) {
    current = Interface{};
    return false;
  }
  current.language = language;
  // Moving keeps the catalogue's views valid, since its file text sits on the heap and does not
  // move.
  current.catalogue = std::make_unique<const Catalogue>(std::move(*catalogue));
  return true;
}

bool UseLanguage(Language language) {
  if (language == Language::japanese) return UseLanguage(language, {});
  const std::string folder = FindLocaleFolder(language);
  if (folder.empty()) {
    // A language set earlier is dropped as well, so false always means Japanese.
    Current() = Interface{};
    return false;
  }
  return UseLanguage(language, folder);
}

Language InterfaceLanguage() { return Current().language; }

std::string_view Translate(std::string_view source) {
  const Interface& current = Current();
  if (!current.catalogue) return source;
  const std::string_view text = current.catalogue->Find(source);
  return text.empty() ? source : text;
}

std::string_view Translate(std::string_view context, std::string_view source) {
  const Interface& current = Current();
  if (!current.catalogue) return source;
  // gettext keys a text of a context as context, EOT, text.
  std::string key(context);
  key += '\x04';
  key += source;
  const std::string_view text = current.catalogue->Find(key);
  // Without a wording for this context the plain entry is tried, then the source itself.
  return text.empty() ? Translate(source) : text;
}

// "%s of %s" with "3" and "10" gives "3 of 10". Inserted text is not searched again, so a "%s"
// inside an argument stays. Surplus arguments are dropped, and surplus "%s" remain as written.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  for (std::string_view arg : args) {
    const std::size_t at = pattern.find("%s");
    if (at == std::string_view::npos) break;
    text += pattern.substr(0, at);
    text += arg;
    pattern.remove_prefix(at + 2);
  }
  text += pattern;
  return text;
}

}  // namespace sonalt
