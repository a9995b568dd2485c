/*
 * Holds the parts of Host that do not depend on a backend: it derives the message-box caption from
 * the program path and wraps the backend's Show... calls, turning empty choices into a cancel and
 * moving the current directory to the chosen folder on request.
 */
#include "platform/ui/host.h"

#include <unistd.h>

#include "platform/sys/fs.h"

namespace sonalt {

namespace {

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives an empty string, which
// EnterFolderOf skips.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void EnterFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  // The caller has its choice either way; a folder that cannot be entered
  // only leaves the current directory as it was.
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) return;
}

}  // namespace

std::string Host::ProgramFilePath() const { return sonalt::ProgramFilePath(); }

std::string Host::ProgramName() const {
  const std::string path = ProgramFilePath();
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Cuts at the last dot only: "tool.v2.bin" becomes "tool.v2". A leading dot stays, so ".tool"
  // does not become empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

int Host::MessageBox(std::string_view text, unsigned style) { return ShowMessageBox(ProgramName(), text, style); }

std::optional<std::vector<std::string>> Host::GetOpenFileNames(const OpenFilesRequest& request) {
  std::optional<std::vector<std::string>> chosen = ShowOpenFiles(request);
  // Ensures that front() below has an element.
  if (!chosen || chosen->empty()) return std::nullopt;
  if (request.changeCurrentDirectory) EnterFolderOf(chosen->front());
  return chosen;
}

std::optional<std::string> Host::GetSaveFileName(const SaveFileRequest& request) {
  std::optional<std::string> chosen = ShowSaveFile(request);
  if (!chosen || chosen->empty()) return std::nullopt;
  if (request.changeCurrentDirectory) EnterFolderOf(*chosen);
  return chosen;
}

}  // namespace sonalt
