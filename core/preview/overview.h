#pragma once
// The overview of a whole conversion: the lowest and highest sample of each
// channel in each of N pixel columns, over the data chunk's frames. Column c
// holds frames [c*F/N, (c+1)*F/N) of F. Samples are PCM, 8-bit unsigned or
// 16-bit signed little-endian, given as 16-bit values (8-bit ones scaled by
// 256 around 128), so every panel state draws on one scale.
//
// The stereo 4-bit state is ADPCM: its overview is of the decoded samples,
// which a decoder (libsndfile) feeds to OverviewBuilder as 16-bit PCM; the
// raw data bytes are never read as samples here.
//
// Exact, not sampled: every frame is read once. ComputeOverview splits the
// columns among threads, each reading 1 MiB at a time through DataView, so
// memory stays a few MiB whatever the file size. ComputeDecodedOverview
// does the same for what a decoder gives, split at the decoder's block
// starts, each thread with a decoder of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/preview/data_view.h"
#include "core/preview/play_source.h"

namespace sonalt::preview {

struct SampleLayout {
  std::uint32_t Channels = 2;  // 1..16
  std::uint32_t Bits = 16;     // 8 (unsigned) or 16 (signed LE)
  std::uint32_t FrameBytes() const { return Channels * Bits / 8; }
  bool operator==(const SampleLayout&) const = default;
};

struct MinMax {
  std::int16_t Min = INT16_MAX;  // empty column: Min > Max
  std::int16_t Max = INT16_MIN;
  bool Empty() const { return Min > Max; }
  bool operator==(const MinMax&) const = default;
};

// Columns × channels, column-major: At(c, ch) = Cells[c * channels + ch].
struct Overview {
  std::uint32_t Columns = 0;
  std::uint32_t Channels = 0;
  std::vector<MinMax> Cells;
  const MinMax& At(std::uint32_t column, std::uint32_t channel) const { return Cells[column * Channels + channel]; }
  bool operator==(const Overview&) const = default;
};

// The sample as the overview draws it.
inline std::int16_t SampleValue(const std::uint8_t* p, std::uint32_t bits) {
  if (bits == 8) return static_cast<std::int16_t>((p[0] - 128) * 256);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Takes the data bytes in order, chunk by chunk, as a stream hands them
// over; chunks may end inside a frame.
class OverviewBuilder {
 public:
  // totalFrames of the whole stream; the builder takes frames from
  // firstFrame on (a part of the stream for one thread).
  OverviewBuilder(SampleLayout layout, std::uint64_t totalFrames, std::uint32_t columns, std::uint64_t firstFrame = 0);

  void Add(std::span<const std::uint8_t> bytes);
  // The next frame Add takes is frame (>= the next one; those between are
  // left out). Any cut frame is dropped.
  void SkipTo(std::uint64_t frame);
  std::uint64_t FramesTaken() const { return frame - first; }
  const Overview& Result() const { return overview; }
  // Folds in another builder's result (the same layout and columns).
  void Merge(const Overview& other);

 private:
  void AddFrames(const std::uint8_t* p, std::uint64_t frames);

  SampleLayout layout;
  std::uint64_t total;
  std::uint64_t first;
  std::uint64_t frame;  // the next frame's index in the stream
  Overview overview;
  std::vector<std::uint8_t> partial;  // a frame cut by a chunk's end
};

// The first frame of column c.
std::uint64_t ColumnStart(std::uint64_t totalFrames, std::uint32_t columns, std::uint32_t c);

// The overview of the view's data chunk; threads 0 picks the machine's
// cores (at most 8). Empty when the input cannot be read.
Overview ComputeOverview(const DataView& data, SampleLayout layout, std::uint32_t columns, unsigned threads = 0);

// Opens another source over the same input and request, for one thread.
using SourceOpener = std::function<std::unique_ptr<PlaySource>()>;
// Asked between chunks, from every thread: true gives the work up.
using GiveUp = std::function<bool()>;

// The frames a decoder starts afresh at: MS ADPCM's samples per block, read
// from the WAV header's fmt chunk; 1 for anything else (a seek then lands
// anywhere at no cost).
std::uint32_t DecodeBlockFrames(std::span<const std::uint8_t> header);

// The exact overview of what the sources' Read gives (16-bit or 8-bit PCM
// frames), its frames split at block starts among threads (0: the
// machine's cores, at most 8), each reading 256 KiB of frames at a time
// from a source of its own. Nothing when given up, a source cannot be opened or
// a read falls short.
std::optional<Overview> ComputeDecodedOverview(const SourceOpener& open, std::uint32_t columns, unsigned threads = 0,
                                               const GiveUp& giveUp = {});

// A first look while the exact one is computed: only blocksPerColumn
// blocks spread over each column are decoded, so a column's extremes are
// those of the frames read. Nothing as above.
std::optional<Overview> ComputeSampledDecodedOverview(const SourceOpener& open, std::uint32_t columns,
                                                      std::uint32_t blocksPerColumn, unsigned threads = 0,
                                                      const GiveUp& giveUp = {});

}  // namespace sonalt::preview
