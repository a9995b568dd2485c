#pragma once
// The offset sweep: for a region of the input file, the samples each bit
// offset 0..16 and each byte alignment within a frame would give, as the
// conversion with that offset and leading-delete count writes them. A click
// on a cell sets exactly the Cell's OffsetBits and TopDeleteSize.
//
// PCM states only (8-bit unsigned, 16-bit signed); ADPCM cells would show
// decoded samples, which needs the decoder the preview plays through.

#include <cstdint>
#include <vector>

#include "core/preview/data_view.h"
#include "core/preview/overview.h"

namespace sonalt::preview {

struct SweepCell {
  std::uint32_t OffsetBits = 0;
  std::uint32_t Alignment = 0;      // 0 .. frame bytes - 1
  std::uint32_t TopDeleteSize = 0;  // the leading-delete count this cell means
  std::uint64_t DataPosition = 0;   // where the cell's samples start in the data chunk
  std::vector<std::int16_t> Samples;  // frames × channels, interleaved, as SampleValue gives
};

// The leading-delete count of alignment a: currentSkip moved down to a whole
// frame, plus a.
std::uint32_t SweepSkip(std::uint32_t currentSkip, std::uint32_t alignment, std::uint32_t frameBytes);

// The samples of the conversion with offsetBits and topDelete, for up to
// frames frames from the frame that holds input byte inputPos (the first
// frame when inputPos lies before the copied bytes). Fewer at the end of
// the data; none when topDelete leaves no bytes.
SweepCell RenderSweepCell(const ByteSource& input, SampleLayout layout, std::uint32_t offsetBits,
                          std::uint32_t topDelete, std::uint64_t inputPos, std::uint32_t frames);

// Every cell, offsets 0..16 for each alignment in turn.
std::vector<SweepCell> RenderSweep(const ByteSource& input, SampleLayout layout, std::uint32_t currentSkip,
                                   std::uint64_t inputPos, std::uint32_t frames);

}  // namespace sonalt::preview
