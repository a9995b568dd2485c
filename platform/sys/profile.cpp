#include "platform/sys/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

// Bytes pass through unchanged: our texts are UTF-8 and nothing needs
// converting to wide characters. Debian's header keeps the template bodies
// behind SI_IMPLEMENTATION (its shared library is built for ICU's wide
// characters), so the narrow instance is compiled here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace sonalt {
namespace {

// CSimpleIniA compares section and key names without regard to case.
using Ini = CSimpleIniA;

enum class LoadResult { loaded, missing, unreadable };

LoadResult Load(Ini& ini, const std::string& path) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);
  if (path.empty()) return LoadResult::missing;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? LoadResult::missing : LoadResult::unreadable;
  if (!S_ISREG(st.st_mode)) return LoadResult::unreadable;
  return ini.LoadFile(path.c_str()) == SI_OK ? LoadResult::loaded : LoadResult::unreadable;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes data to a temporary file beside path and renames it over path.
bool ReplaceFile(const std::string& path, const std::string& data) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner only; a settings file is as
  // readable as any other file the user creates.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(name.data(), path.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

bool WriteValue(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value) {
  if (path.empty()) return false;
  Ini ini;
  // A file that exists but cannot be read is left alone rather than replaced
  // by one that holds only this key.
  if (Load(ini, path) == LoadResult::unreadable) return false;
  const std::string s(section), k(key), v(value);
  if (ini.SetValue(s.c_str(), k.c_str(), v.c_str()) < 0) return false;
  std::string data;
  if (ini.Save(data) != SI_OK) return false;
  return ReplaceFile(path, data);
}

std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  Ini ini;
  if (Load(ini, path) != LoadResult::loaded) return std::nullopt;
  const std::string s(section), k(key);
  const char* value = ini.GetValue(s.c_str(), k.c_str(), nullptr);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int ParseLeadingInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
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

int Profile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const {
  const auto value = ReadValue(path_, section, key);
  return value ? ParseLeadingInt(*value) : defaultValue;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
  auto value = ReadValue(path_, section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  return WriteValue(path_, section, key, std::to_string(value));
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
  return WriteValue(path_, section, key, value);
}

}  // namespace sonalt
