// Each cell of the offset sweep shows the samples a player gets from the
// WAV file convert writes with the cell's offset and leading-delete count,
// around the chosen input byte: the data chunk's own samples for PCM, and
// for ADPCM what libsndfile decodes from the written file.
#include <gtest/gtest.h>

#include "core/preview/sweep.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

// The sweep's request: the panel's offset does not matter, each cell has its own.
Conversion ConversionFor(const test::PanelCase& s, std::uint64_t skip) { return test::ConversionFor(s, 0, skip); }

TEST(SweepTest, SkipOfAnAlignment) {
  EXPECT_EQ(SweepSkip(0, 0, 4), 0u);
  EXPECT_EQ(SweepSkip(7, 0, 4), 4u);
  EXPECT_EQ(SweepSkip(7, 3, 4), 7u);
  EXPECT_EQ(SweepSkip(9, 1, 2), 9u);
  EXPECT_EQ(SweepSkip(9, 0, 1), 9u);
}

TEST(SweepTest, AdpcmFramesLieInTheirBlocks) {
  const WaveFormat adpcm = ConversionFor(test::kPanelStates[0], 0).Format;
  EXPECT_EQ(SweepAlignments(adpcm), 1u) << "one byte is one frame";
  struct Row {
    std::uint64_t Pos, Frame;
  };
  // The block header's samples, its first nibble byte, its last, the next block.
  for (const Row& row : {Row{0, 0}, Row{5, 0}, Row{6, 1}, Row{13, 1}, Row{14, 2}, Row{15, 3}, Row{1023, 1011},
                         Row{1024, 1012}, Row{1030, 1013}, Row{3 * 1024 + 500, 3 * 1012 + 488}}) {
    EXPECT_EQ(FrameAtDataPosition(adpcm, row.Pos), row.Frame) << "byte " << row.Pos;
  }
  for (std::uint64_t frame = 0; frame < 3 * 1012; ++frame) {
    ASSERT_EQ(FrameAtDataPosition(adpcm, FrameDataPosition(adpcm, frame)), frame);
    if (frame > 0) {
      ASSERT_LT(FrameDataPosition(adpcm, frame - 1), FrameDataPosition(adpcm, frame));
    }
  }
}

TEST(SweepTest, EveryCellIsWhatAPlayerGetsFromConvertsFileWithItsSettings) {
  test::Converted converted;
  // Several ADPCM blocks and a shorter last one.
  const test::Bytes input = test::TestBytes(5001, 17);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const std::uint32_t frames = 24;
  for (const test::PanelCase& state : test::kPanelStates) {
    const std::uint32_t alignments = state.Pcm ? state.Layout.FrameBytes() : 1;
    for (std::uint32_t currentSkip : {0u, 5u}) {
      // Before the copied bytes, inside, and so near the end that cells run
      // short: in the last, shorter ADPCM block (frames 4048 on), whose
      // frames are every one heard.
      struct At {
        std::uint64_t InputPos;
        std::uint64_t AdpcmFrame[2];  // the frame holding that byte, for each skip
      };
      for (const At& at : {At{0, {0, 0}}, At{1037, {1013, 1013}}, At{4090, {4042, 4037}}, At{4990, {4930, 4925}}}) {
        const std::vector<SweepCell> cells = RenderSweep(source, ConversionFor(state, currentSkip), at.InputPos, frames);
        ASSERT_EQ(cells.size(), 17u * alignments);
        for (std::size_t i = 0; i < cells.size(); ++i) {
          const SweepCell& cell = cells[i];
          SCOPED_TRACE(testing::Message() << state.Name << ", skip " << currentSkip << ", at " << at.InputPos
                                          << ", cell offset " << cell.OffsetBits << " alignment " << cell.Alignment);
          EXPECT_EQ(cell.OffsetBits, i % 17);
          EXPECT_EQ(cell.Alignment, i / 17);
          EXPECT_EQ(cell.Skip, SweepSkip(currentSkip, cell.Alignment, alignments));
          const std::uint64_t rel = at.InputPos > cell.Skip ? at.InputPos - cell.Skip : 0;
          // What the player gets, frame by frame.
          const test::Bytes& heard = state.Pcm ? converted.Data(state, cell.OffsetBits, cell.Skip)
                                               : converted.Decoded(state, cell.OffsetBits, cell.Skip);
          const std::uint32_t fb = state.Pcm ? alignments : 4;
          const std::uint32_t bits = state.Pcm ? state.Layout.Bits : 16;
          const std::uint64_t first = state.Pcm ? rel / fb : at.AdpcmFrame[currentSkip == 0 ? 0 : 1];
          EXPECT_EQ(cell.FirstFrame, first);
          if (state.Pcm) {
            EXPECT_EQ(cell.DataPosition, first * fb);
          }
          std::vector<std::int16_t> expected;
          for (std::uint64_t f = first; (f + 1) * fb <= heard.size() && f < first + frames; ++f) {
            for (std::uint64_t b = f * fb; b < (f + 1) * fb; b += bits / 8) {
              expected.push_back(bits == 8 ? static_cast<std::int16_t>((heard[b] - 128) * 256)
                                           : static_cast<std::int16_t>(heard[b] | (heard[b + 1] << 8)));
            }
          }
          if (at.InputPos == 1037) {
            ASSERT_EQ(expected.size(), std::size_t{frames} * fb / (bits / 8));
          }
          EXPECT_EQ(cell.Samples, expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sonalt::preview
