#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "convert_test_support.h"
#include "core/convert/bit_advance.h"
#include "core/convert/bit_delay.h"
#include "core/convert/conversion_writer.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::RandomBytes;
using testing_support::StreamDelayed;

// The stream model: bit j of the result is bit j + b of the data, zero past
// its end.
Bytes StreamAdvanced(const Bytes& data, unsigned b) {
  Bytes out(data.size(), 0);
  for (std::size_t j = 0; j + b < 8 * data.size(); ++j) {
    const std::size_t k = j + b;
    if ((data[k / 8] >> (k % 8)) & 1u) out[j / 8] |= static_cast<std::uint8_t>(1u << (j % 8));
  }
  return out;
}

// The two bytes at `at` of the stream as its next word; 0 past the end.
std::uint16_t NextWord(const Bytes& stream, std::size_t at) {
  const unsigned lo = at < stream.size() ? stream[at] : 0;
  const unsigned hi = at + 1 < stream.size() ? stream[at + 1] : 0;
  return static_cast<std::uint16_t>(lo | hi << 8);
}

TEST(BitAdvanceTest, UndoesTheWorkedDelays) {
  struct Row {
    unsigned bits;
    Bytes delayed;   // the delay's worked examples: data, then tail
    Bytes expected;  // the data, then the tail shifted down to zeros
  };
  const Row kRows[] = {
      {4, {0x20, 0x41, 0x03}, {0x12, 0x34, 0x00}},
      {12, {0x00, 0x20, 0x41, 0x63, 0x05}, {0x12, 0x34, 0x56, 0x00, 0x00}},
      {16, {0x00, 0x00, 0xAA, 0xBB, 0xCC}, {0xAA, 0xBB, 0xCC, 0x00, 0x00}},
      {3, {0xB8, 0x05}, {0xB7, 0x00}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.bits);
    Bytes b = row.delayed;
    AdvanceBits(b, row.bits, 0);
    EXPECT_EQ(b, row.expected);
  }
}

// Every kernel against the model, for lengths around the word and vector
// sizes, with and without following bytes.
TEST(BitAdvanceTest, EveryKernelEqualsTheStreamModel) {
  std::vector<std::size_t> lengths = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 71, 72, 73};
  std::mt19937 gen(12);
  for (int i = 0; i < 10; ++i) lengths.push_back(1 + gen() % 3000);
  for (unsigned bits = 0; bits <= 16; ++bits) {
    for (const std::size_t n : lengths) {
      const Bytes stream = RandomBytes(n + 2, static_cast<std::uint32_t>(bits * 7919 + n));
      const Bytes expected = [&] {
        Bytes all = StreamAdvanced(stream, bits);
        return Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
      }();
      for (const Isa isa : RunningIsas()) {
        SCOPED_TRACE(testing::Message() << IsaName(isa) << ", " << bits << " bits, " << n << " bytes");
        Bytes data(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
        AdvanceBits(data, bits, NextWord(stream, n), isa);
        ASSERT_EQ(data, expected);
      }
    }
  }
}

// Delay, pad to a frame, undo: the input comes back, then zeros, for data
// that ends inside a frame.
TEST(BitAdvanceTest, DelayThenAdvanceGivesBackTheInput) {
  for (const unsigned bits : {0u, 1u, 7u, 8u, 9u, 15u, 16u}) {
    for (const std::size_t n : {1u, 2u, 3u, 5u, 8u, 13u, 4095u, 4097u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << n << " bytes");
      const Bytes input = RandomBytes(n, static_cast<std::uint32_t>(n * 31 + bits));
      Bytes wav = StreamDelayed(input, bits);
      ASSERT_EQ(wav.size(), n + (bits == 0 ? 0 : (bits - 1) / 8 + 1));
      wav.resize((wav.size() + 5) / 6 * 6, 0);  // a frame of 6 bytes (stereo 24 bit)
      AdvanceBits(wav, bits, 0);
      EXPECT_TRUE(std::equal(input.begin(), input.end(), wav.begin()));
      EXPECT_TRUE(std::all_of(wav.begin() + static_cast<std::ptrdiff_t>(n), wav.end(), [](auto x) { return x == 0; }));
    }
  }
}

// The restore reads 4 MiB chunks: the delay written chunk by chunk and
// undone chunk by chunk, each chunk given the next one's first two bytes,
// and cut anywhere at random, gives back the input.
TEST(BitAdvanceTest, ChunksCutAnywhereGiveTheWholeStream) {
  for (const std::size_t n : {kChunkBytes - 1, kChunkBytes + 1, kChunkBytes + 13}) {
    for (const unsigned bits : {1u, 8u, 11u, 16u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << n << " bytes");
      const Bytes input = RandomBytes(n, static_cast<std::uint32_t>(n + bits));
      Bytes wav = input;
      std::uint16_t carry = DelayBits(std::span<std::uint8_t>(wav).first(std::min(n, kChunkBytes)), bits, 0);
      if (n > kChunkBytes) carry = DelayBits(std::span<std::uint8_t>(wav).subspan(kChunkBytes), bits, carry);
      wav.push_back(static_cast<std::uint8_t>(carry));
      if (bits > 8) wav.push_back(static_cast<std::uint8_t>(carry >> 8));
      const Bytes original = wav;
      const std::size_t first = std::min(wav.size(), kChunkBytes);
      AdvanceBits(std::span<std::uint8_t>(wav).first(first), bits, NextWord(original, first));
      AdvanceBits(std::span<std::uint8_t>(wav).subspan(first), bits, 0);
      ASSERT_TRUE(std::equal(input.begin(), input.end(), wav.begin()));
    }
  }
  std::mt19937 gen(99);
  const Bytes stream = RandomBytes(999, 5);
  const std::vector<Isa> isas = RunningIsas();
  for (int round = 0; round < 60; ++round) {
    const unsigned bits = gen() % 17;
    Bytes cut = stream;
    for (std::size_t at = 0; at < cut.size();) {
      const std::size_t len = std::min<std::size_t>(cut.size() - at, gen() % 50);
      AdvanceBits(std::span<std::uint8_t>(cut).subspan(at, len), bits, NextWord(stream, at + len),
                  isas[static_cast<std::size_t>(round) % isas.size()]);
      at += len;
    }
    ASSERT_EQ(cut, StreamAdvanced(stream, bits)) << bits << " bits, round " << round;
  }
}

}  // namespace
}  // namespace sonalt
