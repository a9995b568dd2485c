/*
 * Walks the inputs depth first with a stack of open folders instead of recursion, giving out one
 * file per call. Next empties the top folder's file list, then enters its next subfolder, which
 * becomes the new top, and drops a folder once both lists are used up. Enter lists a folder
 * completely and closes it before any of its files is handed out, so no directory stays open
 * between calls. What cannot be walked goes to the callback and the walk continues.
 */
#include "cli/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/convert/naming.h"

namespace sonalt::cli {

namespace {

constexpr const char* kStandardStream = "-";

// stat follows symbolic links, so a link to a folder given as an input is walked, unlike one found
// inside a tree. A path that cannot be examined is no folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string RootName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string name(NamePart(trimmed));
  // Joined to the output folder, ".." would lead out of it; such roots add no name of their own.
  if (name == "." || name == ".." || name.empty() || name == "/") return {};
  return name;
}

int MakeFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat st {};
  // Whatever already stands at the path settles the answer: a folder is success, anything else
  // ENOTDIR.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = FolderOfPath(folder);
  // Parents are made first: for a/b/c with nothing there, a, then a/b, then a/b/c. A path that is
  // its own parent ends the recursion.
  if (parent != folder) {
    if (const int error = MakeFolders(parent); error != 0) return error;
  }
  // Another process may create the folder between stat and mkdir, so EEXIST is no failure.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

bool NamesOutputFile(const std::string& out) {
  return !out.empty() && out != kStandardStream && out.back() != '/' && !IsFolder(out);
}

TreeWalker::TreeWalker(std::vector<std::string> given, WalkOptions walk, Note tell)
    : inputs(std::move(given)), options(walk), note(std::move(tell)) {}

void TreeWalker::Enter(const std::string& path, const std::string& subfolder) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    // Nothing is pushed, so Next simply goes on with the enclosing folder or the next input.
    note(path, PassedOver::unreadable, errno);
    return;
  }
  Folder folder{path, subfolder, {}, {}, 0, 0};
  const int fd = ::dirfd(dir);
  int readError = 0;
  for (;;) {
    errno = 0;  // readdir's end and its failure differ only by errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name.front() == '.' && !options.Hidden) continue;
    const std::string full = JoinPath(path, name);
    struct stat st {};
    // The flag makes a symbolic link show up as a link; the second call further down follows it to
    // its target.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      folder.Files.emplace_back(name, std::nullopt);  // gone meanwhile: the command says so
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      folder.Folders.push_back(name);
    } else if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      const bool resolved = ::fstatat(fd, entry->d_name, &target, 0) == 0;
      if (resolved && S_ISDIR(target.st_mode)) {
        note(full, PassedOver::folderLink, 0);
      } else if (resolved && !S_ISREG(target.st_mode)) {
        note(full, PassedOver::special, 0);
      } else {
        // A link to a file, or a dangling one the command reports.
        folder.Files.emplace_back(name, resolved ? std::optional<std::uint64_t>(target.st_size) : std::nullopt);
      }
    } else if (S_ISREG(st.st_mode)) {
      folder.Files.emplace_back(name, static_cast<std::uint64_t>(st.st_size));
    } else {
      note(full, PassedOver::special, 0);
    }
  }
  ::closedir(dir);
  // The names read before the error are kept and still walked.
  if (readError != 0) note(path, PassedOver::unreadable, readError);
  // std::string compares by byte value, so the order does not depend on the locale.
  std::sort(folder.Files.begin(), folder.Files.end());
  std::sort(folder.Folders.begin(), folder.Folders.end());
  wayDown.push_back(std::move(folder));
}

std::optional<WalkedFile> TreeWalker::Next() {
  for (;;) {
    while (!wayDown.empty()) {
      Folder& top = wayDown.back();
      if (top.NextFile < top.Files.size()) {
        const auto& [name, size] = top.Files[top.NextFile++];
        return WalkedFile{JoinPath(top.Path, name), top.Subfolder, true, size};
      }
      if (top.NextFolder < top.Folders.size()) {
        // This refers into the stack that Enter pushes to, so path and subfolder are built as
        // strings of their own before the call.
        const std::string& name = top.Folders[top.NextFolder++];
        const std::string path = JoinPath(top.Path, name);
        const std::string subfolder = top.Subfolder.empty() ? name : JoinPath(top.Subfolder, name);
        Enter(path, subfolder);  // top may move
        continue;
      }
      wayDown.pop_back();
    }
    if (nextInput >= inputs.size()) return std::nullopt;
    const std::string& input = inputs[nextInput++];
    if (options.Recursive && input != kStandardStream && IsFolder(input)) {
      Enter(input, RootName(input));
      continue;
    }
    // Reached by names, by "-", and by a folder when Recursive is off.
    return WalkedFile{input, {}, false, std::nullopt};
  }
}

}  // namespace sonalt::cli
