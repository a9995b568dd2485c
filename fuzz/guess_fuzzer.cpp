// The guess and the scan over arbitrary bytes. The first bytes choose the
// range's place in the file, how many hypotheses, the phases and frames the
// scan's quick look asks for, the windows' places, a reading to score and the
// blocks' looks; the rest are the bytes. Nothing crashes or reads outside the
// bytes, every score is in 0..1, the ranking is in order, and the regions
// cover the file in order, each as long as asked unless it is the only one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "core/guess/guess.h"
#include "core/guess/scan.h"

namespace {

using namespace sonalt;

// Reads the input's first bytes as the run's choices; zeros past the end.
class Choices {
 public:
  explicit Choices(std::span<const std::uint8_t> input) : bytes(input) {}
  std::uint64_t Next(unsigned count) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < count; ++i) v = v << 8 | (at < bytes.size() ? bytes[at++] : 0);
    return v;
  }
  std::span<const std::uint8_t> Rest() const { return bytes.subspan(std::min(at, bytes.size())); }

 private:
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

class Memory final : public ScanSource {
 public:
  explicit Memory(std::span<const std::uint8_t> data) : bytes(data) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(dest.size(), bytes.size() - offset);
    std::memcpy(dest.data(), bytes.data() + offset, n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes;
};

// A broken promise, named on standard error.
#define CHECK(ok)                                                  \
  do {                                                             \
    if (!(ok)) {                                                   \
      std::fprintf(stderr, "guess_fuzzer: %s broken\n", #ok);      \
      std::abort();                                                \
    }                                                              \
  } while (false)

bool InUnit(double x) { return x >= 0 && x <= 1; }

void CheckGuess(const Guess& g, std::size_t top, std::uint64_t rangeStart, std::uint64_t rangeBytes) {
  CHECK(top == 0 || g.Ranked.size() <= top);
  CHECK(!g.Audio || (!g.Ranked.empty() && g.Ranked.front().Signal));
  for (std::size_t i = 0; i < g.Ranked.size(); ++i) {
    const Hypothesis& h = g.Ranked[i];
    CHECK(InUnit(h.Score) && std::isfinite(h.Smoothness));
    CHECK(h.Reading.Channels >= 1 && h.Reading.OffsetBits <= 16);
    // A bit delay takes up to a sample of leading bytes back; a skip lies within the range.
    CHECK(h.Reading.Skip + SampleBytes(h.Reading) >= rangeStart && h.Reading.Skip <= rangeStart + rangeBytes);
    CHECK(h.Reading.Encoding == SampleEncoding::adpcm ? h.Reading.BlockAlign != 0 : h.Reading.BlockAlign == 0);
    if (i == 0) continue;
    const Hypothesis& before = g.Ranked[i - 1];
    CHECK(!before.Structured || h.Structured);
    CHECK(before.Structured != h.Structured || before.Score >= h.Score);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choose(std::span<const std::uint8_t>(data, size));
  const std::uint64_t flags = choose.Next(1);
  const std::size_t top = choose.Next(1) % 16;
  const std::uint64_t rangeStart = choose.Next(7);
  const std::uint64_t frames = (flags & 4) != 0 ? choose.Next(8) : 0;
  const auto phases = static_cast<GuessPhases>(flags % 3);
  const std::size_t windowCount = 1 + (flags >> 3) % 4;
  std::vector<ByteWindow> where(windowCount);
  for (ByteWindow& w : where) w.Offset = choose.Next(3) * ((flags & 0x20) != 0 ? 1 : 24);
  Reading reading;
  reading.Encoding = static_cast<SampleEncoding>(choose.Next(1) % 5);
  reading.Bits = static_cast<std::uint16_t>(choose.Next(1));
  reading.Signed = (choose.Next(1) & 1) != 0;
  reading.Order = (choose.Next(1) & 1) != 0 ? ByteOrder::big : ByteOrder::little;
  reading.Channels = static_cast<std::uint16_t>(choose.Next(1) % 17);
  reading.Skip = choose.Next(4);
  reading.OffsetBits = static_cast<unsigned>(choose.Next(1) % 32);
  reading.BlockAlign = static_cast<std::uint32_t>(choose.Next(2));
  const std::uint64_t bytesStart = choose.Next(4);
  const std::uint64_t minLength = choose.Next(3);
  const std::span<const std::uint8_t> bytes = choose.Rest();

  // The guess of bytes at hand or of windows at places of the input's
  // choosing, then as the scan's quick look asks for it; of a window's
  // worth, as every bit phase of more is slow under the sanitizers.
  const std::span<const std::uint8_t> few = bytes.first(std::min<std::size_t>(bytes.size(), kGuessWindowBytes));
  std::vector<std::span<const std::uint8_t>> windows;
  const std::size_t each = few.size() / windowCount;
  for (std::size_t i = 0; i < windowCount; ++i) windows.push_back(few.subspan(i * each, each));
  std::uint64_t reach = 0;
  for (const ByteWindow& w : where) reach = std::max(reach, w.Offset + each);
  if ((flags & 0x80) != 0)
    CheckGuess(GuessBytes(few, rangeStart, top), top, rangeStart, few.size());
  else
    CheckGuess(GuessReadings(where, windows, rangeStart, top), top, rangeStart, reach);
  const Guess quick = GuessReadings(windows, rangeStart, top, phases, frames);
  CheckGuess(quick, top, rangeStart, reach);
  if (frames != 0)
    for (const Hypothesis& h : quick.Ranked) CHECK(FrameBytes(h.Reading) <= 64 && (frames >> (FrameBytes(h.Reading) - 1) & 1) != 0);

  CHECK(InUnit(ScoreReading(reading, bytes, bytesStart).Score));

  // The scan: the blocks' own looks, or looks of the input's choosing (the
  // bytes' last ones), over the same bytes as a file.
  std::vector<BlockLook> looks;
  ClassifyBlocks(bytes, looks);
  CHECK(looks.size() == (bytes.size() + kScanBlockBytes - 1) / kScanBlockBytes);
  if ((flags & 0x40) != 0)
    for (std::size_t i = 0; i < looks.size(); ++i) {
      const std::uint8_t b = bytes[bytes.size() - 1 - i];
      looks[i] = {static_cast<BlockKind>(b % 5), std::uint64_t{b} << (b % 57)};
    }
  RegionBuilder builder;
  builder.Add(looks);
  Memory source(bytes);
  const std::vector<Region> regions = BuildRegions(builder, bytes.size(), source, minLength, (flags & 0x80) != 0 ? 2 : 1);
  std::uint64_t at = 0;
  for (const Region& r : regions) {
    CHECK(r.Start == at && r.End > r.Start);
    CHECK((r.Kind == RegionKind::audio) == r.Best.has_value());
    CHECK(regions.size() == 1 || minLength <= 1 || r.End - r.Start >= minLength);
    if (r.Best) CHECK(r.Best->Skip < r.End && r.Best->Skip + SampleBytes(*r.Best) >= r.Start);
    at = r.End;
  }
  CHECK(at == bytes.size());
  return 0;
}
