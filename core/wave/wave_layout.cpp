/*
 * Decides which header an output gets and how many bytes follow it, then renders that header.
 * PlanWave turns a request into a layout and data sizes, or into a refusal; WriteWaveHeader turns
 * the layout into bytes; DescribeWritten corrects the layout once the real byte count is known,
 * for a second header over the first. The RIFF size and the fit test both rest on HeaderBytes, so
 * its sum has to match what WriteWaveHeader emits. No state is kept between calls.
 */
#include "core/wave/wave_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::size_t kRiffHeadBytes = 12;  // "RIFF"/"RF64", size, "WAVE"
constexpr std::size_t kDataHeadBytes = 8;   // "data", size
constexpr std::uint32_t kDs64Body = 28;     // riff, data, sample count, table length

// Compares by subtraction, so a dataSize near 2^64 cannot wrap a sum; the first test keeps the
// subtraction itself from going below zero. With a 44-byte header the largest size that fits is
// 4294967295 - 36 = 4294967259.
bool FitsRiff(const WaveLayout& layout, std::uint64_t dataSize) {
  return HeaderBytes(layout) - 8 <= kRiffSizeLimit && dataSize <= kRiffSizeLimit - (HeaderBytes(layout) - 8);
}

std::string TooLargeReason(std::uint64_t dataSize) {
  return "a data chunk of " + std::to_string(dataSize) +
         " bytes does not fit a RIFF file, whose sizes are 32 bits; RF64 can hold it";
}

}  // namespace

std::string_view FileTypeName(FileType type) { return type == FileType::aiff ? "aiff" : "wav"; }

std::optional<std::uint64_t> CopiedLength(std::uint64_t inputSize, std::uint64_t skip,
                                          std::optional<std::uint64_t> length) {
  // An empty input gives nothing even with skip 0, while a length of 0 gives 0. For 100 bytes,
  // skip 44 and length 1000 the result is 56.
  if (skip >= inputSize) return std::nullopt;
  const std::uint64_t available = inputSize - skip;
  return length ? std::min(*length, available) : available;
}

DataSizes DataSizesOf(const WaveFormat& format, std::uint64_t dataLength, unsigned offsetBits) {
  DataSizes s;
  s.DataLength = dataLength;
  // Rounds bits up to bytes: 1..8 give 1, 9..16 give 2. Zero is kept apart because offsetBits - 1
  // would wrap around.
  s.OffsetBytes = offsetBits == 0 ? 0 : (offsetBits - 1) / 8 + 1;
  const std::uint64_t align = std::max<std::uint32_t>(PadAlign(format), 1);
  // The outer remainder turns a full align into 0 when the data already ends on a frame. 16-bit
  // stereo has align 4: 1001 bytes and a 3-bit delay make 1002, so 2 bytes of padding give 1004.
  s.PadBytes = static_cast<std::uint32_t>((align - (dataLength + s.OffsetBytes) % align) % align);
  s.DataSize = dataLength + s.OffsetBytes + s.PadBytes;
  return s;
}

std::size_t HeaderBytes(const WaveLayout& layout) {
  if (layout.Form == Container::aiff) return AiffHeaderBytes(layout.Format);
  const bool ds64 = layout.Form == Container::rf64 || layout.Ds64Room;
  return kRiffHeadBytes + (ds64 ? kDs64ChunkBytes : 0) + FmtChunkBytes(layout.Format) + kDataHeadBytes;
}

std::uint64_t RiffSize(const WaveLayout& layout) {
  if (layout.Form == Container::aiff) {
    return layout.DataSize ? FormSize(layout.Format, *layout.DataSize) : kUnknownSize32;
  }
  return HeaderBytes(layout) - 8 + layout.DataSize.value_or(0);
}

std::uint32_t TrailingBytes(const WaveLayout& layout, std::uint64_t dataSize) {
  return layout.Form == Container::aiff ? AiffPadBytes(dataSize) : 0;
}

std::size_t WriteWaveHeader(const WaveLayout& layout, std::span<std::uint8_t, kMaxWaveHeaderBytes> out) {
  if (layout.Form == Container::aiff) return WriteAiffHeader(layout.Format, layout.DataSize, out);
  std::uint8_t* p = out.data();
  const bool rf64 = layout.Form == Container::rf64;
  const bool known = layout.DataSize.has_value();
  // The 32-bit casts below depend on this fit; a larger known size would lose its high bits in
  // them.
  assert((rf64 || !known || FitsRiff(layout, *layout.DataSize)) && "a riff layout that fits 32 bits");
  assert((!rf64 || known) && "RF64 with its sizes; a stream is a riff");
  std::memcpy(p, rf64 ? "RF64" : "RIFF", 4);
  PutDwordLE(p + 4, rf64 || !known ? kUnknownSize32 : static_cast<std::uint32_t>(RiffSize(layout)));
  std::memcpy(p + 8, "WAVE", 4);
  std::size_t at = kRiffHeadBytes;
  if (rf64 || layout.Ds64Room) {
    std::memcpy(p + at, rf64 ? "ds64" : "JUNK", 4);
    PutDwordLE(p + at + 4, kDs64Body);
    // Clears the JUNK body and, for ds64, also the table length in the last four bytes, which the
    // three stores below do not reach.
    std::memset(p + at + 8, 0, kDs64Body);
    if (rf64) {
      PutQwordLE(p + at + 8, RiffSize(layout));
      PutQwordLE(p + at + 16, *layout.DataSize);
      PutQwordLE(p + at + 24, SampleFrames(layout.Format, *layout.DataSize));
    }
    at += kDs64ChunkBytes;
  }
  at += WriteFmtChunk(layout.Format, std::span<std::uint8_t>(p + at, kMaxFmtChunkBytes));
  std::memcpy(p + at, "data", 4);
  PutDwordLE(p + at + 4, rf64 || !known ? kUnknownSize32 : static_cast<std::uint32_t>(*layout.DataSize));
  return at + kDataHeadBytes;
}

WavePlan PlanWave(const WaveRequest& r) {
  WavePlan plan;
  plan.Layout.Format = r.Format;
  const bool aiff = r.Type == FileType::aiff;
  if (auto problem = aiff ? AiffFormatProblem(r.Format) : FormatProblem(r.Format)) {
    plan.Refusal = PlanRefusal::format;
    plan.Reason = std::move(*problem);
    return plan;
  }
  if (r.OffsetBits > kMaxOffsetBits) {
    plan.Refusal = PlanRefusal::offsetBits;
    plan.Reason = "a bit delay of " + std::to_string(r.OffsetBits) + " bits: 0..16 are possible";
    return plan;
  }
  WaveLayout& layout = plan.Layout;
  if (aiff) {
    layout.Form = Container::aiff;
    if (!r.DataLength) return plan;
    plan.Sizes = DataSizesOf(r.Format, *r.DataLength, r.OffsetBits);
    layout.DataSize = plan.Sizes->DataSize;
    if (!FitsAiff(r.Format, plan.Sizes->DataSize)) {
      plan.Refusal = PlanRefusal::tooLargeForAiff;
      plan.Reason = "a data chunk of " + std::to_string(plan.Sizes->DataSize) +
                    " bytes does not fit an AIFF file, whose sizes are 32 bits; WAV (RF64) can hold it";
    }
    return plan;
  }
  if (!r.DataLength) {
    // A choice of always still plans a riff here; DescribeWritten makes it RF64 at the end, if it
    // is given the same choice.
    layout.Ds64Room = r.Choice != ContainerChoice::never;
    return plan;
  }
  plan.Sizes = DataSizesOf(r.Format, *r.DataLength, r.OffsetBits);
  const std::uint64_t dataSize = plan.Sizes->DataSize;
  layout.DataSize = dataSize;
  // Measured while Form is still riff and no ds64 room is set, so the shorter header counts.
  const bool fits = FitsRiff(layout, dataSize);
  switch (r.Choice) {
    case ContainerChoice::automatic: layout.Form = fits ? Container::riff : Container::rf64; break;
    case ContainerChoice::always: layout.Form = Container::rf64; break;
    case ContainerChoice::never:
      // The refused plan keeps its sizes and layout, but that layout must not go to
      // WriteWaveHeader, whose assert requires the fit.
      if (!fits) {
        plan.Refusal = PlanRefusal::tooLargeForRiff;
        plan.Reason = TooLargeReason(dataSize);
      }
      break;
  }
  return plan;
}

WaveLayout DescribeWritten(const WaveLayout& written, std::uint64_t dataBytesWritten, ContainerChoice choice) {
  WaveLayout layout = written;
  const std::uint32_t align = std::max<std::uint32_t>(PadAlign(written.Format), 1);
  // With 4-byte frames, 1003 bytes written are described as 1000.
  const std::uint64_t data = dataBytesWritten - dataBytesWritten % align;
  layout.DataSize = data;
  if (layout.Form == Container::aiff) {
    if (!FitsAiff(layout.Format, data)) layout.DataSize = std::nullopt;
    return layout;
  }
  const bool fits = FitsRiff(layout, data);
  // An RF64 stays one however little data arrived: a riff header without room is 36 bytes shorter
  // and would no longer end where the data starts.
  if (layout.Form == Container::rf64 || (fits && !(layout.Ds64Room && choice == ContainerChoice::always))) {
    return layout;
  }
  if (layout.Ds64Room) {
    layout.Form = Container::rf64;
    // HeaderBytes adds the 36 bytes once for either condition, so the length holds; clearing the
    // flag gives the same form PlanWave uses for RF64.
    layout.Ds64Room = false;
    return layout;
  }
  layout.DataSize = std::nullopt;
  return layout;
}

}  // namespace sonalt
