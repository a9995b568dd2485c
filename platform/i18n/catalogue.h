#pragma once
// A compiled gettext catalogue (.mo, as msgfmt writes it) read by us, so
// translations depend neither on setlocale() nor on the installed locales.
// Only what our catalogues use is read: a message and its one translation
// (a context, "ctxt\x04id", is part of the key; of a plural entry the
// singular and its first form). Untranslated entries are left out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sonalt {

class Catalogue {
 public:
  // Nothing when bytes is no well-formed .mo file of either byte order:
  // a table or string outside the file, a string without its NUL.
  static std::optional<Catalogue> Parse(std::string bytes);
  // Nothing when the file cannot be read or does not parse.
  static std::optional<Catalogue> Load(const std::string& path);

  Catalogue(Catalogue&&) noexcept = default;
  Catalogue& operator=(Catalogue&&) noexcept = default;

  // The translation of source, or empty when the catalogue has none. The
  // text lives as long as the catalogue.
  std::string_view Find(std::string_view source) const;
  std::size_t Size() const { return translations.size(); }

 private:
  Catalogue() = default;

  std::unique_ptr<const std::string> file;  // the views point into it, wherever the catalogue moves
  std::unordered_map<std::string_view, std::string_view> translations;
};

}  // namespace sonalt
