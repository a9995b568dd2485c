#pragma once
// The input list of a raw-file or text run: full paths, the sizes at the
// moment they were added, the output folder, and the output name of the
// file being converted (the raw run's name in the output folder, or a free
// serial variant; naming.h makes both). The browse dialog and the list's
// display are the dialog's; this class only keeps the list.

#include <cstdint>
#include <string>
#include <vector>

namespace sonalt {

class FileInfo {
 public:
  FileInfo() = default;
  virtual ~FileInfo() = default;

  // Appends path and its current size; 0 is recorded for a file whose
  // status cannot be read, which the run's size check then refuses.
  // Always returns 0.
  int AddFile(const std::string& path);

  void ClearList();

  // The name part of Paths[index] (after its last '/'; the whole path
  // without one): 0 and out set, or -1 with out unchanged and a trace line.
  int GetFolderName(std::string& out, int index) const;

  // OutPath = RawOutputPath(OutFolder, Paths[index]), or OutName in
  // OutFolder when one is given. Does nothing for an index outside the list.
  void MakeOutFileName(int index);

  // Replaces OutPath by its first free serial name (0) .. (999): 1, or 0
  // with OutPath unchanged.
  int MakeSerialName();

  std::string OutPath;
  std::vector<std::uint64_t> Sizes;
  std::vector<std::string> Paths;
  std::string OutFolder;
  std::string OutExtension = ".wav";  // naming.h's kAiffOutputExtension for AIFF
  std::string OutName;  // the output's name chosen by the user (-o FILE); empty: made from the input's
  int Count = 0;
};

}  // namespace sonalt
