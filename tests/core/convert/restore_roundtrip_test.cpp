// The way there and back at the engine's level: the layout's header, the
// data delayed chunk by chunk with its tail and padding, the chunk reader
// finding the data again, the delay undone chunk by chunk with the two
// bytes that follow each chunk, cut to the original length.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "convert_test_support.h"
#include "core/convert/bit_advance.h"
#include "core/convert/bit_delay.h"
#include "core/convert/conversion_writer.h"
#include "core/wave/wave_layout.h"
#include "core/wave/wave_reader.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::RandomBytes;

// What a file writer writes for the plan, a chunk at a time.
Bytes Write(const WavePlan& plan, const Bytes& input, unsigned bits, std::size_t chunk) {
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  Bytes file(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(WriteWaveHeader(plan.Layout, h)));
  std::uint16_t carry = 0;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + chunk)));
    carry = DelayBits(piece, bits, carry);
    file.insert(file.end(), piece.begin(), piece.end());
  }
  const std::uint8_t tail[2] = {static_cast<std::uint8_t>(carry), static_cast<std::uint8_t>(carry >> 8)};
  file.insert(file.end(), tail, tail + plan.Sizes->OffsetBytes);
  file.insert(file.end(), plan.Sizes->PadBytes, 0);
  return file;
}

// What the restore reads back: each chunk with the two bytes after it.
Bytes Restore(const Bytes& file, unsigned bits, std::uint64_t length, std::size_t chunk) {
  const WaveReadResult r = ReadWaveInfo(file);
  EXPECT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
  const std::uint64_t take = std::min(length, r.Info.DataLength);
  const auto data = std::span<const std::uint8_t>(file).subspan(r.Info.DataOffset, r.Info.DataLength);
  Bytes out;
  for (std::uint64_t at = 0; at < take; at += chunk) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, take - at));
    Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    const std::uint16_t next = static_cast<std::uint16_t>((at + n < data.size() ? data[at + n] : 0) |
                                                          (at + n + 1 < data.size() ? data[at + n + 1] << 8 : 0));
    AdvanceBits(piece, bits, next);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

TEST(RestoreRoundTripTest, ConvertThenRestoreGivesBackTheInput) {
  struct Row {
    SampleEncoding encoding;
    std::uint16_t bits, channels;
    ContainerChoice choice;
  };
  const Row kRows[] = {{SampleEncoding::pcm, 16, 2, ContainerChoice::automatic},
                       {SampleEncoding::adpcm, 4, 2, ContainerChoice::automatic},
                       {SampleEncoding::pcm, 24, 3, ContainerChoice::always},
                       {SampleEncoding::ieeeFloat, 64, 5, ContainerChoice::automatic},
                       {SampleEncoding::ulaw, 8, 1, ContainerChoice::always}};
  for (const Row& row : kRows) {
    for (const unsigned bits : {0u, 1u, 7u, 8u, 16u}) {
      for (const std::size_t n : {1u, 2u, 3u, 7u, 4097u, 10001u}) {
        SCOPED_TRACE(testing::Message() << EncodingName(row.encoding) << " " << row.bits << "x" << row.channels
                                        << ", " << bits << " bits, " << n << " bytes");
        WaveRequest request;
        request.Format.Encoding = row.encoding;
        request.Format.Bits = row.bits;
        request.Format.Channels = row.channels;
        request.OffsetBits = bits;
        request.Choice = row.choice;
        request.DataLength = n;
        const WavePlan plan = PlanWave(request);
        ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
        const Bytes input = RandomBytes(n, static_cast<std::uint32_t>(n * 17 + bits));
        const Bytes file = Write(plan, input, bits, 1000);
        ASSERT_EQ(file.size(), HeaderBytes(plan.Layout) + plan.Sizes->DataSize);
        ASSERT_EQ(Restore(file, bits, n, 999), input);
        // Without the length the padding follows: the input, then zeros.
        const Bytes all = Restore(file, bits, ~std::uint64_t{0}, 4096);
        ASSERT_EQ(all.size(), plan.Sizes->DataSize);
        ASSERT_TRUE(std::equal(input.begin(), input.end(), all.begin()));
        ASSERT_TRUE(std::all_of(all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), [](auto x) { return x == 0; }));
      }
    }
  }
}

// 4 MiB chunks as the worker and the restore use them.
TEST(RestoreRoundTripTest, AcrossTheWorkersChunks) {
  const std::size_t n = kChunkBytes + 4099;
  const Bytes input = RandomBytes(n, 77);
  for (const unsigned bits : {5u, 16u}) {
    SCOPED_TRACE(bits);
    WaveRequest request;
    request.OffsetBits = bits;
    request.DataLength = n;
    const WavePlan plan = PlanWave(request);
    ASSERT_EQ(Restore(Write(plan, input, bits, kChunkBytes), bits, n, kChunkBytes), input);
  }
}

}  // namespace
}  // namespace sonalt
