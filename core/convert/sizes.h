#pragma once
// The sizes of one raw-file conversion, each its own small function with its
// limit. Lengths are 64-bit; a data chunk that the 32-bit RIFF size cannot
// describe is refused, never wrapped.
//
//   DataLength  input bytes copied (the whole length less the leading bytes)
//   OffsetBytes bytes that take the bits the delay pushes past the end
//   PadBytes    zero bytes up to a multiple of the block alignment
//   ExtraBytes  OffsetBytes + PadBytes, written after the data from StubBuf
//   DataSize    DataLength + ExtraBytes, the header's data chunk size

#include <cstdint>
#include <optional>

#include "core/wave/wave_layout.h"

namespace sonalt {


// Callers have made sure that inputLength > topDeleteSize.
constexpr std::uint64_t DataLength(std::uint64_t inputLength, std::uint32_t topDeleteSize) {
  return inputLength - topDeleteSize;
}

// 0 for no delay, 1 for 1..8 bits, 2 for 9..16 bits.
constexpr std::uint32_t OffsetBytes(std::uint32_t offsetBits) {
  return offsetBits == 0 ? 0 : (offsetBits - 1) / 8 + 1;
}

// blockAlign is 1, 2 or 4 (GetBlockAlign's values); 0 is treated as 1.
constexpr std::uint32_t PadBytes(std::uint64_t dataLength, std::uint32_t offsetBytes,
                                 std::uint32_t blockAlign) {
  if (blockAlign == 0) return 0;
  return static_cast<std::uint32_t>((blockAlign - (offsetBytes + dataLength) % blockAlign) % blockAlign);
}

constexpr std::uint32_t ExtraBytes(std::uint32_t offsetBytes, std::uint32_t padBytes) {
  return offsetBytes + padBytes;
}

constexpr std::uint64_t DataSize(std::uint64_t dataLength, std::uint32_t extraBytes) {
  return dataLength + extraBytes;
}

// True when baseSize + dataSize (the RIFF size: 36 for PCM, 70 for ADPCM)
// fits 32 bits.
constexpr bool FitsRiffSize(std::uint64_t dataSize, int baseSize) {
  return dataSize <= UINT32_MAX - static_cast<std::uint64_t>(baseSize);
}

// The same for an RF64 file, whose sizes are 64 bits: only a data chunk
// that would pass 2^64 with its header (headerBytes) is refused.
constexpr bool FitsRf64File(std::uint64_t inputLength, std::uint32_t topDeleteSize, std::uint32_t offsetBits,
                            std::uint64_t headerBytes) {
  const std::uint64_t data = inputLength - topDeleteSize;
  return data <= UINT64_MAX - headerBytes - OffsetBytes(offsetBits) - 8;  // 8: a frame's padding at most
}

// Everything one file's header needs, from its length and the settings.
struct ConversionSizes {
  std::uint64_t DataLength = 0;
  std::uint32_t OffsetBytes = 0;
  std::uint32_t PadBytes = 0;
  std::uint32_t ExtraBytes = 0;
  std::uint64_t DataSize = 0;

  bool operator==(const ConversionSizes&) const = default;
};

// blockAlign 1, 2 or 4; other values give no padding and no tail, as the
// conversion does after its "abnormal block size" message.
constexpr ConversionSizes ComputeSizes(std::uint64_t inputLength, std::uint32_t topDeleteSize,
                                       std::uint32_t offsetBits, std::uint32_t blockAlign) {
  ConversionSizes s;
  s.DataLength = DataLength(inputLength, topDeleteSize);
  s.OffsetBytes = OffsetBytes(offsetBits);
  const bool known = blockAlign == 1 || blockAlign == 2 || blockAlign == 4;
  s.PadBytes = known ? PadBytes(s.DataLength, s.OffsetBytes, blockAlign) : 0;
  s.ExtraBytes = known ? ExtraBytes(s.OffsetBytes, s.PadBytes) : 0;
  s.DataSize = DataSize(s.DataLength, s.ExtraBytes);
  return s;
}

// Whether an input of that length can become a WAV file with these settings.
constexpr bool FitsWavFile(std::uint64_t inputLength, std::uint32_t topDeleteSize,
                           std::uint32_t offsetBits, std::uint32_t blockAlign, int baseSize) {
  return FitsRiffSize(ComputeSizes(inputLength, topDeleteSize, offsetBits, blockAlign).DataSize, baseSize);
}

}  // namespace sonalt
