#include "platform/sys/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/file.h"
#include "platform/sys/fs.h"

// Our own reader rather than a library's: the maintained INI libraries drop
// lines they do not understand on save, and a settings file a user edited
// must come back with his comments and stray lines where he left them. The
// reading rules are those the settings were read with before: names and
// values trimmed of blanks, ';' and '#' begin comments, a '[' line without
// ']' and a line without '=' are kept but mean nothing, the last of two
// equal keys counts.

namespace sonalt {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII letters only: names are ASCII, and bytes of Japanese text must never
// be folded.
void AppendFolded(std::string& out, std::string_view s) {
  for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

std::string SectionId(std::string_view section) {
  std::string id;
  AppendFolded(id, section);
  return id;
}

// A line break never stands in a name read from a line, so it joins the two.
std::string KeyId(std::string_view section, std::string_view key) {
  std::string id;
  id.reserve(section.size() + key.size() + 1);
  AppendFolded(id, section);
  id.push_back('\n');
  AppendFolded(id, key);
  return id;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names that read back as written: a line cannot hold a line break, a key
// with '=' or one that looks like a comment or a section would read as
// something else, and blanks around a name are trimmed away on reading.
bool IsWritableSection(std::string_view s) {
  return !HasLineBreak(s) && s.find(']') == std::string_view::npos && Trim(s).size() == s.size();
}
bool IsWritableKey(std::string_view k) {
  return !k.empty() && !HasLineBreak(k) && k.find('=') == std::string_view::npos && Trim(k).size() == k.size() &&
         k.front() != ';' && k.front() != '#' && k.front() != '[';
}

// What a file was when it was read; any difference means it changed.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;

  static FileIdentity Of(const struct stat& st) {
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  bool operator==(const FileIdentity&) const = default;
};

// Writes data as the new file at path (File's replacing write: the
// previous file stays whole until the new one has its name); mode, when
// given, is the previous file's.
bool ReplaceFile(const std::string& path, const std::string& data, std::optional<mode_t> mode) {
  File file;
  FileException error;
  if (!file.Open(path, File::modeCreate | File::modeWrite | File::modeReplace | File::typeBinary, &error)) {
    errno = error.osError != 0 ? error.osError : EIO;
    return false;
  }
  try {
    if (mode) file.SetPermissions(*mode);
    file.Write(data.data(), data.size());
    file.Close();
  } catch (const FileException& e) {
    file.Abort();
    errno = e.osError != 0 ? e.osError : EIO;
    return false;
  }
  return true;
}

int ParseLeadingInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Unsigned arithmetic wraps like the 32-bit reader it stands in for.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

}  // namespace

// The file as lines, each kept as it was read, with an index of the keys.
class Profile::Document {
 public:
  enum class State { missing, loaded, unreadable };

  // Reads path again; held writes are applied anew.
  void Load(const std::string& path) {
    Clear();
    state = State::missing;
    identity = {};
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) state = State::unreadable;
      return;
    }
    struct stat st{};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (ok) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) {
      state = State::unreadable;
      return;
    }
    state = State::loaded;
    identity = FileIdentity::Of(st);
    NoteRacy();
    Parse(text);
    Replay();
  }

  // A file changed within the clock tick it was read in may change again
  // in that tick without its times showing it; such a copy is read again
  // at the next use (once the tick has passed, a change shows).
  void NoteRacy() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    racy = identity.mtimeNs >= nowNs || identity.ctimeNs >= nowNs;
  }

  const std::string* Find(std::string_view section, std::string_view key) const {
    const auto it = keys.find(KeyId(section, key));
    return it == keys.end() ? nullptr : &it->second.value;
  }

  // Sets the value and remembers the write for a reload.
  void Set(std::string_view section, std::string_view key, std::string_view value) {
    held.push_back({std::string(section), std::string(key), std::string(value)});
    Apply(held.back());
  }

  std::string Text() const {
    std::string out;
    std::size_t bytes = 0;
    for (const Section& s : sections) {
      bytes += s.header.size() + 1;
      for (const std::string& line : s.lines) bytes += line.size() + 1;
    }
    out.reserve(bytes);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (i > 0) out.append(sections[i].header).push_back('\n');
      for (const std::string& line : sections[i].lines) out.append(line).push_back('\n');
    }
    return out;
  }

  // Done writing: what is in the file is what is here.
  void Written(const FileIdentity& now) {
    held.clear();
    changed = false;
    state = now.exists ? State::loaded : State::missing;
    identity = now;
    if (now.exists) NoteRacy();
  }

  State state = State::missing;
  FileIdentity identity;
  bool changed = false;  // lines differ from the file's
  bool racy = false;     // the file's times cannot vouch for the copy

 private:
  struct Section {
    std::string header;  // the "[name]" line; empty for the lines before the first
    std::string name;    // as the header spells it, trimmed
    std::vector<std::string> lines;
    std::size_t insertAt = 0;  // after the last line that is not blank
  };
  struct KeyRef {
    std::size_t section;
    std::size_t line;
    std::string name;   // as the file spells it
    std::string value;  // trimmed
    bool carriageReturn;
  };
  struct Write {
    std::string section, key, value;
  };

  void Clear() {
    sections.assign(1, Section{});
    sectionIds.clear();
    sectionIds.emplace(std::string(), 0);
    keys.clear();
    changed = false;
  }

  void Parse(std::string_view text) {
    std::size_t lineNo = 0;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view raw = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      std::string_view body = raw;
      const bool cr = !body.empty() && body.back() == '\r';
      if (cr) body.remove_suffix(1);
      if (lineNo++ == 0 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
      body = Trim(body);

      const std::size_t close = body.starts_with('[') ? body.find(']') : std::string_view::npos;
      if (close != std::string_view::npos) {
        const std::string_view name = Trim(body.substr(1, close - 1));
        sectionIds[SectionId(name)] = sections.size();
        sections.push_back(Section{std::string(raw), std::string(name), {}, 0});
        continue;
      }
      Section& s = sections.back();
      s.lines.emplace_back(raw);
      if (body.empty()) continue;
      s.insertAt = s.lines.size();
      if (body.front() == ';' || body.front() == '#' || body.front() == '[') continue;
      const std::size_t eq = body.find('=');
      if (eq == std::string_view::npos || eq == 0) continue;
      const std::string_view key = Trim(body.substr(0, eq));
      const std::size_t sectionIndex = sections.size() - 1;
      keys[KeyId(s.name, key)] =
          KeyRef{sectionIndex, s.lines.size() - 1, std::string(key), std::string(Trim(body.substr(eq + 1))), cr};
    }
  }

  void Replay() {
    for (const Write& w : held) Apply(w);
  }

  void Apply(const Write& w) {
    const std::string id = KeyId(w.section, w.key);
    if (const auto it = keys.find(id); it != keys.end()) {
      KeyRef& ref = it->second;
      std::string line = ref.name + "=" + w.value;
      if (ref.carriageReturn) line.push_back('\r');
      std::string& stored = sections[ref.section].lines[ref.line];
      if (stored == line) return;
      stored = std::move(line);
      ref.value = w.value;
      changed = true;
      return;
    }
    std::size_t sectionIndex = 0;
    if (const auto s = sectionIds.find(SectionId(w.section)); s != sectionIds.end()) {
      sectionIndex = s->second;
    } else {
      // A new section at the end, set off by two blank lines as the files
      // written before this reader were.
      if (HasContent()) {
        Section& last = sections.back();
        std::size_t blanks = last.lines.size() - last.insertAt;
        for (; blanks < 2; ++blanks) last.lines.emplace_back();
      }
      sectionIndex = sections.size();
      sections.push_back(Section{"[" + w.section + "]", w.section, {}, 0});
      sectionIds.emplace(SectionId(w.section), sectionIndex);
    }
    Section& s = sections[sectionIndex];
    // Only blank lines follow insertAt, so no key's line number moves.
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(s.insertAt), w.key + "=" + w.value);
    keys.emplace(id, KeyRef{sectionIndex, s.insertAt, w.key, w.value, false});
    ++s.insertAt;
    changed = true;
  }

  bool HasContent() const { return sections.size() > 1 || sections.front().insertAt > 0; }

  std::vector<Section> sections{1};
  std::unordered_map<std::string, std::size_t> sectionIds{{std::string(), 0}};
  std::unordered_map<std::string, KeyRef> keys;
  std::vector<Write> held;
};

Profile::Profile() = default;
Profile::Profile(std::string file) : path(std::move(file)) {}
Profile::~Profile() = default;

void Profile::SetPath(std::string file) {
  path = std::move(file);
  doc.reset();
  holding = false;
}

// The parsed file, read again when it changed on disk. While writes are held
// the copy stands: it holds them.
const Profile::Document* Profile::Current() const {
  if (!doc) {
    doc = std::make_unique<Document>();
    doc->Load(path);
    return doc.get();
  }
  if (holding || path.empty()) return doc.get();
  struct stat st{};
  FileIdentity now;
  if (::stat(path.c_str(), &st) == 0) {
    now = FileIdentity::Of(st);
  } else if (errno != ENOENT) {
    doc->Load(path);
    return doc.get();
  }
  if (doc->state == Document::State::unreadable || doc->racy || !(now == doc->identity)) doc->Load(path);
  return doc.get();
}

int Profile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const {
  const std::string* value = Current()->Find(section, key);
  return value ? ParseLeadingInt(*value) : defaultValue;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
  const std::string* value = Current()->Find(section, key);
  return value ? *value : std::string(defaultValue);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  return Write(section, key, std::to_string(value));
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
  return Write(section, key, value);
}

bool Profile::Write(std::string_view section, std::string_view key, std::string_view value) {
  if (path.empty()) {
    lastError = ENOENT;
    return false;
  }
  if (!IsWritableSection(section) || !IsWritableKey(key) || HasLineBreak(value)) {
    lastError = EINVAL;
    return false;
  }
  Current();
  // A file that exists but cannot be read is left alone rather than
  // replaced by one that holds only this key.
  if (doc->state == Document::State::unreadable) {
    lastError = EIO;
    return false;
  }
  doc->Set(section, key, value);
  if (holding) return true;
  const FlushResult result = WriteFile();
  return result == FlushResult::written || result == FlushResult::unchanged;
}

void Profile::HoldWrites() {
  if (holding) return;
  Current();
  holding = true;
}

Profile::FlushResult Profile::Flush() {
  holding = false;
  if (!doc) return FlushResult::unchanged;
  return WriteFile();
}

Profile::FlushResult Profile::WriteFile() {
  auto fail = [this](FlushResult result, int err) {
    lastError = err;
    // The copy no longer matches the file: the next read takes the file.
    doc.reset();
    return result;
  };
  if (path.empty()) return fail(FlushResult::failed, ENOENT);
  const std::optional<std::string> target = ResolveLinks(path);
  if (!target) return fail(FlushResult::failed, errno);

  struct stat st{};
  FileIdentity now;
  if (::stat(target->c_str(), &st) == 0) {
    now = FileIdentity::Of(st);
  } else if (errno != ENOENT) {
    return fail(FlushResult::failed, errno);
  }
  // Someone else wrote the file since we read it: keep his lines too.
  if (doc->racy || !(now == doc->identity)) {
    doc->Load(*target);
    if (doc->state == Document::State::unreadable) return fail(FlushResult::failed, EIO);
  }
  if (!doc->changed) {
    doc->Written(now);
    return FlushResult::unchanged;
  }
  if (now.exists) {
    if (!S_ISREG(st.st_mode)) return fail(FlushResult::failed, EINVAL);
    // The owner's choice stands even for root, who could write it anyway.
    if ((st.st_mode & 0222) == 0) return fail(FlushResult::readOnly, EACCES);
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
      return fail(FlushResult::readOnly, errno);
  }
  // A new file gets the mode of any file the user creates; a replaced one
  // keeps its own.
  const std::optional<mode_t> mode = now.exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt;
  if (!ReplaceFile(*target, doc->Text(), mode)) return fail(FlushResult::failed, errno);
  if (::stat(target->c_str(), &st) != 0) return fail(FlushResult::failed, errno);
  doc->Written(FileIdentity::Of(st));
  return FlushResult::written;
}

}  // namespace sonalt
