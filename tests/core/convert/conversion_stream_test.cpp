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
#include "core/wave/aiff_layout.h"
#include "core/wave/wave_reader.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::RandomBytes;
using testing_support::StreamDelayed;

// Gives at most step bytes a read, as a pipe does; the end after `ends`.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const Bytes& data, std::size_t stepBytes, std::size_t endAt)
      : bytes(data), step(stepBytes), ends(endAt) {}
  std::size_t Read(std::span<std::uint8_t> dest) override {
    const std::size_t n = std::min({dest.size(), step, ends - at});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, dest.begin());
    at += n;
    return n;
  }
  void SetAt(std::size_t to) { at = to; }

 private:
  const Bytes& bytes;
  std::size_t step;
  std::size_t ends;
  std::size_t at = 0;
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

// AIFF: the same bytes after its own header, then the pad byte after data
// of odd size (not counted as data, so a stream's final header and a stop
// say whole frames); a stream's final header read back exact.
TEST(ConversionProducerTest, AiffGetsItsHeaderAndThePadByteAfterOddData) {
  const Bytes input = RandomBytes(1001, 9);
  struct Row {
    WaveFormat format;
    unsigned bits;
    std::size_t buffer;
  };
  WaveFormat signed8 = Format(SampleEncoding::pcm, 8, 1);
  signed8.SignedBytes = true;
  WaveFormat be24 = Format(SampleEncoding::pcm, 24, 3);
  be24.Order = ByteOrder::big;
  const Row rows[] = {
      {signed8, 0, 4096},  // 1001 bytes: odd
      {signed8, 9, 1},     // 1001 and two of the delay: odd
      {signed8, 3, 7},     // 1001 and one of the delay: even
      {be24, 0, 100},      // 1001 padded to 1008: even
      {Format(SampleEncoding::alaw, 8, 1), 0, 3},
  };
  for (const Row& row : rows) {
    for (const bool known : {true, false}) {
      SCOPED_TRACE(testing::Message() << row.format.Channels << " ch " << row.format.Bits << " bit, delay " << row.bits
                                      << (known ? ", known size" : ", stream"));
      Conversion c;
      c.Type = FileType::aiff;
      c.Format = row.format;
      c.OffsetBits = row.bits;
      const ConversionPlan plan = PlanConversion(c, known ? std::optional<std::uint64_t>(input.size()) : std::nullopt);
      ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
      MemorySource source(input, 64, input.size());
      ConversionProducer p(c, plan, source);
      const Bytes out = Drain(p, row.buffer);
      const Bytes data = ExpectedData(input, 0, input.size(), row.bits, PadAlign(row.format));
      const Bytes header = HeaderOf(plan.Wave.Layout);
      const std::size_t pad = data.size() % 2;
      ASSERT_EQ(out.size(), header.size() + data.size() + pad);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
      EXPECT_TRUE(Bytes(out.begin() + static_cast<std::ptrdiff_t>(header.size()), out.end() - static_cast<std::ptrdiff_t>(pad)) == data);
      if (pad) {
        EXPECT_EQ(out.back(), 0);
      }
      if (known) {
        EXPECT_EQ(p.PlannedTotal(), out.size());
      }
      EXPECT_EQ(p.FinalNeeded(), !known);
      const auto final = p.FinalHeader();
      Bytes mended(final.begin(), final.end());
      mended.insert(mended.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()), out.end());
      EXPECT_EQ(p.FinalLength(), mended.size());
      const WaveReadResult r = ReadWaveInfo(mended);
      ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
      EXPECT_EQ(r.Info.Form, Container::aiff);
      EXPECT_EQ(r.Info.DataLength, data.size());
      EXPECT_FALSE(r.Info.CutShort);
    }
  }
  // A stop after 301 bytes of 16-bit stereo: 300 bytes described, even.
  // One after 301 bytes of signed 8-bit: 301, and the file is a byte longer.
  for (const std::uint16_t bits : {16, 8}) {
    Conversion c;
    c.Type = FileType::aiff;
    c.Format = Format(SampleEncoding::pcm, bits, bits == 8 ? 1 : 2);
    c.Format.SignedBytes = bits == 8;
    c.Format.Order = ByteOrder::big;
    const ConversionPlan plan = PlanConversion(c, input.size());
    MemorySource source(input, 1001, 1001);
    ConversionProducer p(c, plan, source);
    Bytes chunk(p.FirstHeader().size());
    ASSERT_EQ(p.Produce(chunk), chunk.size());
    Bytes more(301);
    ASSERT_EQ(p.Produce(more), 301u);
    p.Stop();
    const std::uint64_t data = bits == 8 ? 301 : 300;
    EXPECT_EQ(p.FinalLength(), 54u + data + data % 2) << bits;
  }
}

// An AIFF stream longer than its 32-bit sizes hold: cut at the most whole
// frames they hold, said, and the final header exact for what was given;
// a stream that ends right there is no cut.
TEST(ConversionProducerTest, AiffStreamStopsAtItsFourGiB) {
  class Zeros final : public ByteSource {
   public:
    explicit Zeros(std::uint64_t n) : left(n) {}
    std::size_t Read(std::span<std::uint8_t> dest) override {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), left));
      std::fill_n(dest.begin(), n, 0);
      left -= n;
      return n;
    }

   private:
    std::uint64_t left;
  };
  Conversion c;
  c.Type = FileType::aiff;
  c.Format = Format(SampleEncoding::pcm, 24, 3);
  c.Format.Order = ByteOrder::big;
  c.OffsetBits = 9;  // two bytes of the delay's tail
  const ConversionPlan plan = PlanConversion(c, std::nullopt);
  ASSERT_EQ(plan.Refusal, ConversionRefusal::none);
  const std::uint64_t most = AiffUnknownDataSize(c.Format);
  for (const std::uint64_t input : {most - 2, most - 1}) {
    SCOPED_TRACE(input);
    Zeros source(input);
    ConversionProducer p(c, plan, source);
    Bytes chunk(1 << 20);
    std::uint64_t total = 0;
    for (std::size_t n = p.Produce(chunk); n > 0; n = p.Produce(chunk)) total += n;
    EXPECT_EQ(p.PastContainerLimit(), input == most - 1);
    EXPECT_EQ(p.InputBytes(), most - 2);
    EXPECT_EQ(total, p.FirstHeader().size() + most + TrailingBytes(plan.Wave.Layout, most));
    EXPECT_EQ(p.FinalLength(), total);
    const auto final = p.FinalHeader();
    Bytes header(final.begin(), final.end());
    header.resize(header.size() + 64);  // a file of the header and the first data
    const auto r = ReadWaveInfo(header.size() - 64 + most, [&](std::uint64_t at, std::span<std::uint8_t> dest) {
      std::fill(dest.begin(), dest.end(), 0);
      if (at < header.size()) std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::size_t>(dest.size(), header.size() - at), dest.begin());
      return dest.size();
    });
    ASSERT_EQ(r.Error, WaveReadError::none);
    EXPECT_EQ(r.Info.DataDeclared, most);
  }
}

// A writer that puts out the data from the input itself where it may
// (DirectRange), as the command line's file path does; the input fails
// under it at failAt (it shrank, or a bad spot), and from there Produce
// goes on from the source, set where the direct bytes ended.
Bytes DrainDirect(ConversionProducer& p, MemorySource& source, const Bytes& input, std::size_t ends,
                  std::size_t failAt, std::size_t max, std::size_t buffer) {
  Bytes out;
  Bytes chunk(buffer);
  bool direct = true;
  for (;;) {
    if (const auto range = direct ? p.DirectRange(max) : std::nullopt) {
      EXPECT_GT(range->Count, 0u);
      EXPECT_LE(range->Count, max);
      const std::size_t good = std::min(ends, failAt);
      const std::size_t at = static_cast<std::size_t>(range->Offset);
      const std::size_t n = at >= good ? 0 : std::min(range->Count, good - at);
      out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                 input.begin() + static_cast<std::ptrdiff_t>(at + n));
      p.TookDirect(n);
      if (n < range->Count) {
        direct = false;
        source.SetAt(at + n);
      }
      continue;
    }
    const std::size_t n = p.Produce(chunk);
    if (n == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

TEST(ConversionProducerTest, DirectRangesGiveTheBytesProduceGives) {
  const Bytes input = RandomBytes(20'011, 8);
  constexpr std::size_t kNone = ~std::size_t{0};
  struct Row {
    WaveFormat format;
    unsigned bits;
    std::uint64_t skip;
    std::optional<std::uint64_t> length;
    std::size_t max, buffer;
    std::size_t ends;    // the source's end: shorter than planned when below its size
    std::size_t failAt;  // where the direct bytes fail while the source still reads
  };
  const Row kRows[] = {
      {Format(SampleEncoding::pcm, 16, 2), 0, 0, std::nullopt, 4096, 4096, 20'011, kNone},
      {Format(SampleEncoding::pcm, 16, 2), 0, 3, std::nullopt, 1000, 64, 20'011, kNone},
      {Format(SampleEncoding::pcm, 24, 5), 0, 7, 9999, 333, 100, 20'011, kNone},
      {Format(SampleEncoding::ieeeFloat, 64, 16), 0, 1, std::nullopt, 1 << 20, 1 << 20, 20'011, kNone},
      {Format(SampleEncoding::pcm, 16, 2), 0, 0, std::nullopt, 4096, 512, 12'345, kNone},     // shrank
      {Format(SampleEncoding::pcm, 24, 3), 0, 5, 15'000, 777, 512, 8'000, kNone},             // shrank, a length
      {Format(SampleEncoding::pcm, 16, 2), 0, 0, std::nullopt, 4096, 512, 20'011, 9'001},     // a bad spot that reads
      {Format(SampleEncoding::pcm, 16, 1), 0, 100, 50, 4096, 512, 20'011, 130},               // within the length
      {Format(SampleEncoding::pcm, 16, 2), 0, 20'010, std::nullopt, 4096, 512, 20'011, kNone},  // one byte
      {Format(SampleEncoding::pcm, 16, 2), 0, 0, std::nullopt, 4096, 512, 0, kNone},          // emptied
      {Format(SampleEncoding::pcm, 16, 2), 5, 3, std::nullopt, 4096, 512, 20'011, kNone},     // a delay: none direct
  };
  for (const Row& row : kRows) {
    for (const bool known : {true, false}) {
      SCOPED_TRACE(testing::Message() << row.format.Channels << " ch " << row.format.Bits << " bit, delay " << row.bits
                                      << ", skip " << row.skip << ", max " << row.max << ", ends " << row.ends
                                      << ", fails " << row.failAt << (known ? ", known size" : ", stream"));
      Conversion c;
      c.Format = row.format;
      c.OffsetBits = row.bits;
      c.Skip = row.skip;
      c.Length = row.length;
      const ConversionPlan plan = PlanConversion(c, known ? std::optional<std::uint64_t>(input.size()) : std::nullopt);
      ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
      MemorySource produced(input, row.buffer, row.ends);
      ConversionProducer model(c, plan, produced);
      const Bytes expected = Drain(model, row.buffer);
      MemorySource source(input, row.buffer, row.ends);
      ConversionProducer p(c, plan, source);
      const Bytes out = DrainDirect(p, source, input, row.ends, row.failAt, row.max, row.buffer);
      ASSERT_TRUE(p.Done());
      EXPECT_TRUE(out == expected) << out.size() << " bytes against " << expected.size();
      EXPECT_EQ(p.SkippedPastEnd(), model.SkippedPastEnd());
      EXPECT_EQ(p.CutShort(), model.CutShort());
      EXPECT_EQ(p.CutShort(), known && row.ends < input.size());
      EXPECT_EQ(p.InputBytes(), model.InputBytes());
      EXPECT_EQ(p.Produced(), out.size());
      EXPECT_EQ(p.FinalNeeded(), model.FinalNeeded());
      if (p.FinalNeeded()) {
        EXPECT_EQ(p.FinalLength(), model.FinalLength());
        const auto a = p.FinalHeader();
        const auto b = model.FinalHeader();
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
      }
    }
  }
  {
    // A stop between direct ranges ends the data there, in whole frames.
    Conversion c;
    const ConversionPlan plan = PlanConversion(c, input.size());
    MemorySource source(input, 4096, input.size());
    ConversionProducer p(c, plan, source);
    Bytes header(64);
    ASSERT_EQ(p.Produce(header), 44u);
    const auto range = p.DirectRange(1001);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Offset, 0u);
    EXPECT_EQ(range->Count, 1001u);
    p.TookDirect(range->Count);
    p.Stop();
    EXPECT_FALSE(p.DirectRange(1001));
    EXPECT_EQ(p.Produce(header), 0u);
    EXPECT_EQ(p.FinalLength(), 44u + 1000u);
  }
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
