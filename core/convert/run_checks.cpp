#include "core/convert/run_checks.h"

#include <string>

#include "core/convert/sizes.h"
#include "platform/sys/fs.h"

namespace sonalt {

std::optional<std::string_view> CheckRunFiles(const FileInfo& files, std::uint32_t topDeleteSize,
                                              std::uint32_t offsetBits, std::uint32_t blockAlign,
                                              int baseSize) {
  std::string name;
  if (files.Count < 0 || files.Sizes.size() < static_cast<std::size_t>(files.Count)) return kBadFileListText;
  for (int i = 0; i < files.Count; ++i) {
    if (files.GetFolderName(name, i) != 0) return kBadFileListText;
  }
  for (int i = 0; i < files.Count; ++i) {
    if (files.Sizes[static_cast<std::size_t>(i)] <= topDeleteSize) return kTopDeleteTooLargeText;
  }
  for (int i = 0; i < files.Count; ++i) {
    const std::uint64_t size = files.Sizes[static_cast<std::size_t>(i)];
    if (!FitsWavFile(size, topDeleteSize, offsetBits, blockAlign, baseSize)) return kTooLargeForWavText;
  }
  return std::nullopt;
}

bool CheckDiskFree(const FileInfo& files, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= files.Sizes.size()) return false;
  const auto free = FreeDiskSpace(files.OutFolder);
  if (!free) return false;
  return *free < files.Sizes[static_cast<std::size_t>(index)];
}

}  // namespace sonalt
