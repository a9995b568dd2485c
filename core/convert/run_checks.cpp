/*
 * Tells whether a run or its next file must be refused, as a message id, a yes or no, or a text.
 * CheckRunFiles goes over the whole list; CheckDiskFree compares one file's size through
 * TooLittleRoom, which asks whatever query it is handed. FreeSpaceBudget makes such queries from a
 * remembered answer, so one budget has to serve many files to save anything.
 */
#include "core/convert/run_checks.h"

#include <string>

#include "core/text/file_error_text.h"
#include "core/text/trace.h"

namespace sonalt {

std::optional<MessageId> CheckRunFiles(const FileInfo& files, const Conversion& conversion) {
  std::string name;
  if (files.Count < 0 || files.Sizes.size() < static_cast<std::size_t>(files.Count)) return MessageId::badFileList;
  for (int i = 0; i < files.Count; ++i) {
    if (files.GetFolderName(name, i) != 0) return MessageId::badFileList;
  }
  // Looks for one reason in the whole list, so a skip beyond the second file is reported even when
  // the first is too large.
  const auto refused = [&](ConversionRefusal refusal) {
    for (int i = 0; i < files.Count; ++i) {
      if (PlanConversion(conversion, files.Sizes[static_cast<std::size_t>(i)]).Refusal == refusal) return true;
    }
    return false;
  };
  if (refused(ConversionRefusal::skipBeyondInput)) return MessageId::topDeleteTooLarge;
  if (refused(ConversionRefusal::tooLargeForRiff)) return MessageId::tooLargeForWav;
  return std::nullopt;
}

bool TooLittleRoom(const std::string& folder, std::uint64_t needed, const FreeSpaceQuery& freeSpace) {
  const auto free = freeSpace(folder);
  if (!free) {
    TraceOut("※　空き容量を調べられません。確かめずに続けます。CheckDiskFree()\n\t" + folder + "\n");
    return false;
  }
  return *free < needed;
}

bool CheckDiskFree(const FileInfo& files, int index, const FreeSpaceQuery& freeSpace) {
  if (index < 0 || static_cast<std::size_t>(index) >= files.Sizes.size()) return false;
  // The space of an output being replaced is freed only when the new one
  // takes its name, so it is not counted here.
  return TooLittleRoom(files.OutFolder, files.Sizes[static_cast<std::size_t>(index)], freeSpace);
}

FreeSpaceQuery FreeSpaceBudget::For(std::uint64_t needed) {
  // The query points to this budget, which must outlive it, and each call deducts needed again.
  return [this, needed](const std::string& at) { return Free(at, needed); };
}

std::optional<std::uint64_t> FreeSpaceBudget::Free(const std::string& at, std::uint64_t needed) {
  const auto now = std::chrono::steady_clock::now();
  // This order keeps the unsigned subtractions from wrapping. With 84 MiB left a 10 MiB file
  // passes (84 - 20 = 64); with 83 MiB left the system is asked again.
  const bool plenty = left && *left >= needed && *left - needed >= needed &&
                      *left - 2 * needed >= kSpareBytes;
  if (!plenty || at != folder || now - askedAt > maxAge) {
    folder = at;
    left = query(at);
    askedAt = now;
  }
  const std::optional<std::uint64_t> answer = left;
  // The answer was copied before this deduction, because the caller compares it with needed
  // itself.
  if (left) *left = *left >= needed ? *left - needed : 0;
  return answer;
}

std::optional<std::string> NotPlainFileText(const std::string& path) {
  return NotPlainFileText(path, GetFileStatus(path));
}

std::optional<std::string> NotPlainFileText(const std::string& path, const std::optional<FileStatus>& status) {
  if (status && status->isRegular) return std::nullopt;
  std::string text;
  FileErrorText(text, !status              ? FileException::fileNotFound
                      : status->isDirectory ? FileException::accessDenied
                                            : FileException::notRegularFile);
  return "[ " + path + " ]\n" + text;
}

}  // namespace sonalt
