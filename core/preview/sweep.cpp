#include "core/preview/sweep.h"

namespace sonalt::preview {

std::uint32_t SweepSkip(std::uint32_t currentSkip, std::uint32_t alignment, std::uint32_t frameBytes) {
  return currentSkip - currentSkip % frameBytes + alignment;
}

SweepCell RenderSweepCell(const ByteSource& input, SampleLayout layout, std::uint32_t offsetBits,
                          std::uint32_t topDelete, std::uint64_t inputPos, std::uint32_t frames) {
  const std::uint32_t fb = layout.FrameBytes();
  SweepCell cell;
  cell.OffsetBits = offsetBits;
  cell.Alignment = topDelete % fb;
  cell.TopDeleteSize = topDelete;
  if (input.Length() <= topDelete) return cell;
  const DataView data(input, {topDelete, offsetBits, fb});
  const std::uint64_t rel = inputPos > topDelete ? inputPos - topDelete : 0;
  cell.DataPosition = rel / fb * fb;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * fb);
  bytes.resize(data.Read(cell.DataPosition, bytes) / fb * fb);
  const std::uint32_t step = layout.Bits / 8;
  cell.Samples.reserve(bytes.size() / step);
  for (std::size_t i = 0; i < bytes.size(); i += step) cell.Samples.push_back(SampleValue(&bytes[i], layout.Bits));
  return cell;
}

std::vector<SweepCell> RenderSweep(const ByteSource& input, SampleLayout layout, std::uint32_t currentSkip,
                                   std::uint64_t inputPos, std::uint32_t frames) {
  std::vector<SweepCell> cells;
  const std::uint32_t fb = layout.FrameBytes();
  for (std::uint32_t a = 0; a < fb; ++a) {
    for (std::uint32_t k = 0; k <= kMaxOffsetBits; ++k) {
      cells.push_back(RenderSweepCell(input, layout, k, SweepSkip(currentSkip, a, fb), inputPos, frames));
    }
  }
  return cells;
}

}  // namespace sonalt::preview
