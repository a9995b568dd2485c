/*
 * Renders a grid of short sample runs, one for each byte alignment and bit offset, so the settings
 * can be compared at one place in the input. For each cell the sweep changes the skip and offset
 * in a copy of the request, opens it as a play source, maps the input position to a frame and
 * reads from there. The two position functions are counterparts, with PCM frames of fixed size and
 * ADPCM blocks handled apart.
 */
#include "core/preview/sweep.h"

#include <algorithm>

#include "core/preview/overview.h"

namespace sonalt::preview {

namespace {

constexpr std::uint64_t kBlockBytes = 1024;
constexpr std::uint64_t kBlockFrames = 1012;
constexpr std::uint64_t kBlockHeaderBytes = 14;
constexpr std::uint64_t kSecondSampleByte = 6;

}  // namespace

std::uint32_t SweepAlignments(const ConversionSettings& s) {
  return s.Format == DataFormat::pcm ? std::max<std::uint32_t>(1, s.BlockAlign) : 1;
}

// A skip of 103 with 4-byte frames and alignment 2 gives 103 - 3 + 2 = 102. frameBytes must not be
// 0; SweepAlignments gives at least 1.
std::uint32_t SweepSkip(std::uint32_t currentSkip, std::uint32_t alignment, std::uint32_t frameBytes) {
  return currentSkip - currentSkip % frameBytes + alignment;
}

std::uint64_t FrameDataPosition(const ConversionSettings& s, std::uint64_t frame) {
  if (s.Format == DataFormat::pcm) return frame * std::max<std::uint32_t>(1, s.BlockAlign);
  const std::uint64_t r = frame % kBlockFrames;
  // Frame 1015 is the fourth of the second block: r = 3 gives byte 15, so position 1039.
  const std::uint64_t within = r == 0 ? 0 : r == 1 ? kSecondSampleByte : r - 2 + kBlockHeaderBytes;
  return frame / kBlockFrames * kBlockBytes + within;
}

std::uint64_t FrameAtDataPosition(const ConversionSettings& s, std::uint64_t pos) {
  if (s.Format == DataFormat::pcm) return pos / std::max<std::uint32_t>(1, s.BlockAlign);
  const std::uint64_t q = pos % kBlockBytes;
  // Rounds down to the frame holding the byte: position 1039 has q = 15, which gives 3, so frame
  // 1015. Header bytes 6 to 13 count as the second frame.
  const std::uint64_t within = q < kSecondSampleByte ? 0 : q < kBlockHeaderBytes ? 1 : q - kBlockHeaderBytes + 2;
  return pos / kBlockBytes * kBlockFrames + within;
}

SweepCell RenderSweepCell(const ByteSource& input, const PlayRequest& request, std::uint64_t inputPos,
                          std::uint32_t frames) {
  const ConversionSettings& s = request.Settings;
  SweepCell cell;
  cell.OffsetBits = s.InsertOffSet;
  cell.Alignment = s.TopDeleteSize % SweepAlignments(s);
  cell.TopDeleteSize = s.TopDeleteSize;
  PlayOpenError error{};
  std::string detail;
  const auto source = PlaySource::Open(input, request, error, detail);
  // A refused conversion still returns its settings, so the grid keeps its place.
  if (!source) return cell;
  const std::uint64_t rel = inputPos > s.TopDeleteSize ? inputPos - s.TopDeleteSize : 0;
  cell.FirstFrame = std::min(FrameAtDataPosition(s, rel), source->Frames());
  cell.DataPosition = FrameDataPosition(s, cell.FirstFrame);
  const PlayFormat f = source->Format();
  const std::size_t fb = f.FrameBytes();
  // The panel's states only: samples SampleValue reads.
  if (f.Encoding != PlayEncoding::pcm || (f.Bits != 8 && f.Bits != 16)) return cell;
  if (fb == 0 || !source->Seek(cell.FirstFrame)) return cell;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * fb);
  std::size_t got = 0;
  // Read may give less than asked, so it is repeated until the buffer is full or it returns 0.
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

std::vector<SweepCell> RenderSweep(const ByteSource& input, const PlayRequest& request, std::uint64_t inputPos,
                                   std::uint32_t frames) {
  std::vector<SweepCell> cells;
  const std::uint32_t alignments = SweepAlignments(request.Settings);
  PlayRequest cell = request;
  for (std::uint32_t a = 0; a < alignments; ++a) {
    // Starts from the request's own skip, not the previous cell's, so alignments do not add up.
    cell.Settings.TopDeleteSize = SweepSkip(request.Settings.TopDeleteSize, a, alignments);
    for (std::uint32_t k = 0; k <= kMaxOffsetBits; ++k) {
      cell.Settings.InsertOffSet = k;
      cells.push_back(RenderSweepCell(input, cell, inputPos, frames));
    }
  }
  return cells;
}

}  // namespace sonalt::preview
