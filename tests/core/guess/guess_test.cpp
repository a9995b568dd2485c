// The guess against speech in every reading, inside bytes of a real program;
// data that is no sound; and the placement a reading names, checked through
// the bit delay that convert applies.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "core/convert/bit_delay.h"
#include "core/guess/guess.h"
#include "tests/core/guess/labelled_corpus.h"

namespace sonalt {
namespace {

using corpus::Sound;

const std::vector<Sound>& Speech() {
  static const std::vector<Sound> sounds = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS);
  return sounds;
}

// Bytes of this very program: machine code, tables, strings.
std::vector<std::uint8_t> ProgramBytes(std::size_t at, std::size_t count) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.size() < at + count) at = 0;
  return {all.begin() + static_cast<std::ptrdiff_t>(at),
          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + count))};
}

struct Piece {
  std::vector<std::uint8_t> Bytes;  // the program's bytes, then the piece from Bit on
  std::uint64_t Bit = 0;
  std::vector<std::uint8_t> Encoded;
};

Piece MakePiece(const Sound& sound, const Reading& format, std::uint64_t lead, unsigned phase, double seconds) {
  Piece p;
  p.Bytes = ProgramBytes(4096, lead);
  p.Encoded = corpus::Encode(sound, format, sound.Frames() / 5, static_cast<std::size_t>(seconds * sound.Rate), 0.618034);
  p.Bit = 8 * lead + phase;
  corpus::PlaceBits(p.Bytes, p.Bit, p.Encoded);
  return p;
}

TEST(Guess, FindsSpeechInEveryReading) {
  ASSERT_FALSE(Speech().empty()) << "scripts/make-corpus made no speech (espeak-ng and sox installed?)";
  unsigned cases = 0, top1 = 0;
  for (const Reading& base : corpus::AllFormats()) {
    for (const std::uint16_t channels : {1, 2, 6}) {
      {
        // Every format both on byte bounds and between them.
        const unsigned phase = cases % 2 == 0 ? 0 : 5;
        Reading format = base;
        format.Channels = channels;
        const std::uint64_t lead = 37 + 13 * cases;
        const Piece p = MakePiece(Speech()[cases % Speech().size()], format, lead, phase, 1.2);
        SCOPED_TRACE(corpus::FormatName(format) + " x" + std::to_string(channels) + " phase " + std::to_string(phase));
        const Guess g = GuessBytes(p.Bytes, 0, 3);
        ASSERT_FALSE(g.Ranked.empty());
        bool inTop3 = false;
        for (const Hypothesis& h : g.Ranked) inTop3 = inTop3 || corpus::SameReading(h.Reading, format, p.Bit);
        EXPECT_TRUE(inTop3) << "best: " << corpus::FormatName(g.Ranked[0].Reading) << " x"
                            << g.Ranked[0].Reading.Channels << " skip " << g.Ranked[0].Reading.Skip << " +"
                            << g.Ranked[0].Reading.OffsetBits;
        EXPECT_TRUE(g.Audio);
        ++cases;
        top1 += corpus::SameReading(g.Ranked[0].Reading, format, p.Bit) ? 1 : 0;
      }
    }
  }
  EXPECT_GE(top1, cases * 95 / 100) << top1 << " of " << cases << " right at the top";
}

// The frame sizes the scan's pre-filter names: only readings of those
// frames are scored, and the right one is still found among them.
TEST(Guess, OnlyTheNamedFramesAreScored) {
  ASSERT_FALSE(Speech().empty());
  Reading format;
  format.Bits = 16;
  format.Channels = 3;  // 6-byte frames
  const Piece p = MakePiece(Speech()[0], format, 100, 0, 1.0);
  std::vector<std::span<const std::uint8_t>> windows;
  for (const ByteWindow& w : GuessWindows(p.Bytes.size())) windows.push_back(std::span(p.Bytes).subspan(w.Offset, w.Length));
  for (const std::uint64_t frames : {std::uint64_t{1} << 5, std::uint64_t{1} << 5 | std::uint64_t{1} << 63}) {
    const Guess g = GuessReadings(windows, 0, 0, GuessPhases::all, frames);
    ASSERT_FALSE(g.Ranked.empty());
    for (const Hypothesis& h : g.Ranked) EXPECT_TRUE(FrameBytes(h.Reading) == 6 || FrameBytes(h.Reading) == 64);
    EXPECT_TRUE(corpus::SameReading(g.Ranked[0].Reading, format, p.Bit)) << corpus::FormatName(g.Ranked[0].Reading);
  }
  const Guess five = GuessReadings(windows, 0, 0, GuessPhases::all, std::uint64_t{1} << 4);
  ASSERT_FALSE(five.Ranked.empty());
  for (const Hypothesis& h : five.Ranked) EXPECT_EQ(FrameBytes(h.Reading), 5u);
}

TEST(Guess, DataThatIsNoSoundIsNotAudio) {
  std::mt19937_64 random(23);
  std::vector<std::uint8_t> noise(256 * 1024);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  std::string text;
  while (text.size() < 200000) text += "The guess looks at windows of the range; each reading is scored by what it saves.\n";
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } rows[] = {
      {"random bytes", noise},
      {"this program", ProgramBytes(0, 1 << 20)},
      {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"zeros", std::vector<std::uint8_t>(100000, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Guess g = GuessBytes(row.bytes);
    EXPECT_FALSE(g.Audio) << corpus::FormatName(g.Ranked.front().Reading) << " score " << g.Ranked.front().Score;
  }
}

// The reading's skip and bit delay, applied as convert applies them, give
// back the samples as they were written, on a sample bound.
TEST(Guess, PlacementIsWhatTheBitDelayUndoes) {
  ASSERT_FALSE(Speech().empty());
  const std::vector<Reading> formats = corpus::AllFormats();
  for (const std::size_t f : {std::size_t{0}, std::size_t{5}, std::size_t{6}, std::size_t{13}}) {
    for (const unsigned phase : {0u, 1u, 4u, 7u}) {
      Reading format = formats[f];
      format.Channels = 2;
      const Piece p = MakePiece(Speech()[phase % Speech().size()], format, 1001, phase, 1.0);
      SCOPED_TRACE(corpus::FormatName(format) + " phase " + std::to_string(phase));
      const Guess g = GuessBytes(p.Bytes, 0, 1);
      ASSERT_TRUE(corpus::SameReading(g.Ranked[0].Reading, format, p.Bit));
      const Reading& r = g.Ranked[0].Reading;
      EXPECT_LE(r.OffsetBits, 16u);
      std::vector<std::uint8_t> out(p.Bytes.begin() + static_cast<std::ptrdiff_t>(r.Skip), p.Bytes.end());
      DelayBits(out, r.OffsetBits, 0);
      // The piece's first byte lands within the output's first samples, on
      // a sample bound, and every byte after it is the piece's.
      const std::uint64_t at = (p.Bit + r.OffsetBits - 8 * r.Skip) / 8;
      EXPECT_EQ((p.Bit + r.OffsetBits - 8 * r.Skip) % 8, 0u);
      EXPECT_EQ(at % SampleBytes(format), 0u);
      ASSERT_LE(at + 16, out.size());
      EXPECT_TRUE(std::equal(p.Encoded.begin() + 1, p.Encoded.end() - 1, out.begin() + static_cast<std::ptrdiff_t>(at + 1)));
    }
  }
}

TEST(Guess, WindowsAreBoundedWhateverTheSize) {
  for (const std::uint64_t size : {std::uint64_t{100}, std::uint64_t{65536}, std::uint64_t{65537},
                                   std::uint64_t{1} << 30, std::uint64_t{4} << 40}) {
    SCOPED_TRACE(size);
    std::uint64_t total = 0;
    const std::vector<ByteWindow> windows = GuessWindows(size);
    EXPECT_LE(windows.size(), kGuessWindows);
    for (const ByteWindow& w : windows) {
      EXPECT_LE(w.Offset + w.Length, size);
      EXPECT_EQ(w.Offset % 24, 0u);  // one alignment means the same in every window
      total += w.Length;
    }
    EXPECT_EQ(total, std::min<std::uint64_t>(size, kGuessWindows * kGuessWindowBytes));
  }
  EXPECT_TRUE(GuessWindows(0).empty());
}

TEST(Guess, TooShortARangeTellsNothing) {
  const std::vector<std::uint8_t> bytes(kGuessMinBytes - 1, 0x55);
  const Guess g = GuessBytes(bytes);
  EXPECT_TRUE(g.Ranked.empty());
  EXPECT_FALSE(g.Audio);
}

TEST(ReadingOptions, NameAiffWhereWavCannotDeclareTheSamples) {
  const auto reading = [](SampleEncoding e, std::uint16_t bits, bool isSigned, ByteOrder order) {
    Reading r;
    r.Encoding = e;
    r.Bits = bits;
    r.Signed = isSigned;
    r.Order = order;
    r.Channels = 2;
    return r;
  };
  const struct {
    Reading r;
    bool aiff;
  } rows[] = {
      {reading(SampleEncoding::pcm, 8, false, ByteOrder::little), false},
      {reading(SampleEncoding::pcm, 8, true, ByteOrder::little), true},
      {reading(SampleEncoding::pcm, 16, true, ByteOrder::little), false},
      {reading(SampleEncoding::pcm, 24, true, ByteOrder::big), true},
      {reading(SampleEncoding::ieeeFloat, 64, true, ByteOrder::big), true},
      {reading(SampleEncoding::ulaw, 8, true, ByteOrder::big), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(corpus::FormatName(row.r));
    const std::vector<std::string> o = ReadingOptions(row.r);
    EXPECT_EQ(std::find(o.begin(), o.end(), "aiff") != o.end(), row.aiff);
    EXPECT_EQ(o[1], EncodingName(row.r.Encoding));
    EXPECT_EQ(o[3], std::to_string(row.r.Bits));
  }
  Reading placed = rows[2].r;
  placed.Skip = 7;
  placed.OffsetBits = 3;
  const std::vector<std::string> o = ReadingOptions(placed);
  EXPECT_EQ(std::vector<std::string>(o.end() - 4, o.end()),
            (std::vector<std::string>{"--skip", "7", "--offset-bits", "3"}));
}

}  // namespace
}  // namespace sonalt
