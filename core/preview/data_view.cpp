#include "core/preview/data_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "core/wave/wave_layout.h"
#include "platform/sys/file_exception.h"

namespace sonalt::preview {

namespace {

// The producer's sequential source over positioned reads: a skip moves on,
// a read the source cannot give ends the produce with the view's failure.
class PositionedSource final : public sonalt::ByteSource {
 public:
  explicit PositionedSource(const preview::ByteSource& s) : source(s), end(s.Length()) {}
  std::size_t Read(std::span<std::uint8_t> dest) override {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), end - at));
    if (n > 0 && !source.ReadAt(at, dest.first(n))) throw FileException(FileException::hardIO, 0, {});
    at += n;
    return n;
  }
  std::uint64_t Skip(std::uint64_t count) override {
    const std::uint64_t passed = std::min(count, end - at);
    at += passed;
    return passed;
  }

 private:
  const preview::ByteSource& source;
  std::uint64_t end;
  std::uint64_t at = 0;
};

// The most bytes a read drops: the delay's two, up to a frame less one to
// reach a frame's start, and a frame of padding past the input's end.
constexpr std::size_t kMaxDropBytes = 2 * ConversionProducer::kMaxFrameBytes + 8;
// Reads up to this size (the sweep's cells, libsndfile's blocks) are one
// read of the input with the bytes dropped before them.
constexpr std::size_t kSmallReadBytes = 16 * 1024;

}  // namespace

bool MemoryByteSource::ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (pos > data.size() || out.size() > data.size() - pos) return false;
  std::memcpy(out.data(), data.data() + pos, out.size());
  return true;
}

FileByteSource::FileByteSource(const std::string& path) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) length = static_cast<std::uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd >= 0) ::close(fd);
}

bool FileByteSource::ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

DataView::DataView(const ByteSource& s, const Conversion& c) : DataView(s, c, PlanConversion(c, s.Length())) {}

DataView::DataView(const ByteSource& s, const Conversion& c, const ConversionPlan& plan)
    : source(s), conversion(c) {
  frameBytes = std::max<std::uint32_t>(1, PadAlign(c.Format));
  if (plan.Refusal != ConversionRefusal::none || !plan.Wave.Sizes) return;
  sizes = *plan.Wave.Sizes;
  wave = plan.Wave;
}

std::size_t DataView::Read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (pos >= sizes.DataSize) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), sizes.DataSize - pos));
  out = out.first(n);
  // The producer starts at a whole frame (the padding counts frames from
  // the data's start) at least 2 input bytes before pos (the delay takes up
  // to 16 bits from before), and no later than 2 before the input's end
  // (the pushed-out bits); the bytes before pos are dropped.
  const std::uint64_t need = conversion.OffsetBits == 0 ? 0 : 2;
  const std::uint64_t last = std::min(pos, sizes.DataLength - 1);
  const std::uint64_t from = last < need ? 0 : (last - need) / frameBytes * frameBytes;
  Conversion piece = conversion;
  piece.Skip += from;
  if (piece.Length) *piece.Length -= from;
  // The piece's plan is the whole one less from bytes (whole frames, so the
  // same tail); its header is dropped, whatever container it names.
  ConversionPlan plan;
  plan.Wave = wave;
  plan.Wave.Sizes->DataLength -= from;
  plan.Wave.Sizes->DataSize -= from;
  *plan.Wave.Layout.DataSize -= from;
  PositionedSource input(source);
  ConversionProducer producer(piece, plan, input);
  std::array<std::uint8_t, kMaxWaveHeaderBytes> head;
  const std::size_t drop = static_cast<std::size_t>(pos - from);
  assert(drop <= kMaxDropBytes && "a frame and the delay's bytes before pos, and a frame of padding");
  try {
    if (producer.Produce(head) != producer.FirstHeader().size()) return 0;
    if (drop == 0) return producer.Produce(out) == n ? n : 0;
    // A small read takes the bytes it drops along in one read of the
    // input; for a large one a second read costs nothing that counts.
    std::array<std::uint8_t, kSmallReadBytes + kMaxDropBytes> small;
    if (n <= kSmallReadBytes) {
      const std::span<std::uint8_t> both = std::span(small).first(drop + n);
      if (producer.Produce(both) != both.size()) return 0;
      std::memcpy(out.data(), both.data() + drop, n);
      return n;
    }
    if (producer.Produce(std::span(small).first(drop)) != drop) return 0;
    if (producer.Produce(out) != n) return 0;
  } catch (const FileException&) {
    return 0;
  }
  return n;
}

std::size_t DataView::Read(std::uint64_t pos, std::span<std::uint8_t> out, std::vector<std::uint8_t>&) const {
  return Read(pos, out);
}

}  // namespace sonalt::preview
