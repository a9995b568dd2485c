#include "cli/byte_streams.h"

#include "cli/cli_messages.h"
#include "core/convert/run_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

constexpr int kPipeBytes = 1 << 20;            // the pipe's buffer asked for (the default limit)
constexpr std::size_t kPipeSpanBytes = 1 << 17;  // as cat reads and writes

[[noreturn]] void ThrowErrno(int err) {
  throw FileException(FileException::CauseFromErrno(err), err, "-");
}

}  // namespace

// A folder where a file was to be read or written is told as such, not
// as the access denial the file's cause makes of it.
std::string_view CauseWords(const FileException& e) {
  if (e.osError == EISDIR) return Text(CliMessageId::causeIsFolder);
  return FileCauseText(e.cause);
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

bool IsPlainFile(const std::string& path, const Console& console) {
  struct stat st {};
  const bool folder = path == kStandardStream ? ::fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode)
                                              : ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (folder) {
    console.Error("[ " + path + " ]\n" + CauseText(FileException(FileException::accessDenied, EISDIR, path)));
    return false;
  }
  if (path == kStandardStream) return true;
  const std::optional<std::string> refusal = NotPlainFileText(path);
  if (!refusal) return true;
  console.Error(*refusal);
  return false;
}

std::size_t DescriptorSource::Read(std::span<std::uint8_t> dest) {
  for (;;) {
    const ssize_t n = ::read(fd_, dest.data(), dest.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowErrno(errno);
  }
}

std::size_t ReadErrorEnds::Read(std::span<std::uint8_t> dest) {
  if (error_) return 0;
  try {
    return source_.Read(dest);
  } catch (const FileException& e) {
    error_ = e;
    return 0;
  }
}

std::uint64_t DescriptorSource::Skip(std::uint64_t count) {
  if (const auto rest = RemainingSize()) {
    const std::uint64_t step = std::min(count, *rest);
    if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) >= 0) return step;
  }
  return ByteSource::Skip(count);
}

std::optional<std::uint64_t> DescriptorSource::RemainingSize() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size - at);
}

bool Output::OpenFile(const std::string& path, FileException& error, File::NameClashHandler clash) {
  file_ = std::make_unique<File>();
  file_->SetNameClashHandler(std::move(clash));
  fd_ = -1;
  return file_->Open(path, File::modeCreate | File::modeWrite | File::modeReplace | File::typeBinary, &error);
}

void Output::UseStandardOutput() {
  file_.reset();
  fd_ = STDOUT_FILENO;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  start_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
  // Fewer turns between writer and reader; refused beyond the system's
  // limit for unprivileged users, which leaves the pipe as it is.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
}

std::size_t Output::SpanBytes(std::size_t chunk) const { return Seekable() ? chunk : std::min(chunk, kPipeSpanBytes); }

void Output::Write(std::span<const std::uint8_t> bytes) {
  if (file_) {
    file_->Write(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

std::size_t Output::WriteFromView(std::span<const std::uint8_t> bytes, std::size_t pieceBytes) {
  if (file_) return file_->WriteFromView(bytes.data(), bytes.size(), pieceBytes);
  return WriteDescriptorFromView(fd_, bytes.data(), bytes.size(), "-", pieceBytes);
}

std::size_t Output::Splice(FileSplicer& splicer, const File& in, std::uint64_t offset, std::size_t count,
                           std::size_t pieceBytes) {
  if (file_) return splicer.Copy(in, offset, *file_, count, pieceBytes);
  return splicer.Copy(in, offset, fd_, count, "-", pieceBytes);
}

bool Output::Seekable() const {
  if (file_) return true;
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) >= 0;
}

void Output::Rewind(std::uint64_t count) {
  if (file_) {
    file_->Seek(-static_cast<std::int64_t>(count), File::SeekFrom::current);
    return;
  }
  if (::lseek(fd_, -static_cast<off_t>(count), SEEK_CUR) < 0) ThrowErrno(errno);
}

void Output::Rewrite(std::span<const std::uint8_t> header, std::uint64_t length) {
  if (file_) {
    file_->SetLength(length);
    file_->Seek(0, File::SeekFrom::begin);
    file_->Write(header.data(), header.size());
    return;
  }
  if (::ftruncate(fd_, static_cast<off_t>(start_ + length)) != 0) ThrowErrno(errno);
  if (::pwrite(fd_, header.data(), header.size(), static_cast<off_t>(start_)) != static_cast<ssize_t>(header.size())) {
    ThrowErrno(errno);
  }
}

void Output::Close() {
  if (file_) file_->Close();
}

void Output::Abort() noexcept {
  if (file_) file_->Abort();
}

}  // namespace sonalt::cli
