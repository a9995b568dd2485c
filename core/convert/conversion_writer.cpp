#include "core/convert/conversion_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "core/text/trace.h"

namespace sonalt {

namespace {

constexpr std::size_t kPageBytes = 4096;
constexpr int kPipeBytes = 1 << 20;              // the pipe's buffer asked for (the default limit)
constexpr std::size_t kPipeSpanBytes = 1 << 17;  // as cat reads and writes

// How much of an input file is mapped at a time for the writes from it:
// 16 and 64 MiB were no faster, and the mapped pages count as the
// process's memory. Less data than kViewMinBytes is read: a mapping costs
// more calls than it saves there.
constexpr std::size_t kViewWindowBytes = std::size_t{4} << 20;
constexpr std::size_t kViewMinBytes = std::size_t{256} << 10;
constexpr std::uint64_t kReserveMinBytes = std::uint64_t{1} << 20;

[[noreturn]] void ThrowErrno(int err) { throw FileException(FileException::CauseFromErrno(err), err, "-"); }

}  // namespace

void FreeCopyBuffer::operator()(std::uint8_t* p) const { std::free(p); }

// Page-aligned, which the kernel's copies to and from the page cache
// prefer; the size rounded up to whole pages for aligned_alloc.
CopyBuffer AllocateCopyBuffer() {
  return CopyBuffer(static_cast<std::uint8_t*>(
      std::aligned_alloc(kPageBytes, (kCopyBufferBytes + kPageBytes - 1) / kPageBytes * kPageBytes)));
}

// --- Sources -----------------------------------------------------------------

std::size_t DescriptorSource::Read(std::span<std::uint8_t> dest) {
  for (;;) {
    const ssize_t n = ::read(fd, dest.data(), dest.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowErrno(errno);
  }
}

std::uint64_t DescriptorSource::Skip(std::uint64_t count) {
  if (const auto rest = RemainingSize()) {
    const std::uint64_t step = std::min(count, *rest);
    if (::lseek(fd, static_cast<off_t>(step), SEEK_CUR) >= 0) return step;
  }
  return ByteSource::Skip(count);
}

std::optional<std::uint64_t> DescriptorSource::RemainingSize() const {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size - at);
}

std::size_t ReadErrorEnds::Read(std::span<std::uint8_t> dest) {
  if (error) return 0;
  try {
    return source.Read(dest);
  } catch (const FileException& e) {
    error = e;
    return 0;
  }
}

// --- The output --------------------------------------------------------------

bool ConversionOutput::OpenFile(const std::string& path, FileException& error, File::NameClashHandler clash) {
  file = nextFile ? std::move(nextFile) : std::make_unique<File>();
  file->SetNameClashHandler(std::move(clash));
  fd = -1;
  return file->Open(path, File::modeCreate | File::modeWrite | File::modeReplace | File::typeBinary, &error);
}

void ConversionOutput::UseDescriptor(int descriptor) {
  file.reset();
  fd = descriptor;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  start = at < 0 ? 0 : static_cast<std::uint64_t>(at);
  // Fewer turns between writer and reader; refused beyond the system's
  // limit for unprivileged users, which leaves the pipe as it is.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

std::size_t ConversionOutput::SpanBytes(std::size_t chunk) const {
  return Seekable() ? chunk : std::min(chunk, kPipeSpanBytes);
}

void ConversionOutput::Write(std::span<const std::uint8_t> bytes) {
  if (file) {
    file->Write(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

std::size_t ConversionOutput::WriteFromView(std::span<const std::uint8_t> bytes, std::size_t pieceBytes) {
  if (file) return file->WriteFromView(bytes.data(), bytes.size(), pieceBytes);
  return WriteDescriptorFromView(fd, bytes.data(), bytes.size(), "-", pieceBytes);
}

std::size_t ConversionOutput::Splice(FileSplicer& splicer, const File& in, std::uint64_t offset, std::size_t count,
                                     std::size_t pieceBytes) {
  if (file) return splicer.Copy(in, offset, *file, count, pieceBytes);
  return splicer.Copy(in, offset, fd, count, "-", pieceBytes);
}

bool ConversionOutput::Seekable() const {
  if (file) return true;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

void ConversionOutput::Reserve(std::uint64_t length) noexcept {
  if (file) file->Reserve(length);
}

std::uint64_t ConversionOutput::Written() const {
  if (file) return file->GetPosition();  // what got in, also after a failed write or a reservation
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) ThrowErrno(errno);
  return static_cast<std::uint64_t>(at) - start;
}

void ConversionOutput::Rewind(std::uint64_t count) {
  if (file) {
    file->Seek(-static_cast<std::int64_t>(count), File::SeekFrom::current);
    return;
  }
  if (::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) < 0) ThrowErrno(errno);
}

void ConversionOutput::Rewrite(std::span<const std::uint8_t> header, std::uint64_t length) {
  if (file) {
    file->SetLength(length);
    file->Seek(0, File::SeekFrom::begin);
    file->Write(header.data(), header.size());
    return;
  }
  if (::ftruncate(fd, static_cast<off_t>(start + length)) != 0) ThrowErrno(errno);
  if (::pwrite(fd, header.data(), header.size(), static_cast<off_t>(start)) != static_cast<ssize_t>(header.size())) {
    ThrowErrno(errno);
  }
}

void ConversionOutput::Close() {
  if (file) file->Close();
}

void ConversionOutput::Abort() noexcept {
  if (file) file->Abort();
}

// --- The writer --------------------------------------------------------------

bool ConversionWriter::Ready() {
  if (!copyBuffer) copyBuffer = AllocateCopyBuffer();
  return copyBuffer != nullptr;
}

bool ConversionWriter::Start(ConversionProducer& producer) {
  // The skip comes first: a stream that ends within it writes nothing.
  pending = producer.Produce(std::span<std::uint8_t>(copyBuffer.get(), kChunkBytes));
  return !(pending == 0 && producer.SkippedPastEnd());
}

void ConversionWriter::PutHeader(ConversionProducer& producer, ConversionOutput& out) {
  const std::span<std::uint8_t> span(copyBuffer.get(), out.SpanBytes(kChunkBytes));
  std::size_t n = pending;
  // An output that fits the buffer goes out in one write, header and data
  // together (small files by the thousand: a system call less each).
  const std::uint64_t total = producer.PlannedTotal();
  if (total != 0 && total <= span.size()) {
    while (n < span.size()) {
      const std::size_t more = producer.Produce(span.subspan(n));
      if (more == 0) break;
      n += more;
    }
  }
  pending = 0;
  try {
    out.Write(span.first(n));
  } catch (const FileException& e) {
    // Past the header it is the data's failure, PutRest's to end.
    bool headerIn = false;
    try {
      headerIn = n > producer.FirstHeader().size() && out.Seekable() && out.Written() >= producer.FirstHeader().size();
    } catch (const FileException&) {
    }
    if (!headerIn) throw;
    failed = e;
  }
}

bool ConversionWriter::AfterData(ConversionProducer& producer, const WriteHooks& hooks) {
  if (hooks.Progress) hooks.Progress(producer.Produced());
  if (hooks.Stop != nullptr && hooks.Stop->load() == 1) {
    producer.Stop();
    return true;
  }
  return false;
}

void ConversionWriter::CopyDirect(ConversionProducer& producer, ConversionOutput& out, const DirectInput& direct,
                                  std::span<std::uint8_t> span, const WriteHooks& hooks, bool& stopping) {
  // Data that is the file's own bytes goes out by the kernel's copy only,
  // not a read into our buffer first: written from a view of the file, or
  // spliced, whichever goes faster here. Where the file fails under the
  // copy (a bad spot, or cut where no page is left) it comes back short,
  // and a read from there tells which. A file cut short keeps its last
  // page, read as zeros past its new end: what went out beyond that end is
  // taken back, which needs an output that can seek; a pipe's output is
  // read as before.
  File& file = direct.Input;
  FileWindows windows(file, direct.Size, kViewWindowBytes);
  CopyWayChooser ways(forcedWay);
  std::optional<std::uint64_t> next;  // the input offset after what went out
  bool ended = false;                 // the file failed or ended under the copy
  while (!stopping && !ended) {
    const auto range = producer.DirectRange(span.size());
    if (!range || range->Count < kViewMinBytes) break;
    // The whole range goes out before the progress and a stop are looked
    // at, a view or a splice at a time: a window of the mapping may end
    // inside it.
    std::size_t done = 0;
    while (done < range->Count) {
      const std::uint64_t at = range->Offset + done;
      const std::size_t rest = range->Count - done;
      CopyWay way = ways.Next();
      if (SourceOf(way) == CopySource::spliced && (!splicer || !splicer->Ready())) {
        splicer = std::make_unique<FileSplicer>();
        if (!splicer->Ready()) {
          ways.Drop(CopySource::spliced);
          way = ways.Next();
        }
      }
      const auto start = std::chrono::steady_clock::now();
      std::size_t wanted = rest;
      std::size_t put = 0;
      const bool mapped = SourceOf(way) == CopySource::mapped;
      if (mapped) {
        const std::span<const std::uint8_t> view = windows.View(at, rest);
        if (view.empty()) {  // no mapping here: read as before
          ended = true;
          break;
        }
        wanted = view.size();
        put = out.WriteFromView(view, PieceBytes(way));
      } else {
        put = out.Splice(*splicer, file, at, wanted, PieceBytes(way));
        if (put < wanted && !splicer->Ready()) ways.Drop(CopySource::spliced);  // the output takes no splice
      }
      const auto nanoseconds = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
      ways.Took(way, put, nanoseconds);
      if (TraceEnabled()) {
        TraceOut("● " + std::string(CopyWayName(way)) + " " + std::to_string(put) + " bytes in " +
                 std::to_string(nanoseconds / 1000) + " us\n");
      }
      const std::uint64_t length = file.GetLength();
      std::size_t kept = put;
      if (length < at + put) {
        kept = static_cast<std::size_t>(length > at ? length - at : 0);
        out.Rewind(put - kept);
      }
      done += kept;
      if (kept < wanted && (mapped || splicer->Ready())) {
        ended = true;
        break;
      }
    }
    if (done == 0) break;
    producer.TookDirect(done);
    next = range->Offset + done;
    stopping = AfterData(producer, hooks);
  }
  // The reads go on where the kernel's copy left off.
  if (next) file.Seek(static_cast<std::int64_t>(*next), File::SeekFrom::begin);
}

bool ConversionWriter::KeepShorter(ConversionProducer& producer, ConversionOutput& out) noexcept {
  try {
    const std::uint64_t got = out.Written();
    if (got < producer.FirstHeader().size()) return false;  // no complete header to mend
    producer.KeptOnly(got);
    out.Rewrite(producer.FinalHeader(), producer.FinalLength());
    out.Close();
    return true;
  } catch (const FileException&) {
    TraceOut("※　途中までのファイルを出力名に置けませんでした。\n");
    return false;
  }
}

WriteResult ConversionWriter::PutRest(ConversionProducer& producer, ConversionOutput& out,
                                      const std::optional<DirectInput>& direct, const ReadErrorEnds& reading,
                                      const WriteHooks& hooks) {
  WriteResult result;
  const std::span<std::uint8_t> buffer(copyBuffer.get(), kChunkBytes);
  const std::span<std::uint8_t> span = buffer.first(out.SpanBytes(buffer.size()));
  bool stopping = false;  // looked at after data only: a stop lets the first piece through
  try {
    if (failed) {
      const FileException e = *failed;
      failed.reset();
      throw e;
    }
    // The output's room taken at once: fewer, larger extents, and the
    // writes no longer each find their blocks. Not for small files, where
    // the call costs more than it saves.
    if (producer.PlannedTotal() >= kReserveMinBytes && !producer.Done()) out.Reserve(producer.PlannedTotal());
    if (direct && out.Seekable() && !producer.Done()) CopyDirect(producer, out, *direct, span, hooks, stopping);
    while (!stopping) {
      const std::size_t n = producer.Produce(span);
      if (n == 0) break;
      out.Write(span.first(n));
      stopping = AfterData(producer, hooks);
    }
    const bool stopped = !producer.Done() || stopping;
    if (!producer.Done()) producer.Stop();
    if (producer.FinalNeeded()) {
      if (out.Seekable()) {
        out.Rewrite(producer.FinalHeader(), producer.FinalLength());
      } else if (producer.CutShort() || stopped) {
        result.HeaderStale = true;
      }
    }
    out.Close();
    if (reading.Error()) {
      result.End = WriteEnd::readFailed;
      result.Error = reading.Error();
    } else if (producer.CutShort()) {
      result.End = WriteEnd::cutShort;
    } else if (stopped) {
      result.End = WriteEnd::stopped;
    }
  } catch (const FileException& e) {
    result.End = WriteEnd::writeFailed;
    result.Error = e;
    result.KeptShorter = hooks.KeepShorterOnWriteFailure && out.Seekable() && KeepShorter(producer, out);
    if (!result.KeptShorter) out.Abort();
  }
  return result;
}

}  // namespace sonalt
