#pragma once
// A reading of raw bytes as samples: the format part of a conversion
// (encoding, bits, channels) with what a WAV header cannot say (signedness,
// byte order), and where the samples sit in the bytes (leading bytes, bit
// offset). Readings are plain values: the guess returns them, a front end
// decides what to do with one. The sample rate is not part of a reading:
// bytes do not tell it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/wave/wave_format.h"

namespace sonalt {

struct Reading {
  SampleEncoding Encoding = SampleEncoding::pcm;
  std::uint16_t Bits = 16;
  bool Signed = true;           // PCM only; 8-bit PCM in WAV is unsigned
  ByteOrder Order = ByteOrder::little;  // samples wider than a byte
  std::uint16_t Channels = 1;
  std::uint64_t Skip = 0;       // leading bytes of the file, before the first whole sample
  unsigned OffsetBits = 0;      // the bit delay (0..16) that puts the samples on byte bounds
  std::uint32_t BlockAlign = 0; // MS-ADPCM: a block's bytes, all channels (Skip is where one starts); 0: the panel's

  bool operator==(const Reading&) const = default;
};

// Bytes of one sample and of one frame (all channels); MS-ADPCM's frame is
// its block, the unit that must stay whole.
unsigned SampleBytes(const Reading& reading);
unsigned FrameBytes(const Reading& reading);

// Whether a WAV header can declare the samples as they are (little-endian,
// 8-bit PCM unsigned); otherwise the reading needs the AIFF container, whose
// samples are big-endian and whose 8-bit PCM is signed.
bool WaveCanDeclare(const Reading& reading);

// The command-line options that convert or play the reading ("--encoding",
// "pcm", "--bits", "16", ... "--container", "aiff" where WAV cannot declare
// it, "--skip", "N" and "--offset-bits", "N" where not 0). The rate is left
// to the user.
std::vector<std::string> ReadingOptions(const Reading& reading);

}  // namespace sonalt
