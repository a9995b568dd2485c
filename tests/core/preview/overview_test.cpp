// The overview's per-column extremes against a model that walks every frame
// of what convert writes, and a worked example.
#include <gtest/gtest.h>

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
  const Overview o = ComputeOverview(DataView(source, {0, 0, 1}), {1, 8}, 4, 1);
  ASSERT_EQ(o.Cells.size(), 4u);
  EXPECT_EQ(o.At(0, 0), (MinMax{-32768, 32512}));
  EXPECT_EQ(o.At(1, 0), (MinMax{-256, 256}));
  EXPECT_EQ(o.At(2, 0), (MinMax{-118 * 256, -108 * 256}));
  EXPECT_EQ(o.At(3, 0), (MinMax{0, 0}));
  // More columns than frames: the columns that hold no frame stay empty.
  const Overview wide = ComputeOverview(DataView(source, {0, 0, 1}), {1, 8}, 25, 1);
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
                ComputeOverview(DataView(source, {skip, bits, state.BlockAlign}), state.Layout, columns, size.threads);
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

}  // namespace
}  // namespace sonalt::preview
