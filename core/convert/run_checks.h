#pragma once
// The checks a raw-file run makes before it starts (the Execute button's)
// and before each file (free space), shared by the dialog and the command
// line so both refuse the same runs.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/convert/file_info.h"

namespace sonalt {

inline constexpr std::string_view kNoFilesText = "操作対象ファイルを選択してください";
inline constexpr std::string_view kBadFileListText = "ファイル名配列に異常があります";
inline constexpr std::string_view kDiskFullText = "ディスクの空きがありません。終了します";
inline constexpr std::string_view kRunCompletedText = "実行完了しました";
inline constexpr std::string_view kRunAbortedText = "強制終了しました";
inline constexpr std::string_view kProcessingSuffix = " を処理中";

// The whole run's refusal, checked in this order over the list: a name
// that cannot be taken, a file no longer than topDeleteSize, a file whose
// WAV would exceed the RIFF size. Nothing when the run may start. (No
// selection at all is the caller's check.)
std::optional<std::string_view> CheckRunFiles(const FileInfo& files, std::uint32_t topDeleteSize,
                                              std::uint32_t offsetBits, std::uint32_t blockAlign,
                                              int baseSize);

// True when the output folder's volume has less free space than the input
// at index had when it was added. Equal sizes pass; a failed query never
// stops a run.
bool CheckDiskFree(const FileInfo& files, int index);

}  // namespace sonalt
