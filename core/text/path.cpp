/*
 * Cuts a path at the last '/' that FindLastChar reports, working on bytes and never touching the
 * file system.
 */
#include "core/text/path.h"

#include "core/text/sjis.h"

namespace sonalt {

bool SplitFileAndFold(std::string_view fullPath, std::string& file, std::string& fold) {
  fold.assign(fullPath);
  const int k = FindLastChar(fullPath, '/');
  // Covers both -1 and 0: "/a.wav" gives 0 and counts as not split, whereas FolderOfPath answers
  // "/" for it.
  if (k <= 0) {
    file.clear();
    return false;
  }
  const auto at = static_cast<std::size_t>(k);
  file.assign(fullPath.substr(at + 1));
  fold.resize(at);
  return true;
}

std::string FolderOfPath(std::string_view path) {
  const int slash = FindLastChar(path, '/');
  if (slash == 0) return "/";
  return std::string(slash > 0 ? path.substr(0, static_cast<std::size_t>(slash)) : path);
}

}  // namespace sonalt
