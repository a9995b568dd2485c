#include "core/guess/guess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/guess/ms_adpcm.h"

namespace sonalt {

namespace {

// One way of turning bytes into sample values, before channels and
// alignment.
struct Family {
  SampleEncoding Encoding;
  std::uint16_t Bits;
  bool Signed;
  ByteOrder Order;
};

constexpr std::array<Family, 14> kFamilies = {{
    {SampleEncoding::pcm, 8, false, ByteOrder::little},
    {SampleEncoding::pcm, 8, true, ByteOrder::little},
    {SampleEncoding::ulaw, 8, true, ByteOrder::little},
    {SampleEncoding::alaw, 8, true, ByteOrder::little},
    {SampleEncoding::pcm, 16, true, ByteOrder::little},
    {SampleEncoding::pcm, 16, true, ByteOrder::big},
    {SampleEncoding::pcm, 24, true, ByteOrder::little},
    {SampleEncoding::pcm, 24, true, ByteOrder::big},
    {SampleEncoding::pcm, 32, true, ByteOrder::little},
    {SampleEncoding::pcm, 32, true, ByteOrder::big},
    {SampleEncoding::ieeeFloat, 32, true, ByteOrder::little},
    {SampleEncoding::ieeeFloat, 32, true, ByteOrder::big},
    {SampleEncoding::ieeeFloat, 64, true, ByteOrder::little},
    {SampleEncoding::ieeeFloat, 64, true, ByteOrder::big},
}};

constexpr unsigned kMaxChannels = 8;
constexpr unsigned kPhases = 8;  // bit phases within a byte
constexpr unsigned kMaxSampleBytes = 8;

// Tuned on the corpus's tuning split (bench/guess_bench): below these the
// best reading is taken for noise or for structured data that is no signal.
constexpr double kMinAudioScore = 0.12;
constexpr double kMinAudioSmoothness = 0.6;
constexpr double kMinAudioSmoothness8 = 0.3;  // 8-bit samples: little spread to save on
constexpr double kMaxTurns = 0.55;   // share of the changing differences
constexpr double kMinTurns = 0.03;  // ... and at least: tables climb for long
constexpr double kMaxDrift = 0.25;  // |sum of signs| / changing differences
constexpr double kMaxStill = 0.6;   // share of differences that are 0 (wider than 8 bits)
constexpr double kMaxStill8 = 0.9;  // 8-bit samples of quiet sound often repeat
constexpr double kMaxOffset = 1.0;  // a signal swings about its mean, near 0
constexpr double kMaxBad = 0.25;    // share of float samples out of range (other bytes around a piece)
constexpr double kNoiseLaneBits = 3;
constexpr std::size_t kCounterFrames = 512;
constexpr double kCounterSteps = 128;
constexpr double kCounterDrift = 0.8;
constexpr double kMaxLinear = 0.3;
constexpr std::uint64_t kLinearStep = 64;  // a quiet signal creeps by the same small step

// Float samples are measured on this grid; a value outside
// [kFloatFloor, kFloatCeiling] (besides 0) is no audio sample and costs its
// whole width: a wrong reading of floats lands there almost always.
constexpr double kFloatGrid = 16777216.0;  // 2^24
constexpr double kFloatFloor = 1.0 / 16777216.0;
constexpr double kFloatCeiling = 16.0;

// G.711 codes as a monotone companded value, so that a smooth signal stays
// smooth: -128..127.
int UlawValue(std::uint8_t code) { return code >= 0x80 ? 0xFF - code : code - 0x80; }
int AlawValue(std::uint8_t code) {
  const int c = code ^ 0x55;
  return (c & 0x80) != 0 ? (c & 0x7F) : -(c & 0x7F) - 1;
}

std::uint64_t LoadWord(const std::uint8_t* p, unsigned bytes, ByteOrder order) {
  std::uint64_t v = 0;
  if (order == ByteOrder::little) {
    for (unsigned k = bytes; k-- > 0;) v = (v << 8) | p[k];
  } else {
    for (unsigned k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  }
  return v;
}

struct Decoded {
  std::vector<std::int64_t> Values;
  std::vector<std::uint8_t> Bad;
  unsigned Width = 8;  // bits a sample takes
  std::span<const std::uint8_t> Codes;  // G.711 codes as they are
  bool Pcm = false;
};

void Decode(const Family& family, std::span<const std::uint8_t> bytes, Decoded& out) {
  const unsigned w = family.Bits / 8;
  const std::size_t n = bytes.size() / w;
  out.Values.resize(n);
  out.Bad.assign(n, 0);
  out.Width = family.Bits;
  out.Codes = {};
  out.Pcm = family.Encoding == SampleEncoding::pcm;
  const std::uint8_t* p = bytes.data();
  switch (family.Encoding) {
    case SampleEncoding::ulaw:
      for (std::size_t i = 0; i < n; ++i) out.Values[i] = UlawValue(p[i]);
      out.Codes = bytes.first(n);
      return;
    case SampleEncoding::alaw:
      for (std::size_t i = 0; i < n; ++i) out.Values[i] = AlawValue(p[i]);
      out.Codes = bytes.first(n);
      return;
    case SampleEncoding::pcm: {
      const unsigned shift = 64 - family.Bits;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t word = LoadWord(p + i * w, w, family.Order);
        out.Values[i] = family.Signed ? static_cast<std::int64_t>(word << shift) >> shift
                                      : static_cast<std::int64_t>(word) - (std::int64_t{1} << (family.Bits - 1));
      }
      return;
    }
    case SampleEncoding::ieeeFloat:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t word = LoadWord(p + i * w, w, family.Order);
        double x = 0;
        if (w == 4) {
          float f = 0;
          const auto bits32 = static_cast<std::uint32_t>(word);
          std::memcpy(&f, &bits32, sizeof f);
          x = f;
        } else {
          std::memcpy(&x, &word, sizeof x);
        }
        const double magnitude = std::fabs(x);
        if (!(magnitude <= kFloatCeiling) || (magnitude != 0 && magnitude < kFloatFloor)) {
          out.Bad[i] = 1;
          out.Values[i] = 0;
        } else {
          out.Values[i] = static_cast<std::int64_t>(x * kFloatGrid);
        }
      }
      return;
    case SampleEncoding::adpcm: return;
  }
}

struct Tally {
  double Cost = 0;  // bits the predicted samples need
  double Raw = 0;   // bits the samples need about their mean
  double Bits = 0;  // bits they take
  double Samples = 0;
  // The first differences: how many, how many are 0, their signs' sum, and
  // how often the sign turns. A signal's differences are balanced and turn
  // less often than noise's (2/3); a table of offsets only climbs.
  double Steps = 0, Still = 0, Drift = 0, Turns = 0;
  double Bad = 0;  // float samples out of the audio range
  double Offset = 0, Spread = 0;  // sums of |channel mean| and |sample - its mean|
  unsigned Width = 8;
  // A channel that counts: G.711 codes that climb or fall for many steps,
  // wide samples that step by the same amount again and again. A table's
  // field, never a signal's channel over so many samples.
  bool Counter = false;
};

// Whether channel c's G.711 codes, as bytes that wrap, only climb or only
// fall for kCounterFrames frames somewhere (a step across the sign's bound
// is no step: in values a counter turns there).
bool CodesClimb(std::span<const std::uint8_t> codes, unsigned c, unsigned channels, std::size_t frames) {
  for (std::size_t from = 1; from < frames; from += kCounterFrames) {
    double moving = 0, drift = 0;
    for (std::size_t k = from; k < std::min(frames, from + kCounterFrames); ++k) {
      const auto e = static_cast<std::int8_t>(static_cast<std::uint8_t>(codes[k * channels + c] - codes[(k - 1) * channels + c]));
      const int sign = e > 0 && e < 64 ? 1 : e < 0 && e > -64 ? -1 : 0;
      moving += sign != 0;
      drift += sign;
    }
    if (moving >= kCounterSteps && std::fabs(drift) > kCounterDrift * moving) return true;
  }
  return false;
}

unsigned CostOf(std::int64_t e, unsigned quantum, unsigned width) {
  const auto magnitude = static_cast<std::uint64_t>(e < 0 ? -e : e) >> quantum;
  return std::min<unsigned>(static_cast<unsigned>(std::bit_width(magnitude)) + 1, width);
}

// The values as `channels` interleaved channels, each predicted from its own
// last one or two samples.
void Score(const Decoded& d, unsigned channels, Tally& t) {
  const std::size_t frames = d.Values.size() / channels;
  if (frames < 4) return;
  const std::size_t n = frames * channels;
  std::uint64_t all = 0;
  for (std::size_t i = 0; i < n; ++i) all |= static_cast<std::uint64_t>(d.Values[i]);
  if (all == 0) return;
  // Bits below the common quantum carry nothing (16-bit data in 32-bit words).
  const auto quantum = static_cast<unsigned>(std::countr_zero(all));
  const unsigned width = d.Width;
  for (unsigned c = 0; c < channels; ++c) {
    double sum = 0;
    for (std::size_t i = c; i < n; i += channels) sum += static_cast<double>(d.Values[i]);
    const auto mean = static_cast<std::int64_t>(std::llround(sum / static_cast<double>(frames)));
    double cost1 = 0, cost2 = 0, raw = 0;
    double steps = 0, still = 0, drift = 0, turns = 0, spread = 0, linear = 0;
    std::int64_t lastStep = 0;
    std::size_t bad = 0;
    for (std::size_t i = c; i < n; i += channels) {
      if (d.Bad[i] != 0) {
        ++bad;
        continue;
      }
      const std::int64_t x = d.Values[i];
      raw += CostOf(x - mean, quantum, width);
      spread += static_cast<double>(x > mean ? x - mean : mean - x);
      if (i < 2 * channels) {
        cost1 += width;
        cost2 += width;
        continue;
      }
      const std::int64_t e1 = x - d.Values[i - channels];
      const std::int64_t e2 = e1 - (d.Values[i - channels] - d.Values[i - 2 * channels]);
      steps += 1;
      if (e1 == 0) {
        still += 1;
      } else {
        drift += e1 > 0 ? 1 : -1;
        if ((e1 > 0) != (lastStep > 0) && lastStep != 0) turns += 1;
        lastStep = e1;
      }
      cost1 += CostOf(e1, quantum, width);
      cost2 += CostOf(e2, quantum, width);
      linear += e2 == 0 && (static_cast<std::uint64_t>(e1 < 0 ? -e1 : e1) >> quantum) >= kLinearStep;
    }
    const double good = static_cast<double>(frames - bad);
    double cost = std::min(cost1, cost2);
    cost += static_cast<double>(bad) * width;
    raw += static_cast<double>(bad) * width;
    // A lane of noise over the whole width is the low part of a wider
    // sample, not a channel: charged beyond its width so that the wider
    // reading wins the tie.
    if (good > 0 && raw / good >= width - 2.0 && (raw - cost) / good < 0.5) cost += kNoiseLaneBits * good;
    // A counter in a table's byte, read as G.711 codes.
    if (!d.Codes.empty() && CodesClimb(d.Codes, c, channels, frames)) t.Counter = true;
    // PCM samples wider than a byte that step by the same amount again and
    // again: an address or an index climbing through a table, which a
    // signal's samples never do (a byte's few values repeat their steps by
    // chance, and so do a quiet float's on the grid it is measured on).
    if (d.Pcm && width > 8 && linear > kMaxLinear * (steps - still) && steps - still >= kCounterSteps) t.Counter = true;
    t.Bad += static_cast<double>(bad);
    t.Offset += std::fabs(static_cast<double>(mean)) * good;
    t.Spread += spread;
    t.Width = width;
    t.Steps += steps;
    t.Still += still;
    t.Drift += std::fabs(drift);
    t.Turns += turns;
    t.Cost += cost;
    t.Raw += raw;
    t.Bits += static_cast<double>(frames) * width;
    t.Samples += static_cast<double>(frames);
  }
}

bool Flat(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; });
}

struct Key {
  unsigned FamilyIndex, Align, Channels, Phase;
};

double ScoreOf(const Tally& t) { return t.Bits > 0 ? std::clamp(1.0 - t.Cost / t.Bits, 0.0, 1.0) : 0.0; }
double SmoothnessOf(const Tally& t) { return t.Samples > 0 ? (t.Raw - t.Cost) / t.Samples : 0.0; }
// Differences that only climb, stand still or leave the float range: a
// table or a structure, not a signal, however well it predicts.
bool Structured(const Tally& t) {
  const double moving = t.Steps - t.Still;
  return moving <= 0 || t.Counter || t.Drift / moving > kMaxDrift || t.Still > (t.Width > 8 ? kMaxStill : kMaxStill8) * t.Steps ||
         t.Bad > kMaxBad * t.Samples;
}

bool SoundsLikeSignal(const Tally& t) {
  const double smoothest = t.Width > 8 ? kMinAudioSmoothness : kMinAudioSmoothness8;
  return !Structured(t) && ScoreOf(t) >= kMinAudioScore && SmoothnessOf(t) >= smoothest &&
         t.Turns / (t.Steps - t.Still) <= kMaxTurns && t.Turns / (t.Steps - t.Still) >= kMinTurns && t.Offset <= kMaxOffset * t.Spread;
}

// Skip and bit delay that put samples starting at stream bit `bit` of the
// file on a sample bound of the output: the delay moves bits later, so a
// phase p takes 8 - p bits and the skip stops a sample before.
void Place(Reading& reading, std::uint64_t bit) {
  const unsigned w = SampleBytes(reading);
  const std::uint64_t byte = bit / 8;
  const auto phase = static_cast<unsigned>(bit % 8);
  if (phase == 0) {
    reading.Skip = byte;
    reading.OffsetBits = 0;
    return;
  }
  reading.OffsetBits = 8 - phase;
  // Data bit 0 lands at output bit 8 (byte - skip) + 8: a whole sample on
  // when byte + 1 - skip is a multiple of w.
  reading.Skip = byte + 1 >= w ? byte + 1 - w : byte + 1;
}

Reading ReadingOf(const Family& f, unsigned channels) {
  Reading r;
  r.Encoding = f.Encoding;
  r.Bits = f.Bits;
  r.Signed = f.Encoding == SampleEncoding::pcm ? f.Signed : true;
  r.Order = f.Bits > 8 ? f.Order : ByteOrder::little;
  r.Channels = static_cast<std::uint16_t>(channels);
  return r;
}

std::size_t FamilyOf(const Reading& reading) {
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    const Family& f = kFamilies[i];
    if (f.Encoding == reading.Encoding && f.Bits == reading.Bits &&
        (f.Encoding != SampleEncoding::pcm || f.Bits != 8 || f.Signed == reading.Signed) &&
        (f.Bits == 8 || f.Order == reading.Order))
      return i;
  }
  return kFamilies.size();
}

double HighByteFill(const Decoded& d, unsigned channels) {
  const unsigned drop = d.Width - 8;
  double seen = 0, span = 0;
  for (unsigned c = 0; c < channels; ++c) {
    std::array<bool, 256> present{};
    int least = 255, greatest = 0;
    for (std::size_t i = c; i < d.Values.size(); i += channels) {
      const int high = static_cast<int>((d.Values[i] >> drop) & 0xFF) ^ 0x80;
      present[static_cast<std::size_t>(high)] = true;
      least = std::min(least, high);
      greatest = std::max(greatest, high);
    }
    if (greatest < least) continue;
    span += greatest - least + 1;
    seen += static_cast<double>(std::count(present.begin() + least, present.begin() + greatest + 1, true));
  }
  return span > 0 ? seen / span : 1.0;
}

// MS-ADPCM: blocks of a size of their own, told by where they start (each
// block's head valid) and by their decoded samples, which must be as smooth
// as sound, across the bounds of the blocks too. Block sizes: what encoders
// write for 1 and 2 channels from 8 to 96 kHz.
struct AdpcmShape {
  unsigned Channels;
  std::uint32_t BlockAlign;
};
constexpr std::array<AdpcmShape, 8> kAdpcmShapes = {{
    {1, 256}, {1, 512}, {1, 1024}, {1, 2048}, {2, 512}, {2, 1024}, {2, 2048}, {2, 4096},
}};
// Share of the block bounds seen whose head is valid, and at least how many
// bounds: a mono head passes by chance once in about 70 bytes of noise (and
// more often in the codes of quiet sound), a short piece loses a few bounds
// to the bytes before it.
constexpr double kAdpcmMinHeads = 0.7;
constexpr unsigned kAdpcmMinBounds = 8;

struct AdpcmHeads {
  unsigned Valid = 0, Seen = 0;
};

// The blocks of bytes whose bounds fall where `first` says (then every
// blockAlign bytes), decoded and scored in runs of valid heads, so that a
// block of other bytes between them is no jump in the signal.
void ScoreAdpcm(std::span<const std::uint8_t> bytes, std::size_t first, const AdpcmShape& shape, Tally& t,
                AdpcmHeads& heads, Decoded& run) {
  const std::size_t head = kAdpcmBlockHeadPerChannel * shape.Channels;
  run.Width = 16;
  const auto flush = [&] {
    run.Bad.assign(run.Values.size(), 0);
    Score(run, shape.Channels, t);
    run.Values.clear();
  };
  run.Values.clear();
  for (std::size_t at = first; at + head <= bytes.size(); at += shape.BlockAlign) {
    const std::span<const std::uint8_t> block = bytes.subspan(at, std::min<std::size_t>(shape.BlockAlign, bytes.size() - at));
    ++heads.Seen;
    if (!AdpcmHeadValid(block, shape.Channels)) {
      flush();
      continue;
    }
    ++heads.Valid;
    DecodeAdpcmBlock(block, shape.Channels, run.Values);
  }
  flush();
}

Reading AdpcmReading(const AdpcmShape& shape) {
  Reading r;
  r.Encoding = SampleEncoding::adpcm;
  r.Bits = 4;
  r.Channels = static_cast<std::uint16_t>(shape.Channels);
  r.BlockAlign = shape.BlockAlign;
  return r;
}

bool Passes(const AdpcmHeads& h) { return h.Seen >= kAdpcmMinBounds && h.Valid >= kAdpcmMinHeads * h.Seen; }

bool AdpcmSounds(const Tally& t, const AdpcmHeads& heads) { return Passes(heads) && SoundsLikeSignal(t); }

// Whether the heads of `big` pass where blocks of `small` starting at
// smallPhase put them: two or more of those blocks read as one, or a
// stereo one read as mono a byte on (its right channel's predictor, then
// its left delta, pass as a mono head). Then `big` is `small` read wrong,
// and where else it passes, the codes of quiet sound passed for heads.
bool Explains(const AdpcmShape& small, std::size_t smallPhase, const AdpcmShape& big,
              const std::vector<AdpcmHeads>& bigPhases) {
  if (&small == &big || big.BlockAlign % small.BlockAlign != 0 || small.Channels < big.Channels) return false;
  for (std::size_t p = (smallPhase + small.Channels - big.Channels) % small.BlockAlign; p < big.BlockAlign;
       p += small.BlockAlign)
    if (Passes(bigPhases[p])) return true;
  return false;
}

// For each shape, the block bound (within the range) where the most heads
// are valid; those where enough are and no other shape explains them are
// decoded and scored.
void AddAdpcm(std::span<const std::span<const std::uint8_t>> windows, std::span<const ByteWindow> where,
              std::uint64_t rangeStart, std::vector<Hypothesis>& ranked) {
  std::array<std::optional<std::size_t>, kAdpcmShapes.size()> passing;
  std::array<std::vector<AdpcmHeads>, kAdpcmShapes.size()> phases;
  for (std::size_t k = 0; k < kAdpcmShapes.size(); ++k) {
    const AdpcmShape& shape = kAdpcmShapes[k];
    const std::size_t head = kAdpcmBlockHeadPerChannel * shape.Channels;
    phases[k].assign(shape.BlockAlign, {});
    for (std::size_t w = 0; w < windows.size(); ++w) {
      const std::span<const std::uint8_t> bytes = windows[w];
      for (std::size_t j = 0; j + head <= bytes.size(); ++j) {
        AdpcmHeads& h = phases[k][(where[w].Offset + j) % shape.BlockAlign];
        ++h.Seen;
        h.Valid += AdpcmHeadValid(bytes.subspan(j), shape.Channels) ? 1 : 0;
      }
    }
    std::size_t best = 0;
    for (std::size_t p = 1; p < phases[k].size(); ++p)
      if (phases[k][p].Valid > phases[k][best].Valid) best = p;
    if (Passes(phases[k][best])) passing[k] = best;
  }

  Decoded run;
  for (std::size_t k = 0; k < kAdpcmShapes.size(); ++k) {
    if (!passing[k]) continue;
    const AdpcmShape& shape = kAdpcmShapes[k];
    bool explained = false;
    for (std::size_t m = 0; m < kAdpcmShapes.size(); ++m)
      explained = explained || (passing[m] && Explains(kAdpcmShapes[m], *passing[m], shape, phases[k]));
    if (explained) continue;
    const std::size_t head = kAdpcmBlockHeadPerChannel * shape.Channels;
    Tally t;
    AdpcmHeads heads;
    std::uint64_t firstBlock = UINT64_MAX;
    for (std::size_t w = 0; w < windows.size(); ++w) {
      const std::size_t first = (*passing[k] + shape.BlockAlign - where[w].Offset % shape.BlockAlign) % shape.BlockAlign;
      ScoreAdpcm(windows[w], first, shape, t, heads, run);
      // The first block whose head and the next one's are valid: a head in
      // other bytes before the blocks passes now and then.
      const std::span<const std::uint8_t> bytes = windows[w];
      for (std::size_t at = first; at + head <= bytes.size() && firstBlock == UINT64_MAX; at += shape.BlockAlign)
        if (AdpcmHeadValid(bytes.subspan(at), shape.Channels) &&
            (at + shape.BlockAlign + head > bytes.size() || AdpcmHeadValid(bytes.subspan(at + shape.BlockAlign), shape.Channels)))
          firstBlock = where[w].Offset + at;
    }
    if (t.Bits == 0) continue;
    // Heads that decode to no signal are a structure that looks like them.
    const bool signal = AdpcmSounds(t, heads);
    Hypothesis h{AdpcmReading(shape), ScoreOf(t), SmoothnessOf(t), signal, !signal};
    h.Reading.Skip = rangeStart + firstBlock;
    ranked.push_back(h);
  }
}

}  // namespace

void ShiftBits(std::span<const std::uint8_t> bytes, unsigned phase, std::vector<std::uint8_t>& out) {
  if (bytes.empty()) {
    out.clear();
    return;
  }
  out.resize(bytes.size() - 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    out[i] = static_cast<std::uint8_t>((bytes[i] >> phase) | (bytes[i + 1] << (8 - phase)));
}

std::vector<ByteWindow> GuessWindows(std::uint64_t rangeBytes, unsigned count) {
  if (rangeBytes == 0 || count == 0) return {};
  if (rangeBytes <= count * kGuessWindowBytes || count == 1) return {{0, std::min(rangeBytes, count * kGuessWindowBytes)}};
  // Starts on multiples of 24, a multiple of every sample size, so one
  // alignment means the same in every window.
  constexpr std::uint64_t kStep = 24;
  std::vector<ByteWindow> windows;
  const std::uint64_t span = rangeBytes - kGuessWindowBytes;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t at = span / (count - 1) * i / kStep * kStep;
    windows.push_back({at, kGuessWindowBytes});
  }
  return windows;
}

namespace {

Guess Ranked(std::span<const std::span<const std::uint8_t>> windows, std::span<const ByteWindow> where,
             std::uint64_t rangeStart, std::size_t top, GuessPhases phases, std::uint64_t frames) {
  const unsigned phaseCount = phases == GuessPhases::all ? kPhases : phases == GuessPhases::coarse ? 2 : 1;
  const unsigned phaseStep = kPhases / phaseCount;
  std::uint64_t total = 0;
  for (const auto& w : windows) total += w.size();
  Guess guess;
  if (total < kGuessMinBytes) return guess;

  // One tally per key, laid out as [phase][family][align][channels].
  std::vector<Key> keys;
  std::vector<std::size_t> firstOf(kFamilies.size());
  for (unsigned k = 0; k < phaseCount; ++k)
    for (std::size_t f = 0; f < kFamilies.size(); ++f) {
      if (k == 0) firstOf[f] = keys.size();
      const unsigned w = kFamilies[f].Bits / 8;
      for (unsigned a = 0; a < w; ++a)
        for (unsigned c = 1; c <= kMaxChannels; ++c) keys.push_back({static_cast<unsigned>(f), a, c, k * phaseStep});
    }
  const std::size_t perPhase = keys.size() / phaseCount;
  std::vector<Tally> tallies(keys.size());

  std::vector<std::uint8_t> shifted;
  Decoded decoded;
  for (const auto& window : windows) {
    if (window.size() < 2 * kMaxSampleBytes || Flat(window)) continue;
    for (unsigned k = 0; k < phaseCount; ++k) {
      const unsigned p = k * phaseStep;
      std::span<const std::uint8_t> bytes = window;
      if (p != 0) {
        ShiftBits(window, p, shifted);
        bytes = shifted;
      }
      for (std::size_t f = 0; f < kFamilies.size(); ++f) {
        const unsigned w = kFamilies[f].Bits / 8;
        const auto wanted = [&](unsigned c) { return frames == 0 || (frames >> (w * c - 1) & 1) != 0; };
        bool any = false;
        for (unsigned c = 1; c <= kMaxChannels; ++c) any = any || wanted(c);
        if (!any) continue;
        for (unsigned a = 0; a < w; ++a) {
          Decode(kFamilies[f], bytes.subspan(a), decoded);
          for (unsigned c = 1; c <= kMaxChannels; ++c)
            if (wanted(c)) Score(decoded, c, tallies[k * perPhase + firstOf[f] + a * kMaxChannels + (c - 1)]);
        }
      }
    }
  }

  guess.Ranked.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (tallies[i].Bits == 0) continue;
    const Key& k = keys[i];
    Hypothesis h{ReadingOf(kFamilies[k.FamilyIndex], k.Channels), ScoreOf(tallies[i]), SmoothnessOf(tallies[i]),
                 SoundsLikeSignal(tallies[i]), Structured(tallies[i])};
    Place(h.Reading, 8 * (rangeStart + k.Align) + k.Phase);
    guess.Ranked.push_back(h);
  }
  if (!where.empty() && frames == 0) AddAdpcm(windows, where, rangeStart, guess.Ranked);
  // Structured readings last, the rest by score. Stable: on a tie the
  // plainer reading (fewer channels, byte-aligned, the families' order)
  // stays first.
  std::stable_sort(guess.Ranked.begin(), guess.Ranked.end(), [](const Hypothesis& a, const Hypothesis& b) {
    return a.Structured != b.Structured ? b.Structured : a.Score > b.Score;
  });
  if (!guess.Ranked.empty()) guess.Audio = guess.Ranked.front().Signal;
  if (top != 0 && guess.Ranked.size() > top) guess.Ranked.resize(top);
  return guess;
}

}  // namespace

Guess GuessReadings(std::span<const std::span<const std::uint8_t>> windows, std::uint64_t rangeStart,
                    std::size_t top, GuessPhases phases, std::uint64_t frames) {
  return Ranked(windows, {}, rangeStart, top, phases, frames);
}

Guess GuessReadings(std::span<const ByteWindow> where, std::span<const std::span<const std::uint8_t>> windows,
                    std::uint64_t rangeStart, std::size_t top) {
  return Ranked(windows, where.size() == windows.size() ? where : std::span<const ByteWindow>(), rangeStart, top,
                GuessPhases::all, 0);
}

Guess GuessBytes(std::span<const std::uint8_t> bytes, std::uint64_t rangeStart, std::size_t top) {
  const std::vector<ByteWindow> where = GuessWindows(bytes.size());
  std::vector<std::span<const std::uint8_t>> windows;
  for (const ByteWindow& w : where) windows.push_back(bytes.subspan(w.Offset, w.Length));
  return GuessReadings(where, windows, rangeStart, top);
}

ReadingFit ScoreReading(const Reading& reading, std::span<const std::uint8_t> bytes, std::uint64_t bytesStart) {
  if (reading.Encoding == SampleEncoding::adpcm) {
    const AdpcmShape shape{reading.Channels, reading.BlockAlign};
    if ((shape.Channels != 1 && shape.Channels != 2) || shape.BlockAlign <= kAdpcmBlockHeadPerChannel * shape.Channels)
      return {};
    Tally t;
    AdpcmHeads heads;
    Decoded run;
    const std::uint64_t b = shape.BlockAlign;
    ScoreAdpcm(bytes, static_cast<std::size_t>((reading.Skip % b + b - bytesStart % b) % b), shape, t, heads, run);
    return {ScoreOf(t), AdpcmSounds(t, heads)};
  }
  const std::size_t f = FamilyOf(reading);
  if (f == kFamilies.size() || reading.Channels == 0) return {};
  const std::uint64_t period = 8ull * SampleBytes(reading);
  // Where the samples start in stream bits of the file, then within bytes.
  const std::uint64_t first = 8 * reading.Skip + period * 2 - reading.OffsetBits % period;
  const std::uint64_t within = (first + period - (8 * bytesStart) % period) % period;
  std::vector<std::uint8_t> shifted;
  std::span<const std::uint8_t> view = bytes;
  if (within % 8 != 0) {
    ShiftBits(bytes, static_cast<unsigned>(within % 8), shifted);
    view = shifted;
  }
  if (within / 8 >= view.size()) return {};
  Decoded decoded;
  Decode(kFamilies[f], view.subspan(within / 8), decoded);
  Tally t;
  Score(decoded, reading.Channels, t);
  return {ScoreOf(t), SoundsLikeSignal(t), reading.Encoding == SampleEncoding::ieeeFloat ? 1.0 : HighByteFill(decoded, reading.Channels)};
}

}  // namespace sonalt
