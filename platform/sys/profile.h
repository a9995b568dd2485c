#pragma once
// The settings profile: four functions over one INI file, with the behaviour
// the dialog's settings rely on. A missing file, section or key reads as the
// default; section and key names compare without regard to ASCII case; a
// write creates what is missing, replaces a value in place and leaves every
// other line alone, lines it does not understand (comments, lines without
// '=') included; lines are written as "key=value".
//
// The file is parsed once and read again only when it changed on disk (its
// inode, size or times), so two profiles on the same path still agree. A
// write replaces the file through File's replacing write, so a failed write
// or a crash leaves the previous file whole; the new file keeps the old
// one's mode. A Sonalt.ini that is a link stays one: the file it ends at is
// replaced. A read-only file (no write permission bit) is never written.
//
// Between HoldWrites and Flush, writes change the profile's copy only and
// reach the disk together as one replacement: a dialog's save of many keys
// costs one write of the file. Not meant for use from several threads at
// once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sonalt {

class Profile {
 public:
  enum class FlushResult {
    written,    // the file now holds every write
    unchanged,  // nothing was waiting to be written
    readOnly,   // the file may not be written; it was left as it is
    failed,     // the file could not be read or replaced; it was left as it is
  };

  Profile();
  explicit Profile(std::string file);
  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  // An empty path makes every read give its default and every write fail.
  // Writes still held for the previous path are dropped.
  void SetPath(std::string file);
  const std::string& GetPath() const { return path; }

  // The key's value read as a signed decimal number: leading blanks and one
  // sign allowed, reading stops at the first non-digit, no digits give 0.
  int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
  // The value without its leading and trailing blanks.
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const;

  // True when the file was written, or, while writes are held, when the
  // value was taken. Names and values that a line cannot hold (a line
  // break, '=' or ']' in a name, blanks around a name) are refused.
  bool WriteProfileInt(std::string_view section, std::string_view key, int value);
  bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

  // From here until Flush, writes are kept and written together.
  void HoldWrites();
  // Writes what is held as one replacement of the file and ends the hold.
  // A file changed on disk meanwhile is read again first and the held
  // writes are applied to it.
  FlushResult Flush();
  // The last failure's errno (EACCES for a read-only file), for a trace.
  int LastError() const { return lastError; }

 private:
  class Document;

  const Document* Current() const;
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  FlushResult WriteFile();

  std::string path;
  mutable std::unique_ptr<Document> doc;
  bool holding = false;
  int lastError = 0;
};

}  // namespace sonalt
