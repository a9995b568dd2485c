#pragma once
// File-system queries: status, free space, the program's own folder and the
// current directory.

#include <cstdint>
#include <optional>
#include <string>

namespace sonalt {

struct FileStatus {
  std::uint64_t size = 0;
  bool isDirectory = false;
  bool isRegular = false;  // a plain file: not a folder, pipe, device or socket
};

// The status of a file or folder, or nothing when it cannot be read.
std::optional<FileStatus> GetFileStatus(const std::string& path);

// True when a file or folder of that name exists (its status can be read),
// or a link of that name whose target is missing.
bool FileExists(const std::string& path);

// True when both names lead, through any links, to one existing file
// (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The name of the file a chain of links at path ends at (path itself when
// it is no link), existing or not: the file a write through path reaches.
// Nothing, with errno set, for a loop or a link that cannot be read.
std::optional<std::string> ResolveLinks(std::string path);

// True when descriptor fd is open on a plain file that path also leads to,
// or that descriptor other is open on (other >= 0): standard output onto an
// input.
bool DescriptorIsFile(int fd, const std::string& path, int other = -1);

// Total free bytes of the volume that holds folder (free blocks times the
// fragment size, not the caller's share); nothing when the query fails.
std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder);

// Full path of the running program file (/proc/self/exe); empty on failure.
std::string ProgramFilePath();

// The process's current directory as an absolute path, or the errno of the
// failure: a folder removed meanwhile (ENOENT), one whose path does not fit
// PATH_MAX (ENAMETOOLONG, ERANGE), one outside the root we see. Callers must
// not fall back to "" or "/": a relative output name would land elsewhere.
struct CurrentFolder {
  std::string path;
  int error = 0;  // 0 when path holds the folder

  explicit operator bool() const { return error == 0; }
};
CurrentFolder CurrentDirectory();

}  // namespace sonalt
