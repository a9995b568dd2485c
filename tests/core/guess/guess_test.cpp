// The guess against speech in every reading, inside bytes of a real program;
// data that is no sound; and the placement a reading names, checked through
// the bit delay that convert applies.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "core/convert/bit_delay.h"
#include "core/guess/guess.h"
#include "core/guess/ms_adpcm.h"
#include "tests/core/guess/labelled_corpus.h"

namespace sonalt {
namespace {

using corpus::Sound;

// Loaded on the first call and shared by the tests after it, since making the corpus can mean
// running a script. The list is empty when that failed, so tests assert on it before they index it
// or take a remainder by its size.
const std::vector<Sound>& Speech() {
  static const std::vector<Sound> sounds = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS);
  return sounds;
}

// Bytes of this very program: machine code, tables, strings.
std::vector<std::uint8_t> ProgramBytes(std::size_t at, std::size_t count) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A program too short for the wanted place is read from its start instead. If it is shorter than
  // count altogether, fewer bytes come back.
  if (all.size() < at + count) at = 0;
  return {all.begin() + static_cast<std::ptrdiff_t>(at),
          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + count))};
}

// One test case: the host bytes with the encoded speech laid into them, and the truth to hold a
// guess against.
struct Piece {
  std::vector<std::uint8_t> Bytes;  // the program's bytes, then the piece from Bit on
  std::uint64_t Bit = 0;
  std::vector<std::uint8_t> Encoded;
};

// Puts the encoded speech behind lead bytes of the program, phase bits further on. With lead 37
// and phase 5 the piece starts at bit 8 * 37 + 5 = 301. The sound is taken from a fifth of the way
// in, and PlaceBits grows the host to hold it, so the piece ends the range.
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
        // AllFormats leaves the channels to the caller, so each base format is copied and run with
        // 1, 2 and 6 channels.
        Reading format = base;
        format.Channels = channels;
        // The lead grows by 13 bytes with each case, so the pieces start at changing alignments
        // and no fixed skip could pass them all.
        const std::uint64_t lead = 37 + 13 * cases;
        const Piece p = MakePiece(Speech()[cases % Speech().size()], format, lead, phase, 1.2);
        SCOPED_TRACE(corpus::FormatName(format) + " x" + std::to_string(channels) + " phase " + std::to_string(phase));
        const Guess g = GuessBytes(p.Bytes, 0, 3);
        ASSERT_FALSE(g.Ranked.empty());
        bool inTop3 = false;
        // The right reading may stand anywhere among the three asked for; how often it comes first
        // is counted separately in top1.
        for (const Hypothesis& h : g.Ranked) inTop3 = inTop3 || corpus::SameReading(h.Reading, format, p.Bit);
        EXPECT_TRUE(inTop3) << "best: " << corpus::FormatName(g.Ranked[0].Reading) << " x"
                            << g.Ranked[0].Reading.Channels << " skip " << g.Ranked[0].Reading.Skip << " +"
                            << g.Ranked[0].Reading.OffsetBits;
        EXPECT_TRUE(g.Audio);
        EXPECT_NE(g.Ranked[0].Reading.Encoding, SampleEncoding::adpcm) << "samples taken for MS-ADPCM blocks";
        ++cases;
        top1 += corpus::SameReading(g.Ranked[0].Reading, format, p.Bit) ? 1 : 0;
      }
    }
  }
  // Fourteen formats with three channel counts make 42 cases. 42 * 95 / 100 is 39 in whole
  // numbers, so up to three cases may have the right reading below the top.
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
  // The windows are views into the piece's bytes, so p has to outlive each call that takes them.
  for (const ByteWindow& w : GuessWindows(p.Bytes.size())) windows.push_back(std::span(p.Bytes).subspan(w.Offset, w.Length));
  // Bit n - 1 of the mask names frames of n bytes: bit 5 stands for the piece's 6-byte frames and
  // bit 63 for 64-byte ones. The second mask checks that the top bit works and does not push out
  // the right reading.
  for (const std::uint64_t frames : {std::uint64_t{1} << 5, std::uint64_t{1} << 5 | std::uint64_t{1} << 63}) {
    const Guess g = GuessReadings(windows, 0, 0, GuessPhases::all, frames);
    ASSERT_FALSE(g.Ranked.empty());
    for (const Hypothesis& h : g.Ranked) EXPECT_TRUE(FrameBytes(h.Reading) == 6 || FrameBytes(h.Reading) == 64);
    EXPECT_TRUE(corpus::SameReading(g.Ranked[0].Reading, format, p.Bit)) << corpus::FormatName(g.Ranked[0].Reading);
  }
  // Bit 4 names 5-byte frames, which the piece does not have. Readings still come back, and the
  // filter must hold for them although a better frame size was left out.
  const Guess five = GuessReadings(windows, 0, 0, GuessPhases::all, std::uint64_t{1} << 4);
  ASSERT_FALSE(five.Ranked.empty());
  for (const Hypothesis& h : five.Ranked) EXPECT_EQ(FrameBytes(h.Reading), 5u);
}

TEST(Guess, DataThatIsNoSoundIsNotAudio) {
  // The seed is fixed and the generator's sequence is set by the standard, so the noise is the
  // same on each run.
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
    // Readings are still ranked for such data; what must be false is the verdict that the best of
    // them is sound.
    EXPECT_FALSE(g.Audio) << corpus::FormatName(g.Ranked.front().Reading) << " score " << g.Ranked.front().Score;
  }
}

// The reading's skip and bit delay, applied as convert applies them, give
// back the samples as they were written, on a sample bound.
TEST(Guess, PlacementIsWhatTheBitDelayUndoes) {
  ASSERT_FALSE(Speech().empty());
  const std::vector<Reading> formats = corpus::AllFormats();
  // These indexes rest on the order of AllFormats: unsigned 8 bit, 16 bit big-endian, 24 bit
  // little-endian and 64 bit float big-endian. That gives samples of 1, 2, 3 and 8 bytes.
  for (const std::size_t f : {std::size_t{0}, std::size_t{5}, std::size_t{6}, std::size_t{13}}) {
    for (const unsigned phase : {0u, 1u, 4u, 7u}) {
      Reading format = formats[f];
      format.Channels = 2;
      const Piece p = MakePiece(Speech()[phase % Speech().size()], format, 1001, phase, 1.0);
      SCOPED_TRACE(corpus::FormatName(format) + " phase " + std::to_string(phase));
      const Guess g = GuessBytes(p.Bytes, 0, 1);
      // An assertion and not an expectation, because the placement worked out below means nothing
      // for a wrong reading.
      ASSERT_TRUE(corpus::SameReading(g.Ranked[0].Reading, format, p.Bit));
      const Reading& r = g.Ranked[0].Reading;
      EXPECT_LE(r.OffsetBits, 16u);
      // Does by hand what a conversion does with the placement: first drop Skip bytes, then delay
      // the rest by OffsetBits.
      std::vector<std::uint8_t> out(p.Bytes.begin() + static_cast<std::ptrdiff_t>(r.Skip), p.Bytes.end());
      DelayBits(out, r.OffsetBits, 0);
      // The piece's first byte lands within the output's first samples, on
      // a sample bound, and every byte after it is the piece's.
      const std::uint64_t at = (p.Bit + r.OffsetBits - 8 * r.Skip) / 8;
      EXPECT_EQ((p.Bit + r.OffsetBits - 8 * r.Skip) % 8, 0u);
      EXPECT_EQ(at % SampleBytes(format), 0u);
      // Also guards the comparison below: were Skip past the piece, the unsigned difference would
      // wrap to a huge value and the test would stop here.
      ASSERT_LE(at + 16, out.size());
      EXPECT_TRUE(std::equal(p.Encoded.begin() + 1, p.Encoded.end() - 1, out.begin() + static_cast<std::ptrdiff_t>(at + 1)));
    }
  }
}

// MS-ADPCM as sox writes it, in each of its block sizes (the rate decides
// them), inside a program's bytes: the guess names the blocks and the first
// whole one, and its options declare them.
TEST(Guess, TellsMsAdpcmBlocksAsSoxWritesThem) {
  ASSERT_FALSE(Speech().empty());
  const struct {
    unsigned rate;
    std::uint16_t channels;
    std::uint32_t blockAlign;
  } rows[] = {{8000, 1, 256},  {22050, 1, 512},  {44100, 1, 1024}, {96000, 1, 2048},
              {8000, 2, 512}, {22050, 2, 1024}, {44100, 2, 2048}, {96000, 2, 4096}};
  constexpr std::size_t kLead = 1001;
  unsigned n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.rate) + " Hz x" + std::to_string(row.channels));
    // A copy, because its rate is overwritten. The samples are not resampled; the new rate just
    // makes sox choose the block size the row expects.
    corpus::Sound sound = Speech()[n++ % Speech().size()];
    sound.Rate = row.rate;
    Reading format;
    format.Encoding = SampleEncoding::adpcm;
    format.Bits = 4;
    format.Channels = row.channels;
    // Fills in format.BlockAlign from the file sox wrote, so the assertion on the block size has
    // to come after this call.
    const std::vector<std::uint8_t> blocks = corpus::EncodeAdpcm(sound, format, 0, sound.Frames(), 0.618034);
    ASSERT_FALSE(blocks.empty()) << "sox wrote no MS-ADPCM";
    ASSERT_EQ(format.BlockAlign, row.blockAlign);
    std::vector<std::uint8_t> bytes = ProgramBytes(4096, kLead);
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    // Program bytes after the blocks as well, so the guess cannot count on the sound reaching the
    // end of the range.
    const std::vector<std::uint8_t> after = ProgramBytes(200000, 3000);
    bytes.insert(bytes.end(), after.begin(), after.end());

    const Guess g = GuessBytes(bytes, 0, 3);
    ASSERT_FALSE(g.Ranked.empty());
    const Reading& best = g.Ranked[0].Reading;
    EXPECT_TRUE(g.Audio);
    EXPECT_EQ(best.Encoding, SampleEncoding::adpcm) << corpus::FormatName(best);
    EXPECT_EQ(best.Channels, row.channels);
    EXPECT_EQ(best.BlockAlign, row.blockAlign);
    // Stricter than SameReading, which accepts a start whole blocks away: here it must be the very
    // first block.
    EXPECT_EQ(best.Skip, kLead);
    const std::vector<std::string> o = ReadingOptions(best);
    // The first eight strings are four options with their values, so their order is checked along
    // with their content.
    EXPECT_EQ(std::vector<std::string>(o.begin(), o.begin() + 8),
              (std::vector<std::string>{"--encoding", "adpcm", "--bits", "4", "--channels", std::to_string(row.channels),
                                        "--block-align", std::to_string(row.blockAlign)}));
    // The scan's check of a stretch: the blocks pass, the program does not.
    EXPECT_TRUE(ScoreReading(best, std::span(bytes).subspan(kLead / 2), kLead / 2).Audio);
    EXPECT_FALSE(ScoreReading(best, ProgramBytes(8192, 65536), 8192).Audio);
  }
}

// The blocks decode to the samples sox decodes from its own file, and
// every block of it has a head an encoder writes; a predictor or a delta
// no encoder writes is no head.
TEST(MsAdpcm, DecodesBlocksAsSoxDoes) {
  ASSERT_FALSE(Speech().empty());
  // The process id keeps test programs that run at the same time from writing over each other's
  // file.
  const std::string wav = ::testing::TempDir() + "sonalt-adpcm-" + std::to_string(::getpid()) + ".wav";
  for (const std::uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Reading format;
    format.Encoding = SampleEncoding::adpcm;
    format.Bits = 4;
    format.Channels = channels;
    const std::vector<std::uint8_t> blocks = corpus::EncodeAdpcm(Speech()[0], format, 0, Speech()[0].Frames(), 0.9, wav);
    ASSERT_FALSE(blocks.empty());
    const std::string raw = wav + ".raw";
    // Has sox decode its own file to plain 16-bit little-endian samples, the reference for our
    // decoder.
    ASSERT_EQ(std::system(("sox '" + wav + "' -t raw -e signed -b 16 -L '" + raw + "'").c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    std::remove(wav.c_str());

    std::vector<std::int64_t> ours;
    unsigned heads = 0, blockCount = 0;
    // The last block may be shorter than BlockAlign, so its span is cut at the end of the data.
    for (std::size_t at = 0; at < blocks.size(); at += format.BlockAlign, ++blockCount) {
      const auto block = std::span(blocks).subspan(at, std::min<std::size_t>(format.BlockAlign, blocks.size() - at));
      heads += AdpcmHeadValid(block, channels) ? 1 : 0;
      DecodeAdpcmBlock(block, channels, ours);
    }
    EXPECT_EQ(heads, blockCount);
    // Two bytes make one sample. Both sides hold the channels interleaved, so the counts match
    // without dividing by the channels.
    ASSERT_EQ(ours.size(), decoded.size() / 2);
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // The bytes go through uint8_t first; a negative char would otherwise spread its sign over
      // the upper bits. The bytes FE FF give 0xFFFE, which is -2.
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(decoded[2 * i]) |
                                                    static_cast<std::uint8_t>(decoded[2 * i + 1]) << 8);
      ASSERT_EQ(ours[i], sample) << "sample " << i;
    }
    std::vector<std::uint8_t> bad(blocks.begin(), blocks.begin() + format.BlockAlign);
    // A block starts with one predictor byte for each channel, so the last one is at channels - 1.
    // MS-ADPCM has seven standard predictors, 0 to 6, which makes 7 the first value outside.
    bad[channels - 1] = 7;  // the last channel's predictor
    EXPECT_FALSE(AdpcmHeadValid(bad, channels));
    bad.assign(blocks.begin(), blocks.begin() + format.BlockAlign);
    // The deltas follow the predictors as little-endian 16-bit words, so the first is at index
    // channels. 15 is just under 16, the smallest delta an encoder uses.
    bad[channels] = 15;  // the first channel's delta
    bad[channels + 1] = 0;
    EXPECT_FALSE(AdpcmHeadValid(bad, channels));
  }
}

TEST(Guess, WindowsAreBoundedWhateverTheSize) {
  // GuessWindows gets a size and no bytes, so even 4 TiB costs nothing to try. 65536 and 65537
  // check a size and the one right after it.
  for (const std::uint64_t size : {std::uint64_t{100}, std::uint64_t{65536}, std::uint64_t{65537},
                                   std::uint64_t{1} << 30, std::uint64_t{4} << 40}) {
    SCOPED_TRACE(size);
    std::uint64_t total = 0;
    const std::vector<ByteWindow> windows = GuessWindows(size);
    EXPECT_LE(windows.size(), kGuessWindows);
    for (const ByteWindow& w : windows) {
      EXPECT_LE(w.Offset + w.Length, size);
      // 24 is a multiple of each sample size in use: 1, 2, 3, 4 and 8 bytes.
      EXPECT_EQ(w.Offset % 24, 0u);  // one alignment means the same in every window
      total += w.Length;
    }
    // A range below the limit is covered in full; a larger one uses up the whole allowance.
    EXPECT_EQ(total, std::min<std::uint64_t>(size, kGuessWindows * kGuessWindowBytes));
  }
  EXPECT_TRUE(GuessWindows(0).empty());
}

TEST(Guess, TooShortARangeTellsNothing) {
  // One byte under the minimum, the largest range that must still give an empty list.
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
    // Options and values alternate, so index 1 is the value of the encoding and index 3 that of
    // the bits.
    EXPECT_EQ(o[1], EncodingName(row.r.Encoding));
    EXPECT_EQ(o[3], std::to_string(row.r.Bits));
  }
  Reading placed = rows[2].r;
  placed.Skip = 7;
  placed.OffsetBits = 3;
  const std::vector<std::string> o = ReadingOptions(placed);
  // Skip and delay come last, which is why they are read from the end: the number of options
  // before them can differ between readings.
  EXPECT_EQ(std::vector<std::string>(o.end() - 4, o.end()),
            (std::vector<std::string>{"--skip", "7", "--offset-bits", "3"}));
}

}  // namespace
}  // namespace sonalt
