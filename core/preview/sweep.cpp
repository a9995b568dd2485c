/*
 * Renders the samples heard at one input position under each combination of bit offset and byte
 * alignment. RenderSweep varies copies of the conversion and hands each to RenderSweepCell, which
 * opens a PlaySource, turns the input position into a frame, then seeks and reads from there. The
 * two position functions convert between frames and data bytes, and must agree on the block
 * layout.
 */
#include "core/preview/sweep.h"

#include <algorithm>

#include "core/wave/wave_layout.h"
#include "core/preview/overview.h"

namespace sonalt::preview {

namespace {

// A stereo MS ADPCM block: a 7-byte header per channel (predictor, delta,
// two samples), then one byte per frame.
constexpr std::uint64_t kBlockHeaderBytes = 14;
constexpr std::uint64_t kSecondSampleByte = 6;

bool IsAdpcm(const WaveFormat& f) { return f.Encoding == SampleEncoding::adpcm; }

}  // namespace

std::uint32_t SweepAlignments(const WaveFormat& f) { return IsAdpcm(f) ? 1 : std::max<std::uint32_t>(1, PadAlign(f)); }

std::uint64_t SweepSkip(std::uint64_t currentSkip, std::uint32_t alignment, std::uint32_t frameBytes) {
  // The result can exceed currentSkip: skip 10 with 4-byte frames and alignment 3 gives 8 + 3 =
  // 11. frameBytes must not be 0.
  return currentSkip - currentSkip % frameBytes + alignment;
}

std::uint64_t FrameDataPosition(const WaveFormat& f, std::uint64_t frame) {
  if (!IsAdpcm(f)) return frame * std::max<std::uint32_t>(1, PadAlign(f));
  const std::uint64_t blockBytes = FmtBlockAlign(f);
  const std::uint64_t blockFrames = blockBytes - kBlockHeaderBytes + 2;
  const std::uint64_t r = frame % blockFrames;
  // With 1024-byte blocks, frame 1014 is r = 2 of the second block, so it starts at 1024 + 14 =
  // 1038.
  const std::uint64_t within = r == 0 ? 0 : r == 1 ? kSecondSampleByte : r - 2 + kBlockHeaderBytes;
  return frame / blockFrames * blockBytes + within;
}

std::uint64_t FrameAtDataPosition(const WaveFormat& f, std::uint64_t pos) {
  if (!IsAdpcm(f)) return pos / std::max<std::uint32_t>(1, PadAlign(f));
  const std::uint64_t blockBytes = FmtBlockAlign(f);
  const std::uint64_t blockFrames = blockBytes - kBlockHeaderBytes + 2;
  const std::uint64_t q = pos % blockBytes;
  // Any byte inside the header falls back to one of its two frames, so converting back can give an
  // earlier position than pos.
  const std::uint64_t within = q < kSecondSampleByte ? 0 : q < kBlockHeaderBytes ? 1 : q - kBlockHeaderBytes + 2;
  return pos / blockBytes * blockFrames + within;
}

SweepCell RenderSweepCell(const ByteSource& input, const Conversion& conversion, std::uint64_t inputPos,
                          std::uint32_t frames) {
  const WaveFormat& format = conversion.Format;
  SweepCell cell;
  cell.OffsetBits = conversion.OffsetBits;
  // Recovers the alignment, since SweepSkip adds it to a whole number of frames.
  cell.Alignment = static_cast<std::uint32_t>(conversion.Skip % SweepAlignments(format));
  cell.Skip = conversion.Skip;
  PlayOpenError error{};
  std::string detail;
  const auto source = PlaySource::Open(input, conversion, error, detail);
  // The cell keeps its offset and skip even without samples, so it can still be identified.
  if (!source) return cell;
  const std::uint64_t rel = inputPos > conversion.Skip ? inputPos - conversion.Skip : 0;
  // A position past the end is held to the frame count.
  cell.FirstFrame = std::min(FrameAtDataPosition(format, rel), source->Frames());
  cell.DataPosition = FrameDataPosition(format, cell.FirstFrame);
  const PlayFormat f = source->Format();
  const std::size_t fb = f.FrameBytes();
  // The panel's states only: samples SampleValue reads.
  if (f.Encoding != PlayEncoding::pcm || (f.Bits != 8 && f.Bits != 16)) return cell;
  if (fb == 0 || !source->Seek(cell.FirstFrame)) return cell;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * fb);
  std::size_t got = 0;
  // One Read may return less than asked, so reading goes on until the buffer is full or 0 comes
  // back.
  while (got < bytes.size()) {
    const std::size_t n = source->Read(std::span(bytes).subspan(got));
    if (n == 0) break;
    got += n;
  }
  const std::uint32_t step = f.Bits / 8;
  cell.Samples.reserve(got / step);
  for (std::size_t i = 0; i + step <= got; i += step) cell.Samples.push_back(SampleValue(&bytes[i], f.Bits));
  return cell;
}

std::vector<SweepCell> RenderSweep(const ByteSource& input, const Conversion& conversion, std::uint64_t inputPos,
                                   std::uint32_t frames) {
  std::vector<SweepCell> cells;
  const std::uint32_t alignments = SweepAlignments(conversion.Format);
  Conversion cell = conversion;
  for (std::uint32_t a = 0; a < alignments; ++a) {
    // Starts from the caller's count, not cell.Skip, which the previous round changed.
    cell.Skip = SweepSkip(conversion.Skip, a, alignments);
    for (unsigned k = 0; k <= kMaxOffsetBits; ++k) {
      cell.OffsetBits = k;
      cells.push_back(RenderSweepCell(input, cell, inputPos, frames));
    }
  }
  return cells;
}

}  // namespace sonalt::preview
