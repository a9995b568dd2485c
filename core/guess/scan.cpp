#include "core/guess/scan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/guess/guess.h"

namespace sonalt {

namespace {

// Block looks. A block is zeros when almost all its bytes are, text when
// almost all are printable ASCII or line ends, audio when the quick guess of
// its first bytes sounds like a signal; the rest is compressed when its
// bytes are spread evenly, else other.
constexpr double kZerosShare = 0.98;
constexpr double kTextShare = 0.95;
constexpr double kCompressedEntropy = 7.2;  // bits per byte; 4096 random bytes give ~7.95

// Windows the scan reads to guess a stretch of blocks that sound like a signal.
constexpr unsigned kStretchWindows = 6;
// The bytes of a block that the quick guess looks at (eight channels of
// 32 bits need all of it), and every how many blocks it looks: a second
// of the thinnest sound (8-bit mono at 8000 Hz) spans two blocks.
constexpr std::size_t kProbeBytes = 4096;
constexpr std::size_t kProbeStride = 2;
// A region grows over this many blocks that fail under its reading when
// one that passes follows (a quiet moment of the same sound).
constexpr std::uint64_t kGapBlocks = 8;
// Fewer blocks than this are no audio region: a second of the thinnest
// sound spans two, and single blocks of other data pass now and then.
constexpr std::uint64_t kMinAudioBlocks = 2;

// The pre-filter before the quick guess (a few ns a byte against its ms a
// block): sound read in any format has, in the byte lane of its samples'
// high bits, small differences at its frame's lag, so a block where one of
// the frame lags shows many more small byte differences than noise would
// is worth the quick guess. It looks at the block's first
// kLagBytes, as they are and 4 bits on (a piece a few bits off the byte
// still keeps its high bits together at the nearer of the two).
constexpr std::array<unsigned, 24> kFrameLags = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 14,
                                                 15, 16, 18, 20, 21, 24, 28, 32, 40, 48, 56, 64};
constexpr std::size_t kLagBytes = 2048;
// 0 < |d| < 16: 30 of 256 values, 12 % of noise's differences. Equal bytes
// do not count: programs and tables repeat bytes at every lag.
constexpr unsigned kSmallDifference = 16;
constexpr double kLagShare = 0.2;

// The share of byte differences at lag that are small, over bytes.
double SmallShare(const std::uint8_t* bytes, std::size_t n, unsigned lag) {
  unsigned count = 0;
  for (std::size_t i = lag; i < n; ++i)
    count += (static_cast<std::uint8_t>(bytes[i] - bytes[i - lag] + (kSmallDifference - 1)) < 2 * kSmallDifference - 1) &
             (bytes[i] != bytes[i - lag]);
  return static_cast<double>(count) / static_cast<double>(n - lag);
}

// The frame lags (bit F - 1 for F bytes) where the block looks smooth.
std::uint64_t SmoothLags(std::span<const std::uint8_t> block) {
  const std::size_t n = std::min(block.size(), kLagBytes);
  if (n < 2 * kFrameLags.back()) return 0;
  std::array<std::uint8_t, kLagBytes> shifted;
  for (std::size_t i = 0; i + 1 < n; ++i) shifted[i] = static_cast<std::uint8_t>(block[i] << 4 | block[i + 1] >> 4);
  std::uint64_t lags = 0;
  for (const unsigned lag : kFrameLags)
    if (SmallShare(block.data(), n, lag) >= kLagShare || SmallShare(shifted.data(), n - 1, lag) >= kLagShare)
      lags |= std::uint64_t{1} << (lag - 1);
  return lags;
}

// The quick guess of a block's first bytes, on byte bounds and 4 bits off,
// of the readings whose frames are among lags.
bool ProbeBlock(std::span<const std::uint8_t> block, std::uint64_t lags) {
  const std::span<const std::uint8_t> probe = block.first(std::min(block.size(), kProbeBytes));
  return GuessReadings(std::span(&probe, 1), 0, 1, GuessPhases::coarse, lags).Audio;
}

BlockLook LookOf(std::span<const std::uint8_t> block, bool probe) {
  std::array<unsigned, 256> histogram{};
  for (const std::uint8_t b : block) ++histogram[b];
  const double n = static_cast<double>(block.size());
  if (histogram[0] >= kZerosShare * n) return BlockLook::zeros;
  unsigned printable = histogram['\t'] + histogram['\n'] + histogram['\r'];
  for (unsigned c = 0x20; c < 0x7F; ++c) printable += histogram[c];
  if (printable >= kTextShare * n) return BlockLook::text;

  if (probe) {
    const std::uint64_t lags = SmoothLags(block);
    if (lags != 0 && ProbeBlock(block, lags)) return BlockLook::audio;
  }
  double entropy = 0;
  for (const unsigned count : histogram) {
    if (count == 0) continue;
    const double p = count / n;
    entropy -= p * std::log2(p);
  }
  return entropy >= kCompressedEntropy ? BlockLook::compressed : BlockLook::other;
}

RegionKind KindOf(BlockLook look) {
  switch (look) {
    case BlockLook::zeros: return RegionKind::zeros;
    case BlockLook::text: return RegionKind::text;
    case BlockLook::compressed: return RegionKind::compressed;
    case BlockLook::other:
    case BlockLook::audio: return RegionKind::other;
  }
  return RegionKind::other;
}

std::vector<std::uint8_t> ReadSpan(ScanSource& source, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> bytes(length);
  bytes.resize(source.ReadAt(offset, bytes));
  return bytes;
}

bool BlockPasses(ScanSource& source, const Reading& reading, std::uint64_t block, std::uint64_t fileSize) {
  const std::uint64_t start = block * kScanBlockBytes;
  const std::vector<std::uint8_t> bytes = ReadSpan(source, start, std::min(kScanBlockBytes, fileSize - start));
  return ScoreReading(reading, bytes, start).Audio;
}

struct Found {
  std::uint64_t From = 0, To = 0;  // blocks
  Reading Best;
  double Score = 0;
};

// The best reading of blocks [b, c) in full (every phase, over windows
// spread over them), where it sounds like a signal.
std::optional<Hypothesis> GuessStretch(ScanSource& source, std::uint64_t b, std::uint64_t c, std::uint64_t fileSize) {
  const std::uint64_t start = b * kScanBlockBytes;
  const std::uint64_t bytes = std::min(c * kScanBlockBytes, fileSize) - start;
  std::vector<std::vector<std::uint8_t>> held;
  std::vector<std::span<const std::uint8_t>> windows;
  for (const ByteWindow& w : GuessWindows(bytes, kStretchWindows)) held.push_back(ReadSpan(source, start + w.Offset, w.Length));
  for (const auto& h : held) windows.emplace_back(h);
  const Guess guess = GuessReadings(windows, start, 1);
  if (!guess.Audio) return std::nullopt;
  return guess.Ranked.front();
}

// Appends a region, merged into the last one when it is of the same kind
// (and the same reading).
void Append(std::vector<Region>& regions, Region region) {
  if (region.End <= region.Start) return;
  if (!regions.empty()) {
    Region& last = regions.back();
    if (last.Kind == region.Kind && last.Best == region.Best && last.End == region.Start) {
      last.End = region.End;
      return;
    }
  }
  regions.push_back(std::move(region));
}

}  // namespace

void ClassifyBlocks(std::span<const std::uint8_t> bytes, std::vector<BlockLook>& looks) {
  for (std::size_t at = 0; at < bytes.size(); at += kScanBlockBytes)
    looks.push_back(LookOf(bytes.subspan(at, std::min<std::size_t>(kScanBlockBytes, bytes.size() - at)),
                           at / kScanBlockBytes % kProbeStride == 0));
}

void RegionBuilder::Add(std::span<const BlockLook> looks) {
  for (const BlockLook look : looks) {
    if (!runs_.empty() && runs_.back().Look == look) {
      ++runs_.back().Blocks;
    } else {
      runs_.push_back({blocks_, 1, look});
    }
    ++blocks_;
  }
}

std::vector<Region> BuildRegions(const RegionBuilder& builder, std::uint64_t fileSize, ScanSource& source,
                                 std::uint64_t minLength) {
  const std::vector<RegionBuilder::Run>& runs = builder.Runs();
  const auto endOf = [&](std::uint64_t block) { return std::min(block * kScanBlockBytes, fileSize); };
  const std::uint64_t blocks = builder.Blocks();
  // The audio: found from the maybe-audio blocks, grown over blocks of any
  // look that pass under its reading.
  std::vector<Found> found;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].Look != BlockLook::audio) continue;
    // The stretch: runs of blocks that sounded like a signal over short gaps.
    std::size_t last = i;
    for (std::size_t k = i + 1; k < runs.size() && runs[k].FirstBlock - (runs[last].FirstBlock + runs[last].Blocks) <= kGapBlocks; ++k)
      if (runs[k].Look == BlockLook::audio) last = k;
    const std::uint64_t b = std::max(runs[i].FirstBlock, found.empty() ? 0 : found.back().To);
    const std::uint64_t c = runs[last].FirstBlock + runs[last].Blocks;
    i = last;
    if (b >= c) continue;
    const std::optional<Hypothesis> guessed = GuessStretch(source, b, c, fileSize);
    if (!guessed) continue;
    const Reading* best = &guessed->Reading;
    const std::uint64_t floor = found.empty() ? 0 : found.back().To;
    std::uint64_t from = b, to = c;
    while (from < to && !BlockPasses(source, *best, from, fileSize)) ++from;
    while (to > from && !BlockPasses(source, *best, to - 1, fileSize)) --to;
    if (from == to) continue;
    // Grown over a few failing blocks (a quiet moment) where passing ones follow.
    for (std::uint64_t k = 1; k <= kGapBlocks && from >= floor + k; ++k)
      if (BlockPasses(source, *best, from - k, fileSize)) {
        from -= k;
        k = 0;
      }
    for (std::uint64_t k = 0; k < kGapBlocks && to + k < blocks; ++k)
      if (BlockPasses(source, *best, to + k, fileSize)) {
        to += k + 1;
        k = static_cast<std::uint64_t>(-1);
      }
    if (to - from < kMinAudioBlocks) continue;
    // The first whole frame in the region.
    Reading placed = *best;
    const std::uint64_t frame = FrameBytes(placed), first = from * kScanBlockBytes;
    if (placed.Skip > first) placed.Skip -= (placed.Skip - first) / frame * frame;
    found.push_back({from, to, placed, guessed->Score});
  }
  // Every block in order: audio where found, else its look.
  std::vector<Region> regions;
  std::size_t next = 0;
  std::uint64_t at = 0;
  for (const RegionBuilder::Run& run : runs) {
    const std::uint64_t runEnd = run.FirstBlock + run.Blocks;
    while (at < runEnd) {
      if (next < found.size() && found[next].From <= at) {
        Append(regions, {endOf(found[next].From), endOf(found[next].To), RegionKind::audio, found[next].Best,
                         found[next].Score});
        at = found[next].To;
        ++next;
        continue;
      }
      const std::uint64_t stop = next < found.size() ? std::min(runEnd, found[next].From) : runEnd;
      Append(regions, {endOf(at), endOf(stop), KindOf(run.Look), {}});
      at = stop;
    }
  }
  // Short regions go into the one before them (the first into the next).
  if (minLength > 1) {
    std::vector<Region> folded;
    for (Region& r : regions) {
      if (r.End - r.Start < minLength && !folded.empty()) {
        folded.back().End = r.End;
        continue;
      }
      if (!folded.empty() && folded.back().End - folded.back().Start < minLength) {
        r.Start = folded.back().Start;
        folded.pop_back();
      }
      Append(folded, std::move(r));
    }
    regions = std::move(folded);
  }
  return regions;
}

const char* RegionKindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::audio: return "audio";
    case RegionKind::zeros: return "zeros";
    case RegionKind::text: return "text";
    case RegionKind::compressed: return "compressed";
    case RegionKind::other: return "other";
  }
  return "other";
}

}  // namespace sonalt
