// The one producer of a conversion's bytes, against a model made of the
// layout's header and the bit delay as one bit stream, for buffers of any
// size, sources that give a few bytes at a time, streams of unknown length,
// inputs that end early, and a stop; and the restore producer giving the
// input back from what the producer made.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "convert_test_support.h"
#include "core/convert/conversion_stream.h"
#include "core/convert/restore_stream.h"
#include "core/wave/wave_reader.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::RandomBytes;
using testing_support::StreamDelayed;

// Gives at most step bytes a read, as a pipe does; the end after `ends`.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const Bytes& bytes, std::size_t step, std::size_t ends) : bytes_(bytes), step_(step), ends_(ends) {}
  std::size_t Read(std::span<std::uint8_t> dest) override {
    const std::size_t n = std::min({dest.size(), step_, ends_ - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, dest.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t step_;
  std::size_t ends_;
  std::size_t at_ = 0;
};

Bytes HeaderOf(const WaveLayout& layout) {
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(layout, h);
  return Bytes(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Drain(ConversionProducer& p, std::size_t buffer) {
  Bytes out;
  Bytes chunk(buffer);
  for (std::size_t n = p.Produce(chunk); n > 0; n = p.Produce(chunk)) out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

// The model: the copied bytes delayed as one stream, zeros to a frame.
Bytes ExpectedData(const Bytes& input, std::uint64_t skip, std::uint64_t count, unsigned bits, std::uint32_t frame) {
  Bytes data(input.begin() + static_cast<std::ptrdiff_t>(skip), input.begin() + static_cast<std::ptrdiff_t>(skip + count));
  Bytes out = StreamDelayed(data, bits);
  out.resize((out.size() + frame - 1) / frame * frame, 0);
  return out;
}

WaveFormat Format(SampleEncoding e, std::uint16_t bits, std::uint16_t channels) {
  WaveFormat f;
  f.Encoding = e;
  f.Bits = bits;
  f.Channels = channels;
  return f;
}

TEST(ConversionProducerTest, GivesTheHeaderThenTheDelayedBytesWhateverTheSpans) {
  const Bytes input = RandomBytes(10'007, 5);
  struct Row {
    WaveFormat format;
    unsigned bits;
    std::uint64_t skip;
    std::optional<std::uint64_t> length;
    std::size_t buffer, step;
  };
  const Row kRows[] = {
      {Format(SampleEncoding::pcm, 16, 2), 0, 0, std::nullopt, 4096, 4096},
      {Format(SampleEncoding::pcm, 16, 2), 5, 3, std::nullopt, 1, 7},
      {Format(SampleEncoding::pcm, 24, 5), 16, 0, 999, 13, 3},
      {Format(SampleEncoding::ieeeFloat, 64, 16), 9, 10'000, std::nullopt, 100, 1},
      {Format(SampleEncoding::adpcm, 4, 2), 8, 1, 5000, 65536, 65536},
      {Format(SampleEncoding::ulaw, 8, 1), 1, 0, 0, 2, 2},
  };
  for (const Row& row : kRows) {
    for (const bool known : {true, false}) {
      SCOPED_TRACE(testing::Message() << row.format.Channels << " ch " << row.format.Bits << " bit, delay " << row.bits
                                      << ", skip " << row.skip << ", buffer " << row.buffer << ", step " << row.step
                                      << (known ? ", known size" : ", stream"));
      Conversion c;
      c.Format = row.format;
      c.OffsetBits = row.bits;
      c.Skip = row.skip;
      c.Length = row.length;
      const ConversionPlan plan = PlanConversion(c, known ? std::optional<std::uint64_t>(input.size()) : std::nullopt);
      ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
      MemorySource source(input, row.step, input.size());
      ConversionProducer p(c, plan, source);
      const Bytes out = Drain(p, row.buffer);
      ASSERT_TRUE(p.Done());
      EXPECT_FALSE(p.CutShort());
      const std::uint64_t count = std::min<std::uint64_t>(row.length.value_or(input.size()), input.size() - row.skip);
      const Bytes data = ExpectedData(input, row.skip, count, row.bits, PadAlign(row.format));
      const Bytes header = HeaderOf(plan.Wave.Layout);
      ASSERT_EQ(out.size(), header.size() + data.size());
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
      EXPECT_TRUE(Bytes(out.begin() + static_cast<std::ptrdiff_t>(header.size()), out.end()) == data);
      EXPECT_EQ(p.FinalNeeded(), !known);
      if (known) continue;
      // The stream's final header: the layout's for what came, read back.
      const auto final = p.FinalHeader();
      Bytes mended(final.begin(), final.end());
      mended.insert(mended.end(), data.begin(), data.end());
      EXPECT_EQ(p.FinalLength(), mended.size());
      const WaveReadResult r = ReadWaveInfo(mended);
      ASSERT_EQ(r.Error, WaveReadError::none);
      EXPECT_EQ(r.Info.DataLength, data.size());
      EXPECT_FALSE(r.Info.SizeUnknown);
    }
  }
}

TEST(ConversionProducerTest, AnInputThatEndsEarlyOrAStopIsDescribedAsWritten) {
  const Bytes input = RandomBytes(1000, 6);
  Conversion c;
  c.OffsetBits = 3;
  const ConversionPlan plan = PlanConversion(c, input.size());
  {
    MemorySource shrunk(input, 1000, 601);  // the file lost bytes since its size was taken
    ConversionProducer p(c, plan, shrunk);
    const Bytes out = Drain(p, 256);
    EXPECT_TRUE(p.CutShort());
    EXPECT_EQ(p.InputBytes(), 601u);
    // The data so far with its tail and padding: a whole, shorter WAV.
    EXPECT_EQ(out.size(), 44u + 604u);
    EXPECT_TRUE(Bytes(out.begin() + 44, out.end()) == ExpectedData(input, 0, 601, 3, 4));
    ASSERT_TRUE(p.FinalNeeded());
    const auto final = p.FinalHeader();
    EXPECT_EQ(testing_support::Dword(Bytes(final.begin(), final.end()), 40), 604u);
    EXPECT_EQ(p.FinalLength(), 44u + 604u);
  }
  {
    MemorySource source(input, 1000, 1000);
    ConversionProducer p(c, plan, source);
    Bytes chunk(44);
    ASSERT_EQ(p.Produce(chunk), 44u);  // the header alone
    Bytes more(302);
    ASSERT_EQ(p.Produce(more), 302u);
    p.Stop();
    EXPECT_EQ(p.Produce(more), 0u);
    EXPECT_EQ(p.FinalLength(), 44u + 300u) << "whole frames only";
  }
  for (const std::uint64_t skipped : {999u, 1000u, 1001u}) {
    // A stream that ends within its skip, or at its end, gives nothing.
    SCOPED_TRACE(skipped);
    Conversion skip = c;
    skip.Skip = skipped;
    MemorySource source(input, 7, 1000);
    const ConversionPlan streamPlan = PlanConversion(skip, std::nullopt);
    ConversionProducer p(skip, streamPlan, source);
    const Bytes out = Drain(p, 100);
    EXPECT_EQ(p.SkippedPastEnd(), skipped >= 1000);
    EXPECT_EQ(out.size(), skipped >= 1000 ? 0u : 80u + 4u) << "one byte, delayed into two, padded";
  }
  EXPECT_EQ(PlanConversion([&] { Conversion s = c; s.Skip = 1000; return s; }(), input.size()).Refusal,
            ConversionRefusal::skipBeyondInput);
}

// There and back through both producers, spans of any size on either side.
TEST(RestoreProducerTest, GivesBackTheInput) {
  const Bytes input = RandomBytes(5003, 7);
  for (const unsigned bits : {0u, 1u, 7u, 8u, 16u}) {
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}, std::size_t{8192}}) {
      for (const std::uint64_t length : {std::uint64_t{5003}, std::uint64_t{4999}, std::uint64_t{1}}) {
        SCOPED_TRACE(testing::Message() << "delay " << bits << ", buffer " << buffer << ", length " << length);
        Conversion c;
        c.Format = Format(SampleEncoding::pcm, 24, 3);
        c.OffsetBits = bits;
        const ConversionPlan plan = PlanConversion(c, input.size());
        MemorySource source(input, 4096, input.size());
        ConversionProducer there(c, plan, source);
        const Bytes wav = Drain(there, 4096);
        const WaveReadResult info = ReadWaveInfo(wav);
        ASSERT_EQ(info.Error, WaveReadError::none);
        const Bytes data(wav.begin() + static_cast<std::ptrdiff_t>(info.Info.DataOffset), wav.end());
        MemorySource back(data, 5, data.size());
        RestoreProducer restore(back, info.Info.DataLength, bits, length);
        Bytes out;
        Bytes chunk(buffer);
        for (std::size_t n = restore.Produce(chunk); n > 0; n = restore.Produce(chunk)) out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(restore.ReadShort());
        ASSERT_EQ(out.size(), length);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace sonalt
