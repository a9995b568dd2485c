// The sizes of one conversion as the one description plans them: the worked
// examples of the panel's states, the delay's bytes, the padding to whole
// frames, 64-bit lengths and the RIFF limit.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/convert/conversion_stream.h"
#include "core/wave/wave_header.h"

namespace sonalt {
namespace {

// The panel's states by their frame: 1 mono 8 bit, 2 stereo 8 bit, 4
// stereo 16 bit.
Conversion WithFrame(std::uint32_t frame, std::uint32_t skip, unsigned offsetBits,
                     ContainerChoice choice = ContainerChoice::automatic) {
  Conversion c;
  c.Format.Encoding = SampleEncoding::pcm;
  c.Format.Channels = frame == 1 ? 1 : 2;
  c.Format.Bits = frame == 4 ? 16 : 8;
  c.Skip = skip;
  c.OffsetBits = offsetBits;
  c.Choice = choice;
  return c;
}

TEST(ConversionSizesTest, WorkedExamples) {
  struct Row {
    std::uint64_t inputLength;
    std::uint32_t skip;
    unsigned offsetBits;
    std::uint32_t frame;
    DataSizes expected;  // DataLength, OffsetBytes, PadBytes, DataSize
  };
  constexpr Row kRows[] = {
      {10, 3, 5, 4, {7, 1, 0, 8}},
      {10, 0, 0, 4, {10, 0, 2, 12}},
      {3, 0, 12, 2, {3, 2, 1, 6}},
      {3, 0, 8, 1, {3, 1, 0, 4}},
      {3, 0, 16, 1, {3, 2, 0, 5}},
      {1, 0, 3, 4, {1, 1, 2, 4}},
      {4, 0, 16, 4, {4, 2, 2, 8}},  // the delay's bytes and padding never above 5
      {7, 0, 9, 4, {7, 2, 3, 12}},
      {(5ull << 30) + 1, 1, 0, 2, {5ull << 30, 0, 0, 5ull << 30}},  // 64-bit lengths
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.inputLength << " - " << row.skip << ", " << row.offsetBits
                                    << " bits, frame " << row.frame);
    const ConversionPlan plan = PlanConversion(WithFrame(row.frame, row.skip, row.offsetBits), row.inputLength);
    ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
    EXPECT_EQ(*plan.Wave.Sizes, row.expected);
  }
}

TEST(ConversionSizesTest, DelayBytesAndWholeFrames) {
  for (const std::uint32_t frame : {1u, 2u, 4u}) {
    for (unsigned bits = 0; bits <= kMaxOffsetBits; ++bits) {
      for (std::uint64_t length = 1; length < 12; ++length) {
        SCOPED_TRACE(testing::Message() << "frame " << frame << " bits " << bits << " length " << length);
        const DataSizes s = *PlanConversion(WithFrame(frame, 0, bits), length).Wave.Sizes;
        EXPECT_EQ(s.OffsetBytes, bits == 0 ? 0u : bits <= 8 ? 1u : 2u);
        EXPECT_EQ(s.DataSize % frame, 0u);
        EXPECT_LT(s.PadBytes, frame);
      }
    }
  }
}

TEST(ConversionSizesTest, RiffSizeMustFitThirtyTwoBits) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFull;
  const auto refused = [](std::uint64_t length, std::uint32_t skip, unsigned bits) {
    return PlanConversion(WithFrame(1, skip, bits, ContainerChoice::never), length).Refusal ==
           ConversionRefusal::tooLargeForRiff;
  };
  // A file of 4 GiB or more once wrapped into a small, wrong size.
  EXPECT_TRUE(refused(4ull << 30, 0, 0));
  EXPECT_TRUE(refused(6ull << 30, 0, 0));
  // The tail counts: one bit of delay pushes the largest input over.
  EXPECT_FALSE(refused(kMax - kPcmBaseSize, 0, 0));
  EXPECT_TRUE(refused(kMax - kPcmBaseSize, 0, 1));
  EXPECT_FALSE(refused(kMax - kPcmBaseSize + 7, 7, 0));  // the dropped bytes do not count
  // Past the limit the automatic choice writes RF64 instead.
  EXPECT_EQ(PlanConversion(WithFrame(1, 0, 0), 6ull << 30).Wave.Layout.Form, Container::rf64);
}

}  // namespace
}  // namespace sonalt
