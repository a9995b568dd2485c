// Each cell of the offset sweep shows the samples that convert writes with
// the cell's offset and leading-delete count, around the chosen input byte.
#include <gtest/gtest.h>

#include "core/preview/sweep.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

TEST(SweepTest, SkipOfAnAlignment) {
  EXPECT_EQ(SweepSkip(0, 0, 4), 0u);
  EXPECT_EQ(SweepSkip(7, 0, 4), 4u);
  EXPECT_EQ(SweepSkip(7, 3, 4), 7u);
  EXPECT_EQ(SweepSkip(9, 1, 2), 9u);
  EXPECT_EQ(SweepSkip(9, 0, 1), 9u);
}

TEST(SweepTest, EveryCellIsWhatConvertWritesWithItsSettings) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(2001, 17);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const std::uint32_t frames = 24;
  for (const test::PanelCase& state : test::kPanelStates) {
    if (!state.Pcm) continue;
    const std::uint32_t fb = state.Layout.FrameBytes();
    for (std::uint32_t currentSkip : {0u, 5u}) {
      // Before the copied bytes, inside, and so near the end that cells run short.
      for (std::uint64_t inputPos : {std::uint64_t{0}, std::uint64_t{1037}, std::uint64_t{1990}}) {
        const std::vector<SweepCell> cells = RenderSweep(source, state.Layout, currentSkip, inputPos, frames);
        ASSERT_EQ(cells.size(), 17u * fb);
        for (const SweepCell& cell : cells) {
          SCOPED_TRACE(testing::Message() << state.Name << ", skip " << currentSkip << ", at " << inputPos
                                          << ", cell offset " << cell.OffsetBits << " alignment " << cell.Alignment);
          EXPECT_EQ(cell.TopDeleteSize, SweepSkip(currentSkip, cell.Alignment, fb));
          EXPECT_EQ(cell.DataPosition % fb, 0u);
          const test::Bytes& data = converted.Data(state, cell.OffsetBits, cell.TopDeleteSize);
          // The model: frames of the converted data from the cell's frame,
          // decoded as the panel's samples.
          std::vector<std::int16_t> expected;
          const std::uint64_t want = inputPos > cell.TopDeleteSize ? (inputPos - cell.TopDeleteSize) / fb * fb : 0;
          EXPECT_EQ(cell.DataPosition, want);
          for (std::uint64_t frame = want; frame + fb <= data.size() && frame < want + frames * fb; frame += fb) {
            for (std::uint64_t at = frame; at < frame + fb; at += state.Layout.Bits / 8) {
              expected.push_back(state.Layout.Bits == 8 ? static_cast<std::int16_t>((data[at] - 128) * 256)
                                                        : static_cast<std::int16_t>(data[at] | (data[at + 1] << 8)));
            }
          }
          EXPECT_EQ(cell.Samples, expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sonalt::preview
