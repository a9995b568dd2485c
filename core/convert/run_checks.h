#pragma once
// The checks a raw-file run makes before it starts (the Execute button's)
// and before each file (free space), shared by the dialog and the command
// line so both refuse the same runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/convert/conversion_stream.h"
#include "core/convert/file_info.h"
#include "core/text/messages.h"
#include "core/wave/wave_layout.h"
#include "platform/sys/fs.h"

namespace sonalt {

// The whole run's refusal, checked in this order over the list: a name
// that cannot be taken, a file no longer than the conversion's skip, a
// file no WAV of the conversion can hold (with RF64 unless its choice is
// never). Nothing when the run may start. (No selection at all, and a
// format the header refuses, are the caller's checks.)
std::optional<MessageId> CheckRunFiles(const FileInfo& files, const Conversion& conversion);

// "[ path ]" and the cause when path names no plain file (missing, a
// folder, a pipe, a device, a socket): every run refuses such an input
// before it opens anything. Nothing for a plain file.
std::optional<std::string> NotPlainFileText(const std::string& path);
// The same from a look taken already (GetFileStatus's).
std::optional<std::string> NotPlainFileText(const std::string& path, const std::optional<FileStatus>& status);

// The free bytes of a folder's volume; nothing when they cannot be had.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::string& folder)>;

// The one free-space rule of every run: true when folder's volume has fewer
// free bytes than needed. Equal sizes pass; a failed query never stops a
// run (it is traced).
bool TooLittleRoom(const std::string& folder, std::uint64_t needed, const FreeSpaceQuery& freeSpace = FreeDiskSpace);

// True when the output folder's volume has less free space than the input
// at index had when it was added. Equal sizes pass; a failed query never
// stops a run (it is traced).
bool CheckDiskFree(const FileInfo& files, int index, const FreeSpaceQuery& freeSpace = FreeDiskSpace);

// Free space for a run of many files without a statfs for each (some 4 %
// of a folder of small files' time): a file that fits in what the last
// answer left, less the sizes let through since, with as much again and
// kSpareBytes to spare, is let through on that answer; any other file, a
// new folder and an answer older than maxAge ask the system again. So a
// refusal always rests on a fresh answer; what others write meanwhile
// can make a file fail for want of room as it is written instead.
class FreeSpaceBudget {
 public:
  static constexpr std::uint64_t kSpareBytes = std::uint64_t{64} << 20;

  explicit FreeSpaceBudget(FreeSpaceQuery ask = FreeDiskSpace,
                           std::chrono::milliseconds oldest = std::chrono::seconds(1))
      : query(std::move(ask)), maxAge(oldest) {}

  // The query for the next file, which needs needed bytes.
  FreeSpaceQuery For(std::uint64_t needed);

 private:
  std::optional<std::uint64_t> Free(const std::string& folder, std::uint64_t needed);

  FreeSpaceQuery query;
  std::chrono::milliseconds maxAge;
  std::string folder;
  std::optional<std::uint64_t> left;  // the last answer less the sizes let through since
  std::chrono::steady_clock::time_point askedAt;
};

}  // namespace sonalt
