#include "core/guess/scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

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
// is worth the quick guess. It looks at the block's first kLagBytes at
// every even bit phase (a piece a few bits off the byte keeps its high bits
// together at the nearest of them), and the quick guess tries the best
// phases and their odd neighbours.
constexpr std::array<unsigned, 24> kFrameLags = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 14,
                                                 15, 16, 18, 20, 21, 24, 28, 32, 40, 48, 56, 64};
constexpr std::size_t kLagBytes = 2048;
// 0 < |d| < 16: 30 of 256 values, 12 % of noise's differences. Equal bytes
// do not count: programs and tables repeat bytes at every lag.
constexpr unsigned kSmallDifference = 16;
constexpr double kLagShare = 0.3;
// The quick guess tries the lags with the most small differences.
constexpr unsigned kProbeLags = 12;

// The share of byte differences at lag that are small, in the byte lane
// where it is largest: lanes of the sample widths that divide the lag (a
// 64-bit float's one slow byte in eight, a 16-bit sample's high byte).
double SmallShare(const std::uint8_t* bytes, std::size_t n, unsigned lag) {
  // A multiple of every sample width: counts[q] holds the positions
  // lag + q + 24k, so q mod a width is a lane of that width.
  constexpr unsigned kPeriod = 24;
  std::array<unsigned, kPeriod> counts{};
  std::size_t i = lag;
  for (; i + kPeriod <= n; i += kPeriod)
    for (unsigned q = 0; q < kPeriod; ++q)
      counts[q] += (static_cast<std::uint8_t>(bytes[i + q] - bytes[i + q - lag] + (kSmallDifference - 1)) <
                                    2 * kSmallDifference - 1) &
                                   (bytes[i + q] != bytes[i + q - lag]);
  const std::size_t rows = (i - lag) / kPeriod;
  if (rows == 0) return 0;
  double best = 0;
  for (const unsigned width : {1u, 2u, 3u, 4u, 8u}) {
    if (lag % width != 0) continue;
    for (unsigned lane = 0; lane < width; ++lane) {
      unsigned count = 0;
      for (unsigned q = lane; q < kPeriod; q += width) count += counts[q];
      best = std::max(best, static_cast<double>(count) / static_cast<double>(rows * (kPeriod / width)));
    }
  }
  return best;
}

struct LagView {
  std::uint64_t Lags = 0;  // bit F - 1 for the frame lags F that look smooth
  double Best = 0;         // the largest share of small differences among them
};

// The frame lags where the view looks smooth.
LagView SmoothLags(std::span<const std::uint8_t> view) {
  const std::size_t n = std::min(view.size(), kLagBytes);
  LagView out;
  if (n < 2 * kFrameLags.back()) return out;
  for (const unsigned lag : kFrameLags) {
    const double share = SmallShare(view.data(), n, lag);
    if (share < kLagShare) continue;
    out.Best = std::max(out.Best, share);
    out.Lags |= std::uint64_t{1} << (lag - 1);
  }
  return out;
}

// The quick guess of a block's first bytes: whether some reading at a phase
// near the smoothest views sounds like a signal, and at which frame lags.
std::uint64_t ProbeBlock(std::span<const std::uint8_t> block) {
  const std::span<const std::uint8_t> probe = block.first(std::min(block.size(), kProbeBytes));
  std::array<std::vector<std::uint8_t>, 8> views;
  std::array<LagView, 8> looks{};
  for (unsigned p = 0; p < 8; p += 2) {
    ShiftBits(probe, p, views[p]);
    looks[p] = SmoothLags(views[p]);
  }
  // Every phase, byte-aligned first (most data is), with the lags of the
  // nearest even view: a float's slow bits sit in a byte lane at many
  // phases, so the view does not tell the phase.
  for (const unsigned p : {0u, 4u, 2u, 6u, 1u, 3u, 5u, 7u}) {
    const std::uint64_t lags = looks[p & ~1u].Lags | looks[(p + 1) % 8 & ~1u].Lags;
    if (lags == 0) continue;
    if (views[p].empty()) ShiftBits(probe, p, views[p]);
    const std::span<const std::uint8_t> view = views[p];
    if (GuessReadings(std::span(&view, 1), 0, 1, GuessPhases::byteAligned, lags).Audio) return lags;
  }
  return 0;
}

// The bytes of well-formed UTF-8 sequences of two to four bytes: text in
// most of the world's scripts, whose bytes all lie above the ASCII range.
std::size_t Utf8Bytes(std::span<const std::uint8_t> bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    std::size_t k = 1;
    while (length != 0 && k < length && i + k < bytes.size() && (bytes[i + k] & 0xC0) == 0x80) ++k;
    if (length != 0 && k == length) {
      count += length;
      i += length;
    } else {
      ++i;
    }
  }
  return count;
}

BlockLook LookOf(std::span<const std::uint8_t> block, bool probe) {
  std::array<unsigned, 256> histogram{};
  for (const std::uint8_t b : block) ++histogram[b];
  const double n = static_cast<double>(block.size());
  if (histogram[0] >= kZerosShare * n) return {BlockKind::zeros};
  unsigned printable = histogram['\t'] + histogram['\n'] + histogram['\r'];
  for (unsigned c = 0x20; c < 0x7F; ++c) printable += histogram[c];
  unsigned high = 0;  // the bytes UTF-8 sequences are made of
  for (unsigned c = 0x80; c < 0x100; ++c) high += histogram[c];
  if (printable >= kTextShare * n ||
      (printable + high >= kTextShare * n && printable + Utf8Bytes(block) >= kTextShare * n))
    return {BlockKind::text};

  if (probe) {
    if (const std::uint64_t frames = ProbeBlock(block); frames != 0) return {BlockKind::audio, frames};
  }
  double entropy = 0;
  for (const unsigned count : histogram) {
    if (count == 0) continue;
    const double p = count / n;
    entropy -= p * std::log2(p);
  }
  return {entropy >= kCompressedEntropy ? BlockKind::compressed : BlockKind::other};
}

RegionKind KindOf(BlockKind kind) {
  switch (kind) {
    case BlockKind::zeros: return RegionKind::zeros;
    case BlockKind::text: return RegionKind::text;
    case BlockKind::compressed: return RegionKind::compressed;
    case BlockKind::other:
    case BlockKind::audio: return RegionKind::other;
  }
  return RegionKind::other;
}

std::vector<std::uint8_t> ReadSpan(ScanSource& source, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> bytes(length);
  bytes.resize(source.ReadAt(offset, bytes));
  return bytes;
}

// A stretch of blocks whose values keep to a few of their range's is a
// table or records, however smooth its reading; one whose blocks do not
// sound like a signal on their own is, as a whole, smooth by chance.
constexpr double kMinFill = 0.55;

// A block is the region's when its reading sounds like a signal there, or
// explains nearly all it explains over the region (for integer samples with
// values through all their range too), unless it is mostly zeros: a piece's
// onset has too few turns to sound like anything on its own, and so has a
// block of wide frames. Other bytes read as floats leave the audio range and
// explain nothing; read as integers they explain some, but keep to a few
// values.
constexpr double kShareOfScore = 0.6;       // floats
constexpr double kShareOfIntScore = 0.85;  // integers
constexpr double kMinBlockFill = 0.85;
// A sample's bytes are 0 rarely, but a 64-bit float made from a 32-bit one
// leaves 3.6 of its 8 bytes 0.
constexpr double kMaxZeros = 0.25;
constexpr double kMaxZeros64 = 0.6;

bool BlockPasses(ScanSource& source, const Reading& reading, double score, std::uint64_t block, std::uint64_t fileSize) {
  const std::uint64_t start = block * kScanBlockBytes;
  const std::vector<std::uint8_t> bytes = ReadSpan(source, start, std::min(kScanBlockBytes, fileSize - start));
  const ReadingFit fit = ScoreReading(reading, bytes, start);
  if (fit.Audio && fit.Fill >= kMinFill) return true;
  const double zeros = static_cast<double>(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}));
  if (zeros >= (reading.Bits == 64 ? kMaxZeros64 : kMaxZeros) * static_cast<double>(bytes.size())) return false;
  if (reading.Encoding == SampleEncoding::ieeeFloat) return fit.Score >= kShareOfScore * score;
  return fit.Score >= kShareOfIntScore * score && fit.Fill >= kMinBlockFill;
}

constexpr unsigned kFillBlocks = 8;

bool FillsItsRange(ScanSource& source, const Reading& reading, std::uint64_t from, std::uint64_t to, std::uint64_t fileSize) {
  double fill = 0;
  unsigned looked = 0, sounding = 0;
  for (unsigned k = 0; k < kFillBlocks; ++k) {
    const std::uint64_t block = from + (to - from) * k / kFillBlocks;
    if (k > 0 && block == from + (to - from) * (k - 1) / kFillBlocks) continue;
    const std::uint64_t start = block * kScanBlockBytes;
    const std::vector<std::uint8_t> bytes = ReadSpan(source, start, std::min(kScanBlockBytes, fileSize - start));
    const ReadingFit fit = ScoreReading(reading, bytes, start);
    fill += fit.Fill;
    sounding += fit.Audio;
    ++looked;
  }
  // Integer samples sound like a signal in most of their blocks; a float's
  // block of wide frames often too short to.
  return fill >= kMinFill * looked && (reading.Encoding == SampleEncoding::ieeeFloat || 2 * sounding >= looked);
}

struct Found {
  std::uint64_t From = 0, To = 0;  // blocks
  Reading Best;
  double Score = 0;
};

// The best reading of a stretch in full (every phase, the frame sizes its
// blocks sounded like a signal at), over windows at blocks that did: the
// stretch's other blocks may be of its neighbours.
std::optional<Hypothesis> GuessStretch(ScanSource& source, std::span<const RegionBuilder::Run> runs,
                                       std::uint64_t fileSize, std::uint64_t frames) {
  std::vector<std::uint64_t> audio;  // blocks
  for (const RegionBuilder::Run& run : runs)
    if (run.Kind == BlockKind::audio)
      for (std::uint64_t k = 0; k < run.Blocks; ++k) audio.push_back(run.FirstBlock + k);
  // Window starts a multiple of 24 bytes from the first (a multiple of every
  // sample size), so one alignment means the same in every window.
  constexpr std::uint64_t kStep = 24;
  const std::uint64_t start = audio.front() * kScanBlockBytes;
  std::vector<std::vector<std::uint8_t>> held;
  const std::size_t count = std::min<std::size_t>(audio.size(), kStretchWindows);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t block = audio[(audio.size() - 1) * k / std::max<std::size_t>(count - 1, 1)];
    const std::uint64_t at = start + (block * kScanBlockBytes - start) / kStep * kStep;
    held.push_back(ReadSpan(source, at, std::min(kScanBlockBytes, fileSize - at)));
  }
  const std::vector<std::span<const std::uint8_t>> windows(held.begin(), held.end());
  const Guess guess = GuessReadings(windows, start, 1, GuessPhases::all, frames);
  if (!guess.Audio) return std::nullopt;
  return guess.Ranked.front();
}

// The audio the scan reports lasts a second at the lowest rate sound is
// kept at (8000 Hz) or more, give or take its end blocks: shorter smooth
// stretches are tables and records far more often than sound.
constexpr std::uint64_t kMinAudioFrames = 8000;

bool LongEnough(const Reading& reading, std::uint64_t from, std::uint64_t to) {
  return (to - from + 2) * kScanBlockBytes >= kMinAudioFrames * FrameBytes(reading);
}

// Two regions of the same reading on the same frame bounds this close are
// one piece whose blocks between did not pass on their own (a wide frame
// has few frames in a block).
constexpr std::uint64_t kJoinBlocks = 32;

bool SameFrames(const Reading& a, const Reading& b) {
  const std::uint64_t frame = FrameBytes(a);
  const std::uint64_t apart = a.Skip > b.Skip ? a.Skip - b.Skip : b.Skip - a.Skip;
  return a.Encoding == b.Encoding && a.Bits == b.Bits && a.Signed == b.Signed && a.Order == b.Order &&
         a.Channels == b.Channels && a.OffsetBits == b.OffsetBits && apart % frame == 0;
}

// The reading's Skip moved by whole frames to the first frame in the region.
void PlaceFirstFrame(Found& f) {
  const std::uint64_t frame = FrameBytes(f.Best), first = f.From * kScanBlockBytes;
  if (f.Best.Skip > first) f.Best.Skip -= (f.Best.Skip - first) / frame * frame;
  if (f.Best.Skip < first) f.Best.Skip += (first - f.Best.Skip + frame - 1) / frame * frame;
}

struct Stretch {
  std::uint64_t From = 0, To = 0;  // blocks
  std::span<const RegionBuilder::Run> Runs;  // from the first audio run to the last
  std::uint64_t Frames = 0;
  std::uint64_t Floor = 0;  // where the stretch before it ended: its region does not grow back past it
};

// The audio of a stretch: its best reading in full, its ends moved block by
// block to where that reading stops passing, grown over a few failing blocks
// (a quiet moment) where passing ones follow.
std::optional<Found> FindAudio(ScanSource& source, const Stretch& stretch, std::uint64_t blocks, std::uint64_t fileSize) {
  const std::optional<Hypothesis> guessed = GuessStretch(source, stretch.Runs, fileSize, stretch.Frames);
  if (!guessed) return std::nullopt;
  const Reading& best = guessed->Reading;
  std::uint64_t from = stretch.From, to = stretch.To;
  while (from < to && !BlockPasses(source, best, guessed->Score, from, fileSize)) ++from;
  while (to > from && !BlockPasses(source, best, guessed->Score, to - 1, fileSize)) --to;
  if (from == to) return std::nullopt;
  for (std::uint64_t k = 1; k <= kGapBlocks && from >= stretch.Floor + k; ++k)
    if (BlockPasses(source, best, guessed->Score, from - k, fileSize)) {
      from -= k;
      k = 0;
    }
  for (std::uint64_t k = 0; k < kGapBlocks && to + k < blocks; ++k)
    if (BlockPasses(source, best, guessed->Score, to + k, fileSize)) {
      to += k + 1;
      k = static_cast<std::uint64_t>(-1);
    }
  if (to - from < kMinAudioBlocks || !LongEnough(best, from, to) || !FillsItsRange(source, best, from, to, fileSize))
    return std::nullopt;
  Found f{from, to, best, guessed->Score};
  PlaceFirstFrame(f);
  return f;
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
  for (const BlockLook& look : looks) {
    if (!runs.empty() && runs.back().Kind == look.Kind) {
      ++runs.back().Blocks;
      runs.back().Frames |= look.Frames;
    } else {
      runs.push_back({blocks, 1, look.Kind, look.Frames});
    }
    ++blocks;
  }
}

std::vector<Region> BuildRegions(const RegionBuilder& builder, std::uint64_t fileSize, ScanSource& source,
                                 std::uint64_t minLength, unsigned threads) {
  const std::vector<RegionBuilder::Run>& runs = builder.Runs();
  const auto endOf = [&](std::uint64_t block) { return std::min(block * kScanBlockBytes, fileSize); };
  const std::uint64_t blocks = builder.Blocks();
  // The stretches: runs of blocks that sounded like a signal over short gaps.
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].Kind != BlockKind::audio) continue;
    std::size_t last = i;
    std::uint64_t frames = runs[i].Frames;
    for (std::size_t k = i + 1; k < runs.size() && runs[k].FirstBlock - (runs[last].FirstBlock + runs[last].Blocks) <= kGapBlocks; ++k)
      if (runs[k].Kind == BlockKind::audio) {
        last = k;
        frames |= runs[k].Frames;
      }
    stretches.push_back({runs[i].FirstBlock, runs[last].FirstBlock + runs[last].Blocks,
                         std::span(runs).subspan(i, last + 1 - i), frames, stretches.empty() ? 0 : stretches.back().To});
    i = last;
  }
  // Each stretch guessed on its own (they are the scan's costly part), then
  // the regions that grew into the next one's blocks trimmed in order.
  std::vector<std::optional<Found>> guessed(stretches.size());
  std::atomic<std::size_t> nextStretch{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto work = [&] {
    try {
      for (std::size_t k; (k = nextStretch++) < stretches.size();) guessed[k] = FindAudio(source, stretches[k], blocks, fileSize);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      nextStretch = stretches.size();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < std::min<std::size_t>(threads, stretches.size()); ++t) workers.emplace_back(work);
  work();
  for (std::thread& w : workers) w.join();
  if (failure) std::rethrow_exception(failure);
  std::vector<Found> found;
  for (std::optional<Found>& f : guessed) {
    if (!f) continue;
    if (!found.empty() && found.back().To + kJoinBlocks >= f->From && SameFrames(found.back().Best, f->Best)) {
      found.back().To = std::max(found.back().To, f->To);
      continue;
    }
    // Overlapping regions of different readings: the longer one keeps the
    // blocks both claim (a short one beside a piece is likelier its neighbour's).
    if (!found.empty() && f->From < found.back().To) {
      Found& before = found.back();
      if (f->To - f->From > before.To - before.From) {
        before.To = f->From;
        if (before.To < before.From + kMinAudioBlocks) found.pop_back();
      } else {
        f->From = before.To;
      }
    }
    if (f->To < f->From + kMinAudioBlocks) continue;
    PlaceFirstFrame(*f);
    found.push_back(*f);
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
      Append(regions, {endOf(at), endOf(stop), KindOf(run.Kind), {}});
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
