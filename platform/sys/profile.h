#pragma once
// The settings profile: four functions over one INI file, with the behaviour
// the dialog's settings rely on. A missing file, section or key reads as the
// default; section and key names compare without regard to ASCII case; a
// write creates what is missing, replaces a value in place and leaves every
// other line alone; lines are written as "key=value".
//
// Nothing is cached: every call reads the file again, so two profiles on the
// same path never disagree. A write goes to a temporary file in the same
// folder that is then renamed over the old one, so a failed write leaves the
// previous file whole. Not meant for use from several threads at once.

#include <string>
#include <string_view>

namespace sonalt {

class Profile {
 public:
  Profile() = default;
  explicit Profile(std::string path) : path_(std::move(path)) {}

  // An empty path makes every read give its default and every write fail.
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& GetPath() const { return path_; }

  // The key's value read as a signed decimal number: leading blanks and one
  // sign allowed, reading stops at the first non-digit, no digits give 0.
  int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const;

  // True when the file was written.
  bool WriteProfileInt(std::string_view section, std::string_view key, int value);
  bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string path_;
};

}  // namespace sonalt
