#pragma once
// The one writer of a conversion to a file or a descriptor, for every front
// end: the header (with all of an output that fits the buffer), the data,
// through the fastest copy way where it is the input's own bytes or the
// producer's delay where it is not, the tail, the final header, and how a
// stop, a read error, a cut-short input or a failed write end it. What the
// bytes are is the producer's (conversion_stream.h); names, messages and
// progress are the callers'.
//
// Writing is three steps, so that a caller can take the first two where it
// opens its files (the dialog does, on its window thread) and the third on
// a worker: Start (the skip, then the header into the buffer), PutHeader
// (to the open output) and PutRest.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/convert/conversion_stream.h"
#include "core/convert/copy_way.h"
#include "platform/sys/file.h"
#include "platform/sys/file_exception.h"

namespace sonalt {

// The data moves in pieces of at most 4 MiB; a stop and the progress are
// looked at between them.
inline constexpr std::size_t kChunkBytes = 4'194'304;
inline constexpr std::size_t kCopyBufferBytes = 4'194'324;  // 4 MiB and 20 bytes, as allocated

// A page-aligned copy buffer of kCopyBufferBytes, or null.
struct FreeCopyBuffer {
  void operator()(std::uint8_t* p) const;
};
using CopyBuffer = std::unique_ptr<std::uint8_t[], FreeCopyBuffer>;
CopyBuffer AllocateCopyBuffer();

// Reads a descriptor (standard input) as it comes; throws FileException.
class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int descriptor) : fd(descriptor) {}
  std::size_t Read(std::span<std::uint8_t> dest) override;
  std::uint64_t Skip(std::uint64_t count) override;  // a seek where the descriptor has one
  // The bytes from here to the end when the descriptor is a plain file.
  std::optional<std::uint64_t> RemainingSize() const;

 private:
  int fd;
};

// A read error ends the source instead of escaping from the producer, so
// that what was read before it is written out as a valid, shorter file (as
// a stop does); Error() tells that the end was no end.
class ReadErrorEnds final : public ByteSource {
 public:
  explicit ReadErrorEnds(ByteSource& from) : source(from) {}
  std::size_t Read(std::span<std::uint8_t> dest) override;
  std::uint64_t Skip(std::uint64_t count) override { return source.Skip(count); }
  const std::optional<FileException>& Error() const { return error; }

 private:
  ByteSource& source;
  std::optional<FileException> error;
};

// Where a conversion goes: a named file or a descriptor (standard output).
class ConversionOutput {
 public:
  // A named file, created or emptied, published under its name by Close;
  // throws nothing: false with error set. clash, when given, answers a
  // name that was free at the open and is taken at the close
  // (File::SetNameClashHandler).
  bool OpenFile(const std::string& path, FileException& error, File::NameClashHandler clash = {});
  // The File object the next OpenFile opens (tests give one that fails).
  void UseFileObject(std::unique_ptr<File> given) { nextFile = std::move(given); }
  // A descriptor as it stands; a pipe is given a larger buffer.
  void UseDescriptor(int descriptor);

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
  // True when the output can go back to its start: a file, or a descriptor
  // that is one.
  bool Seekable() const;
  // The bytes to write at a time: whole copy chunks to a file; to a pipe
  // spans that stay in the processor's cache while the reader takes them.
  std::size_t SpanBytes(std::size_t chunk) const;
  // Reserves a named file's room for length bytes where the file system
  // allows; nothing for a descriptor. Until the end the file may be longer
  // than what was written: Rewrite cuts it.
  void Reserve(std::uint64_t length) noexcept;
  // Bytes in the output since the stream began (seekable outputs).
  std::uint64_t Written() const;
  // Goes back count bytes, for the next write to go over them (seekable
  // outputs only).
  void Rewind(std::uint64_t count);
  // Puts header over the stream's first bytes and cuts it to length.
  void Rewrite(std::span<const std::uint8_t> header, std::uint64_t length);
  void Close();
  void Abort() noexcept;
  // After Close: the name the file was given, and whether it was given one.
  std::string ClosedPath() const { return file ? file->GetFilePath() : std::string(); }
  bool Published() const { return !file || file->Published(); }

 private:
  std::unique_ptr<File> file;
  std::unique_ptr<File> nextFile;
  int fd = -1;              // a descriptor; -1 for a file
  std::uint64_t start = 0;  // where the stream began in a seekable descriptor
};

// How the writing of one conversion ended.
enum class WriteEnd {
  written,      // all of it, the header exact
  stopped,      // a stop asked for: the data so far, described by its header
  cutShort,     // the input ended before its planned length: what came, described
  readFailed,   // a read failed: what came before it, described (Error)
  writeFailed,  // the output failed (Error): see KeptShorter
};

struct WriteResult {
  WriteEnd End = WriteEnd::written;
  std::optional<FileException> Error;
  // writeFailed: the output was kept under its name with a header that
  // describes the whole frames that got in; otherwise it was discarded.
  bool KeptShorter = false;
  // An output that cannot seek (a pipe) whose first header says more than
  // was written, or of unknown size where the input was cut or stopped.
  bool HeaderStale = false;
};

struct WriteHooks {
  // After each write of data, with the stream bytes given so far.
  std::function<void(std::uint64_t produced)> Progress;
  // 1 ends the conversion after the data piece at hand.
  const std::atomic<int>* Stop = nullptr;
  // A failed write keeps what got into the file, made valid, instead of
  // discarding it.
  bool KeepShorterOnWriteFailure = false;
};

// The input's own file, when the data may be copied from it directly.
struct DirectInput {
  File& Input;
  std::uint64_t Size = 0;  // its length when planned
};

class ConversionWriter {
 public:
  // way forces a copy way (tests and benchmarks); none measures them.
  explicit ConversionWriter(std::optional<CopyWay> way = std::nullopt) : forcedWay(way) {}

  // The copy buffer, allocated once for every conversion of the writer;
  // false when it cannot be had.
  bool Ready();

  // The stream's start into the buffer: the skip, then the header. False
  // when the source ended within the skip (nothing at all is written).
  bool Start(ConversionProducer& producer);
  // Puts out what Start took, with all of an output that fits the buffer
  // (one write for a small file). Throws FileException when the header did
  // not get in; a failure after it is PutRest's.
  void PutHeader(ConversionProducer& producer, ConversionOutput& out);
  // The rest: the data, the tail, the final header and the close (Close
  // publishes a file under its name). direct, when given, lets the data go
  // by the kernel's copy from the input file. Throws nothing.
  WriteResult PutRest(ConversionProducer& producer, ConversionOutput& out, const std::optional<DirectInput>& direct,
                      const ReadErrorEnds& reading, const WriteHooks& hooks);

 private:
  void CopyDirect(ConversionProducer& producer, ConversionOutput& out, const DirectInput& direct,
                  std::span<std::uint8_t> span, const WriteHooks& hooks, bool& stopping);
  bool AfterData(ConversionProducer& producer, const WriteHooks& hooks);
  bool KeepShorter(ConversionProducer& producer, ConversionOutput& out) noexcept;

  std::optional<CopyWay> forcedWay;
  CopyBuffer copyBuffer;
  std::unique_ptr<FileSplicer> splicer;  // made when first used
  std::size_t pending = 0;               // bytes Start left in the buffer
  std::optional<FileException> failed;   // PutHeader's write failed after the header
};

}  // namespace sonalt
