/*
 * Answers questions about paths and descriptors by asking the kernel afresh on each call, and
 * changes nothing on disk. The functions share no state and need no order of calls, but an answer
 * can be outdated as soon as it returns. Failures come back as false, an empty result or an errno
 * value. Two files count as one when device and inode both match, so hard links match too.
 */
#include "platform/sys/fs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace sonalt {

std::optional<FileStatus> GetFileStatus(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStatus{static_cast<std::uint64_t>(st.st_size), S_ISDIR(st.st_mode), S_ISREG(st.st_mode)};
}

// A link whose target is missing still takes its name: writing to it would
// create the target elsewhere.
bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;  // whatever a link's target is
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{};
  struct stat sb{};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
      // ENOENT ends the chain successfully: a dangling link yields its missing target's name.
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    // One byte more than lstat reported, so a completely filled buffer at the check below means
    // the target may be cut off. Some links, such as those in /proc, report size 0 and get 4097
    // bytes.
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4097, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative link is read from the folder that holds it.
    if (const std::size_t slash = path.rfind('/'); target.front() != '/' && slash != std::string::npos) {
      // With path "/a/b" and target "c", the prefix "/a/" gives "/a/c".
      target.insert(0, path, 0, slash + 1);
    }
    path = std::move(target);
  }
  errno = ELOOP;
  return std::nullopt;
}

bool DescriptorIsFile(int fd, const std::string& path, int other) {
  struct stat sf{};
  struct stat so{};
  if (::fstat(fd, &sf) != 0 || !S_ISREG(sf.st_mode)) return false;
  if (other >= 0) {
    if (::fstat(other, &so) != 0) return false;
  } else if (path.empty() || ::stat(path.c_str(), &so) != 0) {
    return false;
  }
  return sf.st_dev == so.st_dev && sf.st_ino == so.st_ino;
}

std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder) {
  struct statvfs vfs{};
  if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  // Both factors are widened first, so the product cannot wrap in a narrower type.
  return static_cast<std::uint64_t>(vfs.f_bfree) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string ProgramFilePath() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length comes from n.
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

CurrentFolder CurrentDirectory() {
  std::vector<char> buf(PATH_MAX + 1);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return {{}, errno != 0 ? errno : ENOENT};
  // Older C libraries pass on the kernel's "(unreachable)/..." for a folder
  // outside our root.
  if (buf[0] != '/') return {{}, ENOENT};
  return {std::string(buf.data()), 0};
}

}  // namespace sonalt
