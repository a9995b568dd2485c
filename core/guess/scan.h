#pragma once
// The scan: a whole file split into regions of one kind (audio with its best
// reading, zeros, text, compressed, other). It reads through a ScanSource a
// window at a time, so memory stays bounded whatever the file's size; the
// first pass (ClassifyBlocks) is a pure function of its span, which a front
// end may run on several threads and feed to a RegionBuilder in order.
// Regions start and end on kScanBlockBytes bounds (the last at the end).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/guess/reading.h"

namespace sonalt {

inline constexpr std::uint64_t kScanBlockBytes = 4096;

enum class RegionKind { audio, zeros, text, compressed, other };

// What one block looks like on its own: audio when a quick guess of its
// first bytes sounds like a signal.
enum class BlockKind : std::uint8_t { zeros, text, compressed, other, audio };

struct BlockLook {
  BlockKind Kind = BlockKind::other;
  // Audio: the frame sizes F (bit F - 1, F up to 64 bytes) it sounded like
  // a signal at, so that the full guess of a stretch tries only those.
  std::uint64_t Frames = 0;
};

// One look per kScanBlockBytes block of bytes (the last may be shorter).
// bytes start on a bound of two blocks of the file (the quick guess looks
// at every other block).
void ClassifyBlocks(std::span<const std::uint8_t> bytes, std::vector<BlockLook>& looks);

struct Region {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;  // one past the last byte
  RegionKind Kind = RegionKind::other;
  std::optional<Reading> Best;  // audio only; its Skip at or after Start
  double Score = 0;             // the guess's score of Best
};

// Where the scan reads. ReadAt fills dest from offset and returns how many
// bytes there were (fewer only at the end); BuildRegions calls it from
// several threads at once when it is given them. Errors are the source's
// to report: it throws, and the scan passes the exception on.
class ScanSource {
 public:
  virtual ~ScanSource() = default;
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) = 0;
};

// Runs of blocks of one look, merged as they come: memory grows with the
// runs, not the bytes.
class RegionBuilder {
 public:
  void Add(std::span<const BlockLook> looks);
  std::uint64_t Blocks() const { return blocks; }

  struct Run {
    std::uint64_t FirstBlock = 0;
    std::uint64_t Blocks = 0;
    BlockKind Kind = BlockKind::other;
    std::uint64_t Frames = 0;  // of its blocks together
  };
  const std::vector<Run>& Runs() const { return runs; }

 private:
  std::vector<Run> runs;
  std::uint64_t blocks = 0;
};

// Turns the runs of a file of fileSize bytes into regions: each stretch of
// audio-looking blocks is guessed in full (every bit phase, over windows
// read from source), its ends moved block by block to where its best
// reading stops passing, and labelled audio where the guess says so;
// regions shorter than minLength are folded into the one before them.
// The stretches are guessed on up to `threads` threads.
std::vector<Region> BuildRegions(const RegionBuilder& runs, std::uint64_t fileSize, ScanSource& source,
                                 std::uint64_t minLength, unsigned threads = 1);

// "audio", "zeros", "text", "compressed", "other".
const char* RegionKindName(RegionKind kind);

}  // namespace sonalt
