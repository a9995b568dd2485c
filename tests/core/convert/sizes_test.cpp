#include <gtest/gtest.h>

#include <cstdint>

#include "core/convert/sizes.h"
#include "core/wave/wave_header.h"

namespace sonalt {
namespace {

TEST(ConversionSizesTest, WorkedExamples) {
  struct Row {
    std::uint64_t inputLength;
    std::uint32_t topDeleteSize;
    std::uint32_t offsetBits;
    std::uint32_t blockAlign;
    ConversionSizes expected;  // DataLength, OffsetBytes, PadBytes, ExtraBytes, DataSize
  };
  constexpr Row kRows[] = {
      {10, 3, 5, 4, {7, 1, 0, 1, 8}},
      {10, 0, 0, 4, {10, 0, 2, 2, 12}},
      {3, 0, 12, 2, {3, 2, 1, 3, 6}},
      {3, 0, 8, 1, {3, 1, 0, 1, 4}},
      {3, 0, 16, 1, {3, 2, 0, 2, 5}},
      {1, 0, 3, 4, {1, 1, 2, 3, 4}},
      {4, 0, 16, 4, {4, 2, 2, 4, 8}},  // ExtraBytes never above 5
      {7, 0, 9, 4, {7, 2, 3, 5, 12}},
      {10, 0, 4, 3, {10, 1, 0, 0, 10}},  // an abnormal block align: no tail, no padding
      {(5ull << 30) + 1, 1, 0, 2, {5ull << 30, 0, 0, 0, 5ull << 30}},  // 64-bit lengths
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.inputLength << " - " << row.topDeleteSize << ", "
                                    << row.offsetBits << " bits, align " << row.blockAlign);
    EXPECT_EQ(ComputeSizes(row.inputLength, row.topDeleteSize, row.offsetBits, row.blockAlign), row.expected);
  }
}

TEST(ConversionSizesTest, OffsetBytesByBits) {
  constexpr std::uint32_t kExpected[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
  for (std::uint32_t bits = 0; bits <= 16; ++bits) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(OffsetBytes(bits), kExpected[bits]);
    if (bits > 0) {
      EXPECT_EQ(OffsetBytes(bits), bits / 9 + 1);  // the preparation's own formula
    }
  }
}

TEST(ConversionSizesTest, DataSizeIsAlwaysAMultipleOfTheBlockAlign) {
  for (std::uint32_t align : {1u, 2u, 4u}) {
    for (std::uint32_t bits = 0; bits <= 16; ++bits) {
      for (std::uint64_t length = 1; length < 12; ++length) {
        EXPECT_EQ(ComputeSizes(length, 0, bits, align).DataSize % align, 0u)
            << "align " << align << " bits " << bits << " length " << length;
      }
    }
  }
}

TEST(WavLimitTest, RiffSizeMustFitThirtyTwoBits) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFull;
  EXPECT_TRUE(FitsRiffSize(kMax - kPcmBaseSize, kPcmBaseSize));
  EXPECT_FALSE(FitsRiffSize(kMax - kPcmBaseSize + 1, kPcmBaseSize));
  EXPECT_TRUE(FitsRiffSize(kMax - kAdpcmBaseSize, kAdpcmBaseSize));
  EXPECT_FALSE(FitsRiffSize(kMax - kAdpcmBaseSize + 1, kAdpcmBaseSize));

  // A file of 4 GiB or more once wrapped into a small, wrong size.
  EXPECT_FALSE(FitsWavFile(4ull << 30, 0, 0, 1, kPcmBaseSize));
  EXPECT_FALSE(FitsWavFile(6ull << 30, 0, 0, 1, kPcmBaseSize));
  // The tail counts: one bit of delay pushes the largest input over.
  EXPECT_TRUE(FitsWavFile(kMax - kPcmBaseSize, 0, 0, 1, kPcmBaseSize));
  EXPECT_FALSE(FitsWavFile(kMax - kPcmBaseSize, 0, 1, 1, kPcmBaseSize));
  EXPECT_TRUE(FitsWavFile(kMax - kPcmBaseSize + 7, 7, 0, 1, kPcmBaseSize));  // the dropped bytes do not count
  EXPECT_FALSE(FitsWavFile(kMax - kAdpcmBaseSize + 1, 0, 0, 1, kAdpcmBaseSize));
}

}  // namespace
}  // namespace sonalt
