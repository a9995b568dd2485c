#pragma once
// The ends of sonalt-cli's byte streams besides named files: standard
// input as a source, and one output that is a named file or standard
// output. Whether an output can go back and mend its header is asked here;
// what it gets is the producers' (core/convert).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/console.h"
#include "core/convert/conversion_stream.h"
#include "platform/sys/file.h"

namespace sonalt::cli {

// The name that stands for standard input and output.
inline constexpr const char* kStandardStream = "-";

// Reads a descriptor (standard input) as it comes; throws FileException.
class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  std::size_t Read(std::span<std::uint8_t> dest) override;
  std::uint64_t Skip(std::uint64_t count) override;  // a seek where the descriptor has one
  // The bytes from here to the end when the descriptor is a plain file.
  std::optional<std::uint64_t> RemainingSize() const;

 private:
  int fd_;
};

// A read error ends the source instead of escaping from the producer, so
// that what was read before it is written out as a valid, shorter file (as
// a stop does); Error() tells that the end was no end.
class ReadErrorEnds final : public ByteSource {
 public:
  explicit ReadErrorEnds(ByteSource& source) : source_(source) {}
  std::size_t Read(std::span<std::uint8_t> dest) override;
  std::uint64_t Skip(std::uint64_t count) override { return source_.Skip(count); }
  const std::optional<FileException>& Error() const { return error_; }

 private:
  ByteSource& source_;
  std::optional<FileException> error_;
};

// The message of a failed file operation; the generic one for a cause
// without a text of its own, so a failure is never silent.
std::string CauseText(const FileException& error);
// The message of a read or write that failed in the middle of a file.
std::string FailedMidwayText(const FileException& error);

// True for a name on the command line that is a plain file; otherwise says
// what it is ("[ path ]" and the cause), as a run that opened it would.
// Standard input ("-") is refused only when it is a folder.
bool IsPlainFile(const std::string& path, const Console& console);

class Output {
 public:
  // A named file, created or emptied; throws nothing: false with error set.
  // clash, when given, answers a name that was free at the open and is
  // taken at the close (File::SetNameClashHandler).
  bool OpenFile(const std::string& path, FileException& error, File::NameClashHandler clash = {});
  // Standard output, as it stands; a pipe is given a larger buffer.
  void UseStandardOutput();

  // Throws FileException.
  void Write(std::span<const std::uint8_t> bytes);
  // bytes are a FileWindows view: returns how many went out before the
  // input failed under it; the output's failures throw as Write's. The
  // pieces end on multiples of pieceBytes in the output.
  std::size_t WriteFromView(std::span<const std::uint8_t> bytes, std::size_t pieceBytes);
  // count bytes of in from offset, through splicer: returns how many went
  // out before the input ended or failed; the output's failures throw as
  // Write's.
  std::size_t Splice(FileSplicer& splicer, const File& in, std::uint64_t offset, std::size_t count,
                     std::size_t pieceBytes);
  // True when the output can go back to its start: a file, or a standard
  // output that is one.
  bool Seekable() const;
  // The bytes to write at a time: whole copy chunks to a file; to a pipe
  // spans that stay in the processor's cache while the reader takes them.
  std::size_t SpanBytes(std::size_t chunk) const;
  // Goes back count bytes, for the next write to go over them (seekable
  // outputs only).
  void Rewind(std::uint64_t count);
  // Puts header over the stream's first bytes and cuts it to length.
  void Rewrite(std::span<const std::uint8_t> header, std::uint64_t length);
  void Close();
  void Abort() noexcept;
  // After Close: the name the file was given, and whether it was given one.
  std::string ClosedPath() const { return file_ ? file_->GetFilePath() : std::string(); }
  bool Published() const { return !file_ || file_->Published(); }

 private:
  std::unique_ptr<File> file_;
  int fd_ = -1;  // standard output; -1 for a file
  std::uint64_t start_ = 0;  // where the stream began in a seekable standard output
};

}  // namespace sonalt::cli
