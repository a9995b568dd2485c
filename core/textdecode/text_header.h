#pragma once
// The 44-byte header of every WAV file the text run writes: prepared once
// per run, copied to the start of each output, and patched per file with
// the sizes that file ended up with.

#include <cstdint>

#include "core/wave/wave_header.h"
#include "platform/sys/file.h"

namespace sonalt {

// The longest WAV file whose RIFF size (length - 8) still fits 32 bits.
inline constexpr std::uint64_t kMaxWavFileLength = 0xFFFFFFFFull + 8;

// The bits per written sample for the resolution radio index (0 "4bit",
// 1 "8bit", 2 "16bit"): 8 × index, 8 when that is outside 1..16. "4bit"
// therefore writes one byte per number, like "8bit".
int TextResolutionOf(int resolutionIndex);

// Completes a header whose format fields the panel check has filled
// (FormatTag, Channels, SampleRate, ByteRate, BitsPerSample): DataSize 0,
// BlockAlign from channels and bits, the 44-byte PCM image rendered and
// dumped to the trace. 1 when ready, 0 when the fields cannot be made true.
//
// The text run writes plain PCM samples, never ADPCM blocks, and only the
// 44-byte form, so FormatTag is always 1. The "4bit" (ADPCM) selection is
// written as what the file holds: 8-bit PCM, one byte per number and
// channel, byte rate = rate × channels; a byte rate beyond 32 bits refuses
// the header (0).
int PrepareHeadder(CWaveHeader& header);

// Patches the RIFF size (offset 4) and the data size (offset 40) from the
// file's length. 0 (nothing patched) for a null file, a file shorter than
// the header, or one longer than kMaxWavFileLength. File errors propagate.
int AdjustHeadder(File* output);

}  // namespace sonalt
