// The overview's per-column extremes against a model that walks every frame
// of what convert writes (for ADPCM, of libsndfile's decoding of it), and a
// worked example.
#include <gtest/gtest.h>

#include <atomic>

#include "core/preview/overview.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

// Frame f of F lies in column ceil((f + 1) N / F) - 1: the last column
// whose first frame floor(c F / N) is at most f.
Overview ModelOverview(const test::Bytes& data, SampleLayout l, std::uint32_t columns) {
  Overview o;
  o.Columns = columns;
  o.Channels = l.Channels;
  o.Cells.assign(static_cast<std::size_t>(columns) * l.Channels, MinMax{});
  const std::uint64_t frames = data.size() / l.FrameBytes();
  for (std::uint64_t f = 0; f < frames; ++f) {
    const std::uint64_t c = ((f + 1) * columns - 1) / frames;
    for (std::uint32_t ch = 0; ch < l.Channels; ++ch) {
      const std::uint8_t* p = &data[f * l.FrameBytes() + ch * l.Bits / 8];
      const int v = l.Bits == 8 ? (p[0] - 128) * 256 : static_cast<std::int16_t>(p[0] | (p[1] << 8));
      MinMax& m = o.Cells[c * l.Channels + ch];
      m.Min = static_cast<std::int16_t>(std::min<int>(m.Min, v));
      m.Max = static_cast<std::int16_t>(std::max<int>(m.Max, v));
    }
  }
  return o;
}

TEST(OverviewTest, AWorkedExample) {
  // Mono 8 bit, 10 frames in 4 columns: frames 0-1, 2-4, 5-6, 7-9.
  const test::Bytes data = {0, 255, 128, 129, 127, 10, 20, 128, 128, 128};
  const MemoryByteSource source(data);
  const Overview o = ComputeOverview(DataView(source, test::FrameConversion(0, 0, 1)), {1, 8}, 4, 1);
  ASSERT_EQ(o.Cells.size(), 4u);
  EXPECT_EQ(o.At(0, 0), (MinMax{-32768, 32512}));
  EXPECT_EQ(o.At(1, 0), (MinMax{-256, 256}));
  EXPECT_EQ(o.At(2, 0), (MinMax{-118 * 256, -108 * 256}));
  EXPECT_EQ(o.At(3, 0), (MinMax{0, 0}));
  // More columns than frames: the columns that hold no frame stay empty.
  const Overview wide = ComputeOverview(DataView(source, test::FrameConversion(0, 0, 1)), {1, 8}, 25, 1);
  int empty = 0;
  for (const MinMax& m : wide.Cells) empty += m.Empty();
  EXPECT_EQ(empty, 15);
}

TEST(OverviewTest, ColumnsMatchTheModelOfTheConvertedDataForThePcmStates) {
  test::Converted converted;
  struct Size {
    std::size_t bytes;
    unsigned threads;
    std::vector<std::uint32_t> offsets, skips, columns;
  };
  // A small file on one thread in many ways; one past the threaded
  // threshold on four threads, in fewer.
  const Size sizes[] = {{20011, 1, {0, 5, 16}, {0, 3}, {1, 7, 1920}}, {(5 << 20) + 13, 4, {0, 13}, {3}, {7, 1920}}};
  for (const Size& size : sizes) {
    const test::Bytes input = test::TestBytes(size.bytes, 11);
    converted.SetInput(input);
    const MemoryByteSource source(input);
    for (const test::PanelCase& state : test::kPanelStates) {
      if (!state.Pcm) continue;
      for (std::uint32_t bits : size.offsets) {
        for (std::uint32_t skip : size.skips) {
          const test::Bytes& data = converted.Data(state, bits, skip);
          for (std::uint32_t columns : size.columns) {
            SCOPED_TRACE(testing::Message() << state.Name << ", offset " << bits << ", skip " << skip << ", "
                                            << columns << " columns, " << size.bytes << " bytes");
            const Overview got =
                ComputeOverview(DataView(source, test::FrameConversion(skip, bits, state.BlockAlign)), state.Layout, columns, size.threads);
            EXPECT_TRUE(got == ModelOverview(data, state.Layout, columns));
          }
        }
      }
    }
  }
}

TEST(OverviewTest, ChunksCutAnywhereGiveTheOneShotResult) {
  const test::Bytes data = test::TestBytes(40000, 5);
  const SampleLayout layout{2, 16};
  const Overview whole = ModelOverview(data, layout, 300);
  for (std::size_t chunk : {1u, 3u, 4093u, 40000u}) {
    SCOPED_TRACE(chunk);
    OverviewBuilder b(layout, data.size() / layout.FrameBytes(), 300);
    for (std::size_t at = 0; at < data.size(); at += chunk) {
      b.Add(std::span(data).subspan(at, std::min(chunk, data.size() - at)));
    }
    EXPECT_EQ(b.FramesTaken(), 10000u);
    EXPECT_TRUE(b.Result() == whole);
  }
}

Conversion AdpcmRequest(std::uint32_t bits, std::uint32_t skip) { return test::ConversionFor(test::kPanelStates[0], bits, skip); }

SourceOpener OpenerFor(const ByteSource& input, const Conversion& request) {
  return [&input, request] {
    PlayOpenError error{};
    std::string detail;
    return PlaySource::Open(input, request, error, detail);
  };
}

// One source read straight through, as the preview did before threads.
Overview SinglePass(PlaySource& source, std::uint32_t columns) {
  OverviewBuilder builder({2, 16}, source.Frames(), columns);
  test::Bytes chunk(4000);
  while (const std::size_t n = source.Read(chunk)) builder.Add(std::span(chunk).first(n));
  EXPECT_EQ(builder.FramesTaken(), source.Frames());
  return builder.Result();
}

// Blocks of 1024 bytes hold 1012 frames; the sizes end on a block, inside
// one (a short last block), inside a block's head (no frames from it), and
// before the first block ends.
TEST(OverviewTest, TheThreadedAdpcmOverviewIsTheDecodedFilesForAnyThreadCount) {
  test::Converted converted;
  const test::PanelCase& state = test::kPanelStates[0];
  for (const std::size_t bytes : {3u * 1024, 5u * 1024 + 301, 7u * 1024 + 5, 777u}) {
    const test::Bytes input = test::TestBytes(bytes, 17);
    converted.SetInput(input);
    const MemoryByteSource source(input);
    for (std::uint32_t bits : {0u, 5u}) {
      for (std::uint32_t skip : {0u, 3u}) {
        const Conversion request = AdpcmRequest(bits, skip);
        const test::Bytes& decoded = converted.Decoded(state, bits, skip);
        auto single = OpenerFor(source, request)();
        ASSERT_TRUE(single);
        EXPECT_EQ(DecodeBlockFrames(single->HeaderBytes()), 1012u);
        for (std::uint32_t columns : {1u, 7u, 64u}) {
          const Overview model = ModelOverview(decoded, {2, 16}, columns);
          single->Seek(0);
          const Overview once = SinglePass(*single, columns);
          for (unsigned threads = 1; threads <= 4; ++threads) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, offset " << bits << ", skip " << skip << ", "
                                            << columns << " columns, " << threads << " threads");
            const std::optional<Overview> got = ComputeDecodedOverview(OpenerFor(source, request), columns, threads);
            ASSERT_TRUE(got);
            EXPECT_TRUE(*got == once);
            EXPECT_TRUE(*got == model);
          }
        }
      }
    }
  }
}

// Stereo ADPCM blocks of small steps, block k starting with a larger step
// than block k - 1, so that blocks differ in their extremes (noise reaches
// the full scale in every block).
test::Bytes GrowingBlocks(std::size_t blocks, std::size_t tail) {
  test::Bytes b(blocks * 1024 + tail);
  std::uint32_t r = 7;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::size_t k = i / 1024, at = i % 1024;
    r = r * 1103515245 + 12345;
    const std::uint8_t small[] = {0x0, 0x1, 0x2, 0xE, 0xF};
    b[i] = static_cast<std::uint8_t>(small[(r >> 16) % 5] << 4 | small[(r >> 24) % 5]);
    if (at < 14) b[i] = 0;                                               // predictor 0, samples 0
    if (at == 2 || at == 4) b[i] = static_cast<std::uint8_t>(16 + k * 24);  // the step, low byte
  }
  return b;
}

// The first look holds only frames the exact one holds, in their columns;
// with enough blocks per column it is the exact one.
TEST(OverviewTest, TheSampledAdpcmOverviewLiesWithinTheExactOne) {
  const test::Bytes input = GrowingBlocks(40, 100);
  const MemoryByteSource source(input);
  const SourceOpener open = OpenerFor(source, AdpcmRequest(0, 0));
  for (std::uint32_t columns : {1u, 9u, 30u}) {
    SCOPED_TRACE(testing::Message() << columns << " columns");
    const std::optional<Overview> exact = ComputeDecodedOverview(open, columns, 3);
    ASSERT_TRUE(exact);
    for (unsigned threads : {1u, 4u}) {
      const std::optional<Overview> first = ComputeSampledDecodedOverview(open, columns, 1, threads);
      ASSERT_TRUE(first);
      ASSERT_EQ(first->Cells.size(), exact->Cells.size());
      int differ = 0;
      for (std::size_t i = 0; i < exact->Cells.size(); ++i) {
        const MinMax& a = first->Cells[i];
        const MinMax& b = exact->Cells[i];
        EXPECT_FALSE(a.Empty()) << "cell " << i;
        EXPECT_GE(a.Min, b.Min) << "cell " << i;
        EXPECT_LE(a.Max, b.Max) << "cell " << i;
        differ += !(a == b);
      }
      if (columns < 30) {
        EXPECT_GT(differ, 0) << "with fewer blocks read than the file has";
      }
      EXPECT_TRUE(ComputeSampledDecodedOverview(open, columns, 41, threads) == exact);
    }
  }
}

TEST(OverviewTest, TheDecodedOverviewGivesUpWhenAsked) {
  // Several chunks of frames for each of two threads.
  const test::Bytes input = test::TestBytes(2 << 20, 2);
  const MemoryByteSource source(input);
  const SourceOpener open = OpenerFor(source, AdpcmRequest(0, 0));
  std::atomic<int> asked{0};
  const GiveUp later = [&] { return ++asked > 3; };
  EXPECT_FALSE(ComputeDecodedOverview(open, 16, 2, later));
  EXPECT_GT(asked.load(), 3);
  EXPECT_FALSE(ComputeSampledDecodedOverview(open, 16, 1, 2, [] { return true; }));
  EXPECT_FALSE(ComputeDecodedOverview([] { return std::unique_ptr<PlaySource>(); }, 16, 2));
}

}  // namespace
}  // namespace sonalt::preview
