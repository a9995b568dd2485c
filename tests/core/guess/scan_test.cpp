// The scan over a file made of real program bytes, zeros, text, noise and
// speech: the kinds in order, the speech found with both ends within a block
// and read right; and short regions folded into the one before them.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/guess/guess.h"
#include "core/guess/scan.h"
#include "tests/core/guess/labelled_corpus.h"

namespace sonalt {
namespace {

using corpus::MemorySource;

// Classifies the whole buffer in one call and hands the looks to the builder; BuildRegions then
// goes back to the bytes themselves through source. MemorySource keeps only a reference, so bytes
// must outlive the call. A minLength of 1 keeps even the shortest region.
std::vector<Region> Scan(const std::vector<std::uint8_t>& bytes, std::uint64_t minLength, unsigned threads = 1) {
  std::vector<BlockLook> looks;
  ClassifyBlocks(bytes, looks);
  RegionBuilder builder;
  builder.Add(looks);
  MemorySource source(bytes);
  return BuildRegions(builder, bytes.size(), source, minLength, threads);
}

// The running test program itself serves as real machine code, read through Linux's /proc. A
// program shorter than size is filled up with zeros by the resize, a longer one is cut. Two calls
// give the same leading bytes.
std::vector<std::uint8_t> ProgramBytes(std::size_t size) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(size);
  return bytes;
}

// The positions are unsigned, so the smaller is taken from the larger; a plain a - b would wrap to
// a huge number when a lies before b.
std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// For failure messages. Best is dereferenced here, so the regions passed must hold a reading.
std::string Described(const std::vector<const Region*>& regions) {
  std::string out;
  for (const Region* r : regions)
    out += std::to_string(r->Start) + ".." + std::to_string(r->End) + " " + corpus::FormatName(*r->Best) + " ch" +
           std::to_string(r->Best->Channels) + "; ";
  return out;
}

TEST(Scan, FindsSpeechAmongOtherData) {
  const std::vector<corpus::Sound> speech = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS);
  ASSERT_FALSE(speech.empty()) << "scripts/make-corpus made no speech (espeak-ng and sox installed?)";
  std::vector<std::uint8_t> bytes = ProgramBytes(300 * 1024);
  // The parts are laid end to end, each start taken from the size so far: program bytes up to
  // 307200, zeros up to 372736, then text.
  const std::uint64_t zerosAt = bytes.size();
  bytes.resize(bytes.size() + 64 * 1024, 0);
  const std::uint64_t textAt = bytes.size();
  // Whole lines are added, without their closing null, so the text may run past 64 KiB: 1093 lines
  // of 60 bytes make 65580.
  while (bytes.size() < textAt + 64 * 1024) {
    const char line[] = "Regions of one kind: audio, zeros, text, compressed, other.\n";
    bytes.insert(bytes.end(), line, line + sizeof line - 1);
  }
  // A gap of 1000 bytes of 0x90 parts the text from the speech, so the speech's start is not also
  // the text's end.
  const std::uint64_t pieceAt = bytes.size() + 1000;
  bytes.resize(pieceAt, 0x90);
  Reading format;
  format.Encoding = SampleEncoding::pcm;
  format.Bits = 16;
  format.Channels = 2;
  const std::vector<std::uint8_t> piece =
      corpus::Encode(speech[0], format, 0, std::min<std::size_t>(speech[0].Frames(), 2 * speech[0].Rate), 0.5);
  // The piece starts at the present end of bytes, so PlaceBits grows the vector by it and the size
  // afterwards is the piece's end.
  corpus::PlaceBits(bytes, 8 * pieceAt, piece);
  const std::uint64_t pieceEnd = bytes.size();
  std::mt19937_64 random(5);
  for (int i = 0; i < 200 * 1024; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));

  const std::vector<Region> regions = Scan(bytes, 1);
  std::vector<const Region*> audio;
  for (const Region& r : regions) {
    if (r.Kind == RegionKind::audio) audio.push_back(&r);
    // The edges need not fall on block bounds. One block of slack at the start and 4 KiB at the
    // end pick out the region that covers the body of the zeros; the text below is treated alike.
    if (r.Start <= zerosAt + kScanBlockBytes && r.End >= zerosAt + 60 * 1024) {
      EXPECT_EQ(r.Kind, RegionKind::zeros);
    }
    if (r.Start <= textAt + kScanBlockBytes && r.End >= textAt + 60 * 1024) {
      EXPECT_EQ(r.Kind, RegionKind::text);
    }
  }
  // Exactly one: speech split in two fails here, and so does other data taken for audio. It must
  // stop the test, as audio[0] is used below.
  ASSERT_EQ(audio.size(), 1u) << Described(audio);
  EXPECT_LE(Distance(audio[0]->Start, pieceAt), kScanBlockBytes);
  EXPECT_LE(Distance(audio[0]->End, pieceEnd), kScanBlockBytes);
  ASSERT_TRUE(audio[0]->Best);
  EXPECT_TRUE(corpus::SameReading(*audio[0]->Best, format, 8 * pieceAt));
  // Skip is compared with Start directly, as both count bytes from the start of the file.
  EXPECT_GE(audio[0]->Best->Skip, audio[0]->Start);
  EXPECT_EQ(regions.back().Kind, RegionKind::compressed);
  EXPECT_EQ(regions.back().End, bytes.size());
  // Regions must meet without gap or overlap; with the check above they reach exactly to the last
  // byte.
  for (std::size_t i = 1; i < regions.size(); ++i) EXPECT_EQ(regions[i].Start, regions[i - 1].End);
}

// Pieces a few bits off the byte, among a program's bytes: companded 8-bit
// samples need their exact phase, floats' bytes look smooth only with their
// exponent and first mantissa bits together. Each is found with both ends
// within a block, the same on one thread and on four.
TEST(Scan, FindsPiecesOffTheByte) {
  const std::vector<corpus::Sound> speech = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS);
  ASSERT_FALSE(speech.empty()) << "scripts/make-corpus made no speech (espeak-ng and sox installed?)";
  struct Case {
    SampleEncoding Encoding;
    std::uint16_t Bits;
    ByteOrder Order;
    std::uint16_t Channels;
    unsigned Phase;
  };
  const Case cases[] = {
      {SampleEncoding::alaw, 8, ByteOrder::little, 2, 3},
      {SampleEncoding::ulaw, 8, ByteOrder::little, 1, 7},
      {SampleEncoding::ieeeFloat, 32, ByteOrder::big, 1, 6},
      {SampleEncoding::ieeeFloat, 32, ByteOrder::little, 2, 0},
      {SampleEncoding::pcm, 24, ByteOrder::little, 3, 2},
  };
  for (const Case& c : cases) {
    Reading format;
    format.Encoding = c.Encoding;
    format.Bits = c.Bits;
    format.Order = c.Order;
    format.Channels = c.Channels;
    SCOPED_TRACE(corpus::FormatName(format) + " ch" + std::to_string(c.Channels) + " phase " + std::to_string(c.Phase));
    std::vector<std::uint8_t> bytes = ProgramBytes(200 * 1024);
    // Well inside the 200 KiB of program bytes, so the piece is written over them and has real
    // code right before its first bit.
    const std::uint64_t pieceAt = 150 * 1024 + 333;
    const std::vector<std::uint8_t> piece =
        corpus::Encode(speech[1], format, 0, std::min<std::size_t>(speech[1].Frames(), 2 * speech[1].Rate), 0.6);
    corpus::PlaceBits(bytes, 8 * pieceAt + c.Phase, piece);
    // A piece off the byte spills into one more: 1000 bytes at phase 3 end at bit 8003, so they
    // touch 1001 bytes.
    const std::uint64_t pieceEnd = pieceAt + piece.size() + (c.Phase != 0 ? 1 : 0);
    const std::vector<std::uint8_t> tail = ProgramBytes(100 * 1024);
    // Drops what is left of the program bytes behind the piece, so that the tail follows it
    // directly.
    bytes.resize(pieceEnd);
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    const std::vector<Region> regions = Scan(bytes, 1);
    std::vector<const Region*> audio;
    for (const Region& r : regions)
      if (r.Kind == RegionKind::audio) audio.push_back(&r);
    ASSERT_EQ(audio.size(), 1u) << Described(audio);
    EXPECT_LE(Distance(audio[0]->Start, pieceAt), kScanBlockBytes);
    EXPECT_LE(Distance(audio[0]->End, pieceEnd), kScanBlockBytes);
    ASSERT_TRUE(audio[0]->Best);
    EXPECT_TRUE(corpus::SameReading(*audio[0]->Best, format, 8 * pieceAt + c.Phase));
    const std::vector<Region> threaded = Scan(bytes, 1, 4);
    // Checked before the loop, which indexes both lists by the count of the first.
    ASSERT_EQ(threaded.size(), regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
      EXPECT_EQ(threaded[i].Start, regions[i].Start);
      EXPECT_EQ(threaded[i].Kind, regions[i].Kind);
      EXPECT_EQ(threaded[i].Best, regions[i].Best);
    }
  }
}

// UTF-8 text of scripts above ASCII is text, not noise or other data.
TEST(Scan, Utf8TextIsText) {
  std::mt19937_64 random(11);
  const char* const words[] = {"音声", "ファイル", "領域", "を", "分けます", "。\n", "데이터", "소리"};
  std::vector<std::uint8_t> utf8;
  // Only whole words go in, so the text never ends within a character; it stops at the first word
  // that would pass 192 KiB. The fixed seed keeps the text the same on each run.
  for (std::string w = words[0]; utf8.size() + w.size() <= 192 * 1024; w = words[random() % 8])
    utf8.insert(utf8.end(), w.begin(), w.end());
  for (const Region& r : Scan(utf8, 1)) EXPECT_EQ(r.Kind, RegionKind::text) << r.Start << ".." << r.End;
}

TEST(Scan, ShortRegionsGoIntoTheOneBefore) {
  // zeros, one block of text, zeros: the text is shorter than minLength.
  std::vector<std::uint8_t> bytes(7 * kScanBlockBytes, 0);
  std::memset(bytes.data() + 3 * kScanBlockBytes, 'a', kScanBlockBytes);
  // With minLength 1 the three stretches stay apart: blocks 0 to 2, block 3, blocks 4 to 6.
  const std::vector<Region> kept = Scan(bytes, 1);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].Kind, RegionKind::text);
  // One block of text is now under the minimum of two. It joins the zeros before it, and the zeros
  // after it must join too, leaving a single region of seven blocks.
  const std::vector<Region> folded = Scan(bytes, 2 * kScanBlockBytes);
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(folded[0].Kind, RegionKind::zeros);
  EXPECT_EQ(folded[0].End, bytes.size());
}

}  // namespace
}  // namespace sonalt
