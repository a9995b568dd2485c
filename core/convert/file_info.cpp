/*
 * Holds a run's input paths and sizes as parallel lists and works out one output path at a time.
 * MakeOutFileName sets OutPath for an index, and MakeSerialName then numbers that path, so it has
 * to come second.
 */
#include "core/convert/file_info.h"

#include <cstdio>
#include <optional>

#include "core/convert/naming.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {

int FileInfo::AddFile(const std::string& path) {
  const auto status = GetFileStatus(path);
  Paths.push_back(path);
  // A size is pushed even when the status fails, so Sizes and Paths keep matching indexes.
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
  out = std::string(NamePart(Paths[static_cast<std::size_t>(index)]));
  return 0;
}

void FileInfo::MakeOutFileName(int index) {
  if (index < 0 || index >= Count || static_cast<std::size_t>(index) >= Paths.size()) return;
  OutPath = OutName.empty() ? RawOutputPath(OutFolder, Paths[static_cast<std::size_t>(index)], OutExtension)
                            : JoinPath(OutFolder, OutName);
}

int FileInfo::MakeSerialName() {
  // The search starts from the current OutPath, so a second call numbers a numbered name:
  // "New_a(0).wav" can become "New_a(0)(0).wav".
  std::optional<std::string> serial = FirstFreeSerialPath(OutPath);
  if (!serial) return 0;
  OutPath = std::move(*serial);
  return 1;
}

}  // namespace sonalt
