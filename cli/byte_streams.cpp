#include "cli/byte_streams.h"

#include "cli/cli_messages.h"
#include "core/convert/run_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

// A folder where a file was to be read or written is told as such, not
// as the access denial the file's cause makes of it.
std::string_view CauseWords(const FileException& e) {
  if (e.osError == EISDIR) return Text(CliMessageId::causeIsFolder);
  return FileCauseText(e.cause);
}

std::size_t ReadFullyAt(File& file, std::uint64_t offset, std::span<std::uint8_t> dest) {
  file.Seek(static_cast<std::int64_t>(offset), File::SeekFrom::begin);
  std::size_t got = 0;
  while (got < dest.size()) {
    const std::size_t n = file.Read(dest.data() + got, dest.size() - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

ReadAtFunction ReadAtOf(File& file) {
  return [&file](std::uint64_t at, std::span<std::uint8_t> dest) { return ReadFullyAt(file, at, dest); };
}

std::string CauseText(const FileException& e) {
  std::string text;
  if (FileErrorText(text, e) != 0) FileErrorText(text, FileException::generic);
  if (e.osError == EISDIR) text = std::string(sonalt::Text(MessageId::fileErrorPrefix)).append(CauseWords(e));
  return text;
}

std::string FailedMidwayText(const FileException& error) {
  std::string text = std::string(sonalt::Text(MessageId::unexpectedError)).append(CauseWords(error));
  // A cause without a text of its own (a reader that closed its pipe, ...)
  // is told in the system's words.
  if (error.cause == FileException::generic && error.osError != 0) text.append(" (").append(std::strerror(error.osError)).append(")");
  return text;
}

bool IsPlainFile(const std::string& path, const Console& console, std::optional<std::uint64_t>* size) {
  struct stat st {};
  const std::optional<FileStatus> status = path == kStandardStream ? std::nullopt : GetFileStatus(path);
  const bool folder = path == kStandardStream ? ::fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode)
                                              : status && status->isDirectory;
  if (folder) {
    console.Error("[ " + path + " ]\n" + CauseText(FileException(FileException::accessDenied, EISDIR, path)));
    return false;
  }
  if (path == kStandardStream) return true;
  const std::optional<std::string> refusal = NotPlainFileText(path, status);
  if (!refusal) {
    if (size) *size = status->size;
    return true;
  }
  console.Error(*refusal);
  return false;
}

}  // namespace sonalt::cli
