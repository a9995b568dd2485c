#pragma once
// The offset sweep: for a region of the input file, the samples a player
// gets from the WAV file 実行 writes with each bit offset 0..16 and each
// byte alignment within a sample frame (PlaySource: the data chunk's own
// samples for PCM, libsndfile's decoding for ADPCM). A click on a cell sets
// exactly the cell's OffsetBits and Skip.
//
// Alignments: a PCM frame of N bytes has N (leading-delete counts that
// differ by less than a frame). The ADPCM state copies its bytes one at a
// time (its block align is 1): one byte holds one 4-bit sample of each
// channel, so a frame has a single alignment and the sweep one row, the
// panel's own count. Offsets 4 and 12 swap the channels' nibbles, 8 and 16
// move the data by whole frames. Where the 1024-byte blocks begin in the
// input is the count modulo 1024, not an alignment within a frame: that
// stays the leading-delete field's.

#include <cstdint>
#include <vector>

#include "core/preview/data_view.h"
#include "core/preview/play_source.h"

namespace sonalt::preview {

struct SweepCell {
  std::uint32_t OffsetBits = 0;
  std::uint32_t Alignment = 0;      // 0 .. alignments - 1
  std::uint64_t Skip = 0;           // the leading-delete count this cell means
  std::uint64_t FirstFrame = 0;     // the frame of Samples[0]
  std::uint64_t DataPosition = 0;   // where that frame starts in the data chunk
  std::vector<std::int16_t> Samples;  // frames × channels, interleaved, as SampleValue gives
};

// The byte alignments within a frame the sweep shows for this format.
std::uint32_t SweepAlignments(const WaveFormat& format);

// The leading-delete count of alignment a: currentSkip moved down to a whole
// frame, plus a.
std::uint64_t SweepSkip(std::uint64_t currentSkip, std::uint32_t alignment, std::uint32_t frameBytes);

// Where frame starts in the data chunk, and the frame that holds data byte
// pos. PCM frames are a frame's bytes each. A stereo ADPCM block of 1024
// bytes holds 1012 frames: its 14-byte header the first two (the second's
// sample at byte 6), then one byte each.
std::uint64_t FrameDataPosition(const WaveFormat& format, std::uint64_t frame);
std::uint64_t FrameAtDataPosition(const WaveFormat& format, std::uint64_t pos);

// The frames a player gets from the conversion, up to frames of them from
// the frame that holds input byte inputPos (the first frame when inputPos
// lies before the copied bytes). Fewer at the end of the data; none when
// the conversion gives no WAV file or samples other than the panel's (8 or
// 16-bit PCM, ADPCM decoded to 16 bits).
SweepCell RenderSweepCell(const ByteSource& input, const Conversion& conversion, std::uint64_t inputPos,
                          std::uint32_t frames);

// Every cell around the conversion's leading-delete count: offsets 0..16
// for each alignment in turn.
std::vector<SweepCell> RenderSweep(const ByteSource& input, const Conversion& conversion, std::uint64_t inputPos,
                                   std::uint32_t frames);

}  // namespace sonalt::preview
