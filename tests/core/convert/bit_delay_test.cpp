#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>
#include <span>
#include <vector>

#include "convert_test_support.h"
#include "core/convert/bit_delay.h"
#include "core/convert/conversion_writer.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::RandomBytes;
using testing_support::StreamDelayed;

// The data bytes followed by the tail bytes the carry gives.
Bytes DelayWithTail(Bytes data, unsigned bits, Isa isa = ChosenIsa()) {
  const std::uint16_t carry = DelayBits(data, bits, 0, isa);
  const std::size_t tail = bits == 0 ? 0 : (bits - 1) / 8 + 1;
  if (tail >= 1) data.push_back(static_cast<std::uint8_t>(carry));
  if (tail >= 2) data.push_back(static_cast<std::uint8_t>(carry >> 8));
  return data;
}

// The defining word rule, as literally as it reads: 16-bit little-endian
// words with a running carry, then the odd last byte.
Bytes WordRule(Bytes data, unsigned b) {
  std::uint32_t carry = 0;
  const std::size_t words = data.size() / 2;
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint32_t w = data[2 * i] | (data[2 * i + 1] << 8);
    const std::uint32_t out = ((w << b) | carry) & 0xFFFFu;
    carry = w >> (16 - b);
    data[2 * i] = static_cast<std::uint8_t>(out);
    data[2 * i + 1] = static_cast<std::uint8_t>(out >> 8);
  }
  if (data.size() % 2 == 1) {
    const std::uint32_t v = (static_cast<std::uint32_t>(data.back()) << b) | carry;
    data.back() = static_cast<std::uint8_t>(v);
    carry = v >> 8;
  }
  const std::size_t tail = (b - 1) / 8 + 1;
  data.push_back(static_cast<std::uint8_t>(carry));
  if (tail == 2) data.push_back(static_cast<std::uint8_t>(carry >> 8));
  return data;
}

// The kernels of every module (the bit delay's here, the text parser's)
// are compiled for a level's list and run where the processor has that
// list: a misspelt name there would switch a kernel off everywhere, and a
// narrower level must never need what a wider one lacks.
TEST(KernelChoiceTest, EveryLevelListsKnownFeaturesAndContainsTheOnesBelow) {
  std::vector<std::string_view> below;
  for (const Isa isa : kAllIsas) {
    SCOPED_TRACE(IsaName(isa));
    EXPECT_EQ(IsaNamed(IsaName(isa)), isa);
    std::vector<std::string_view> names;
    std::string_view list = IsaFeatures(isa);
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      names.push_back(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    for (const std::string_view name : names) EXPECT_TRUE(KnownFeature(name)) << name;
    for (const std::string_view name : below) {
      // sse2 is part of every x86-64 processor the wider levels run on.
      if (name != "sse2") {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
      }
    }
    below = names;
    EXPECT_EQ(IsaRuns(isa), isa <= ChosenIsa());
  }
  EXPECT_FALSE(IsaNamed("avx3").has_value());
  EXPECT_FALSE(ProcessorHas("sse2,nosuchfeature"));
}

TEST(BitDelayTest, WorkedExamples) {
  struct Row {
    unsigned bits;
    Bytes data;
    Bytes expected;  // data, then tail
  };
  const Row kRows[] = {
      {4, {0x12, 0x34}, {0x20, 0x41, 0x03}},
      {4, {0x12, 0x34, 0x56}, {0x20, 0x41, 0x63, 0x05}},
      {12, {0x12, 0x34, 0x56}, {0x00, 0x20, 0x41, 0x63, 0x05}},
      {8, {0xAA, 0xBB, 0xCC}, {0x00, 0xAA, 0xBB, 0xCC}},
      {16, {0xAA, 0xBB, 0xCC}, {0x00, 0x00, 0xAA, 0xBB, 0xCC}},
      {3, {0xB7}, {0xB8, 0x05}},  // (B << 3) mod 256, B >> 5
      {0, {0x12, 0x34}, {0x12, 0x34}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.bits << " bits, " << row.data.size() << " bytes");
    EXPECT_EQ(DelayWithTail(row.data, row.bits), row.expected);
  }
}

// Random lengths around the word sizes and the chunk size, every delay and
// every kernel that runs here: the same bytes as the whole data taken as one
// bit stream, and as the word rule.
TEST(BitDelayTest, EqualsTheBitStreamForEveryOffset) {
  std::mt19937 gen(20261220);
  std::vector<std::size_t> lengths = {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65};
  std::uniform_int_distribution<std::size_t> any(1, 5000);
  for (int i = 0; i < 12; ++i) lengths.push_back(any(gen) | 1);  // odd lengths
  for (int i = 0; i < 6; ++i) lengths.push_back(any(gen));
  for (const Isa isa : RunningIsas()) {
    for (unsigned bits = 1; bits <= 16; ++bits) {
      for (const std::size_t n : lengths) {
        SCOPED_TRACE(testing::Message() << IsaName(isa) << ", " << bits << " bits, " << n << " bytes");
        const Bytes data = RandomBytes(n, static_cast<std::uint32_t>(bits * 100000 + n));
        const Bytes delayed = DelayWithTail(data, bits, isa);
        ASSERT_EQ(delayed, StreamDelayed(data, bits));
        ASSERT_EQ(delayed, WordRule(data, bits));
      }
    }
  }
}

// The worker delays a 4 MiB chunk and then the rest with the carry of the
// chunk; cut anywhere, the stream is the same.
TEST(BitDelayTest, CarryRunsAcrossSpansCutAnywhere) {
  for (const std::size_t n : {kChunkBytes, kChunkBytes + 1, kChunkBytes + 2, kChunkBytes + 13}) {
    for (const unsigned bits : {1u, 5u, 8u, 11u, 16u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << n << " bytes");
      const Bytes data = RandomBytes(n, static_cast<std::uint32_t>(n + bits));
      Bytes split = data;
      const auto first = std::span<std::uint8_t>(split).first(kChunkBytes);
      const auto rest = std::span<std::uint8_t>(split).subspan(kChunkBytes);
      std::uint16_t carry = DelayBits(first, bits, 0);
      carry = DelayBits(rest, bits, carry);
      split.push_back(static_cast<std::uint8_t>(carry));
      if (bits > 8) split.push_back(static_cast<std::uint8_t>(carry >> 8));
      ASSERT_EQ(split, StreamDelayed(data, bits));
    }
  }
  std::mt19937 gen(7);
  const Bytes data = RandomBytes(777, 3);
  for (int round = 0; round < 50; ++round) {
    const unsigned bits = 1 + gen() % 16;
    Bytes cut = data;
    std::uint16_t carry = 0;
    for (std::size_t at = 0; at < cut.size();) {
      const std::size_t len = std::min<std::size_t>(cut.size() - at, gen() % 40);
      carry = DelayBits(std::span<std::uint8_t>(cut).subspan(at, len), bits, carry);
      at += len;
    }
    cut.push_back(static_cast<std::uint8_t>(carry));
    if (bits > 8) cut.push_back(static_cast<std::uint8_t>(carry >> 8));
    ASSERT_EQ(cut, StreamDelayed(data, bits)) << bits << " bits, round " << round;
  }
}

}  // namespace
}  // namespace sonalt
