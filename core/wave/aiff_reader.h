#pragma once
// Finds the sound data of an AIFF or AIFF-C file for the way back to the
// bytes it was made of. Chunks are walked in any order, never a fixed
// header assumed: FORM with AIFF or AIFC, COMM (its compression type in
// AIFF-C), SSND with its offset and block size; every other chunk is
// skipped with its pad byte. Nothing is decoded and any compression type
// is taken. A FORM size of 0xFFFFFFFF with an SSND that runs past the end
// is a stream's header (aiff_layout.h): the data is what the file holds.

#include <array>
#include <cstdint>

#include "core/wave/wave_reader.h"

namespace sonalt {

struct AiffCommFields {
  std::uint16_t Channels = 0;
  std::uint32_t Frames = 0;
  std::uint16_t Bits = 0;
  std::uint32_t SampleRate = 0;                   // rounded down; 0 when the extended value is none
  std::array<char, 4> Compression{'N', 'O', 'N', 'E'};  // AIFF-C's type; NONE for plain AIFF

  bool operator==(const AiffCommFields&) const = default;
};

struct AiffReadResult {
  WaveReadError Error = WaveReadError::none;
  WaveFileInfo Info;  // Form aiff; Fmt's channels, rate and bits from COMM
  AiffCommFields Comm;
  bool Compressed = false;  // an AIFC form
};

// The file's first four bytes are "FORM".
bool LooksLikeAiff(std::span<const std::uint8_t> head);

AiffReadResult ReadAiffInfo(std::uint64_t fileSize, const ReadAtFunction& readAt);
AiffReadResult ReadAiffInfo(std::span<const std::uint8_t> file);

}  // namespace sonalt
