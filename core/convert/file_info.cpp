#include "core/convert/file_info.h"

#include <cstdio>

#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {

namespace {

// The part after the last '/', or the whole text without one.
std::string NamePart(const std::string& path) {
  const int slash = FindLastChar(path, '/');
  return slash < 0 ? path : path.substr(static_cast<std::size_t>(slash) + 1);
}

// name inside folder; the root "/" already ends in its separator.
std::string InFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The extensions cut from output names: a dot followed by at most three
// characters, not at the start of the name.
constexpr std::size_t kMaxCutExtension = 3;

}  // namespace

int FileInfo::AddFile(const std::string& path) {
  const auto status = GetFileStatus(path);
  Paths.push_back(path);
  Sizes.push_back(status ? status->size : 0);
  Count = static_cast<int>(Paths.size());
  return 0;
}

void FileInfo::ClearList() {
  Sizes.clear();
  Paths.clear();
  Count = 0;
}

int FileInfo::GetFolderName(std::string& out, int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= Paths.size()) {
    char line[96];
    std::snprintf(line, sizeof line, "不正なインデックス値を参照 At GetFolderName. Index[%d]\n", index);
    TraceOut(line);
    return -1;
  }
  out = NamePart(Paths[static_cast<std::size_t>(index)]);
  return 0;
}

void FileInfo::MakeOutFileName(int index) {
  if (index < 0 || index >= Count || static_cast<std::size_t>(index) >= Paths.size()) return;
  const std::string name = NamePart(Paths[static_cast<std::size_t>(index)]);
  const int dot = FindLastChar(name, '.');
  std::string base = name;
  if (dot > 0 && name.size() - static_cast<std::size_t>(dot) <= kMaxCutExtension + 1) {
    base = name.substr(0, static_cast<std::size_t>(dot));
  }
  OutPath = InFolder(OutFolder, "New_" + base + ".wav");
}

int FileInfo::MakeSerialName() {
  const std::string name = NamePart(OutPath);
  const int dot = FindLastChar(name, '.');
  const std::size_t cut = dot < 0 ? name.size() : static_cast<std::size_t>(dot);
  const std::string base = name.substr(0, cut);
  const std::string ext = cut < name.size() ? name.substr(cut + 1) : std::string();
  for (int n = 0; n <= 999; ++n) {
    std::string candidate = InFolder(OutFolder, base + "(" + std::to_string(n) + ")." + ext);
    if (!FileExists(candidate)) {
      OutPath = std::move(candidate);
      return 1;
    }
  }
  return 0;
}

}  // namespace sonalt
