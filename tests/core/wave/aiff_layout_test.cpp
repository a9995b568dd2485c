// AIFF and AIFF-C headers worked out by hand, the 80-bit rate, the pad byte
// after odd data, the 4 GiB limit, and what each container refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/wave/aiff_layout.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

WaveFormat Format(SampleEncoding e, std::uint16_t bits, std::uint16_t channels, ByteOrder order = ByteOrder::big,
                  std::uint32_t rate = 44100) {
  WaveFormat f;
  f.Encoding = e;
  f.Bits = bits;
  f.Channels = channels;
  f.SampleRate = rate;
  f.Order = order;
  f.SignedBytes = e == SampleEncoding::pcm && bits == 8;
  return f;
}

Bytes Header(const WaveFormat& f, std::optional<std::uint64_t> dataSize) {
  WaveLayout layout;
  layout.Format = f;
  layout.Form = Container::aiff;
  layout.DataSize = dataSize;
  std::array<std::uint8_t, kMaxWaveHeaderBytes> out{};
  const std::size_t n = WriteWaveHeader(layout, out);
  EXPECT_EQ(n, HeaderBytes(layout));
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(AiffLayoutTest, PlainAiffHeaderByHand) {
  // 16-bit big-endian stereo at 44100 Hz, 12 bytes of data: 3 frames.
  const Bytes expected = Cat({Text("FORM"), {0, 0, 0, 46 + 12}, Text("AIFF"),
                              Text("COMM"), {0, 0, 0, 18}, {0, 2}, {0, 0, 0, 3}, {0, 16},
                              {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0},
                              Text("SSND"), {0, 0, 0, 8 + 12}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(Header(Format(SampleEncoding::pcm, 16, 2), 12), expected);
}

TEST(AiffLayoutTest, AifcHeadersByHand) {
  // Little-endian 24-bit mono: 'sowt', its name "little-endian" (13 bytes,
  // so the pstring is 14 and needs no pad), 9 bytes of data: 3 frames, an
  // odd size whose pad byte the FORM size counts and SSND's does not.
  const Bytes sowt = Cat({Text("FORM"), {0, 0, 0, 4 + 12 + 8 + 36 + 16 + 9 + 1}, Text("AIFC"),
                          Text("FVER"), {0, 0, 0, 4}, {0xA2, 0x80, 0x51, 0x40},
                          Text("COMM"), {0, 0, 0, 36}, {0, 1}, {0, 0, 0, 3}, {0, 24},
                          {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, Text("sowt"), {13}, Text("little-endian"),
                          Text("SSND"), {0, 0, 0, 8 + 9}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(Header(Format(SampleEncoding::pcm, 24, 1, ByteOrder::little), 9), sowt);

  // u-law stereo at 8000 Hz: "ulaw 2:1" is 8 bytes, a pstring of 9, padded to 10.
  const Bytes ulaw = Cat({Text("FORM"), {0, 0, 0, 4 + 12 + 8 + 32 + 16 + 4}, Text("AIFC"),
                          Text("FVER"), {0, 0, 0, 4}, {0xA2, 0x80, 0x51, 0x40},
                          Text("COMM"), {0, 0, 0, 32}, {0, 2}, {0, 0, 0, 2}, {0, 8},
                          {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, Text("ulaw"), {8}, Text("ulaw 2:1"), {0},
                          Text("SSND"), {0, 0, 0, 8 + 4}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(Header(Format(SampleEncoding::ulaw, 8, 2, ByteOrder::big, 8000), 4), ulaw);
}

TEST(AiffLayoutTest, EachFormatTakesItsCompressionType) {
  struct Row {
    WaveFormat format;
    const char* type;  // nullptr: plain AIFF
  };
  const Row rows[] = {
      {Format(SampleEncoding::pcm, 8, 1), nullptr},
      {Format(SampleEncoding::pcm, 8, 1, ByteOrder::little), nullptr},  // a byte has no order
      {Format(SampleEncoding::pcm, 32, 3), nullptr},
      {Format(SampleEncoding::pcm, 16, 2, ByteOrder::little), "sowt"},
      {Format(SampleEncoding::ieeeFloat, 32, 2), "fl32"},
      {Format(SampleEncoding::ieeeFloat, 64, 1), "fl64"},
      {Format(SampleEncoding::alaw, 8, 1), "alaw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(EncodingName(row.format.Encoding)) + " " + std::to_string(row.format.Bits));
    const Bytes h = Header(row.format, 0);
    const auto compression = AiffCompressionOf(row.format);
    if (!row.type) {
      EXPECT_EQ(Bytes(h.begin() + 8, h.begin() + 12), Text("AIFF"));
      EXPECT_FALSE(compression);
      EXPECT_EQ(h.size(), 54u);
    } else {
      EXPECT_EQ(Bytes(h.begin() + 8, h.begin() + 12), Text("AIFC"));
      ASSERT_TRUE(compression);
      EXPECT_EQ(Bytes(h.begin() + 50, h.begin() + 54), Text(row.type));
    }
  }
}

TEST(AiffLayoutTest, ExtendedRateIsExactBothWays) {
  struct Row {
    std::uint32_t rate;
    std::array<std::uint8_t, 10> bytes;
  };
  const Row rows[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {8000, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}},
      {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {192000, {0x40, 0x10, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
      {0xFFFFFFFFu, {0x40, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    std::array<std::uint8_t, 10> out{};
    PutExtended(out.data(), row.rate);
    EXPECT_EQ(out, row.bytes) << row.rate;
    EXPECT_EQ(ExtendedToRate(row.bytes.data()), row.rate);
  }
  // 22050.5 Hz is taken as 22050; negative and too large are no rate.
  const std::array<std::uint8_t, 10> half = {0x40, 0x0D, 0xAC, 0x44, 0x00, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, 10> fraction = half;
  fraction[4] = 0x80;  // mantissa bit below the units of 22050
  EXPECT_EQ(ExtendedToRate(fraction.data()), 22050u);
  std::array<std::uint8_t, 10> negative = half;
  negative[0] |= 0x80;
  EXPECT_EQ(ExtendedToRate(negative.data()), std::nullopt);
  const std::array<std::uint8_t, 10> huge = {0x40, 0x20, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 2^33
  EXPECT_EQ(ExtendedToRate(huge.data()), std::nullopt);
}

TEST(AiffLayoutTest, PlanPadsOddDataAndRefusesBeyondFourGiB) {
  WaveRequest request;
  request.Type = FileType::aiff;
  request.Format = Format(SampleEncoding::pcm, 8, 1);
  request.DataLength = 7;
  WavePlan plan = PlanWave(request);
  ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
  EXPECT_EQ(plan.Layout.Form, Container::aiff);
  EXPECT_EQ(plan.Sizes->DataSize, 7u);
  EXPECT_EQ(TrailingBytes(plan.Layout, 7), 1u);
  EXPECT_EQ(RiffSize(plan.Layout), 54u - 8 + 7 + 1);

  // Room for data in a FORM size of 32 bits after the 46 header bytes it
  // counts: an odd number, so the largest data that fits is one less.
  const std::uint64_t room = kFormSizeLimit - (54 - 8);
  ASSERT_EQ(room % 2, 1u);
  request.DataLength = room - 1;  // FORM size 0xFFFFFFFE
  EXPECT_EQ(PlanWave(request).Refusal, PlanRefusal::none);
  request.DataLength = room;  // its pad byte makes the FORM size 2^32
  plan = PlanWave(request);
  EXPECT_EQ(plan.Refusal, PlanRefusal::tooLargeForAiff);
  EXPECT_THAT(plan.Reason, HasSubstr("does not fit an AIFF file"));
  // A frame's padding can push data over the limit, too: room - 1 bytes
  // of 24-bit mono get two bytes to a whole frame.
  request.Format = Format(SampleEncoding::pcm, 24, 1);
  request.DataLength = room - 1;
  EXPECT_EQ(PlanWave(request).Refusal, PlanRefusal::tooLargeForAiff);
  request.DataLength = room - 2;  // whole frames, odd: the pad byte still fits
  EXPECT_EQ(PlanWave(request).Refusal, PlanRefusal::none);
}

TEST(AiffLayoutTest, StreamDeclaresTheLargestWholeFramesAndIsMadeExactAfter) {
  WaveRequest request;
  request.Type = FileType::aiff;
  request.Format = Format(SampleEncoding::pcm, 24, 3);  // 9-byte frames
  const WavePlan plan = PlanWave(request);
  ASSERT_EQ(plan.Refusal, PlanRefusal::none);
  EXPECT_FALSE(plan.Layout.DataSize);
  const std::uint64_t unknown = AiffUnknownDataSize(request.Format);
  EXPECT_EQ(unknown % 9, 0u);
  EXPECT_TRUE(FitsAiff(request.Format, unknown));
  EXPECT_FALSE(FitsAiff(request.Format, unknown + 9));

  const WaveLayout written = DescribeWritten(plan.Layout, 9 * 5 + 4);  // a partial frame is dropped
  EXPECT_EQ(written.DataSize, 45u);
  EXPECT_EQ(DescribeWritten(plan.Layout, kFormSizeLimit).DataSize, std::nullopt);
}

TEST(AiffLayoutTest, EachContainerRefusesWhatItCannotDeclare) {
  struct Row {
    WaveFormat format;
    FileType type;
    const char* reason;  // nullptr: writable
  };
  WaveFormat unsigned8 = Format(SampleEncoding::pcm, 8, 1);
  unsigned8.SignedBytes = false;
  const Row rows[] = {
      {Format(SampleEncoding::adpcm, 4, 2), FileType::aiff, "cannot declare MS-ADPCM"},
      {Format(SampleEncoding::ieeeFloat, 32, 2, ByteOrder::little), FileType::aiff, "big-endian float samples only"},
      {unsigned8, FileType::aiff, "signed 8-bit samples only"},
      {unsigned8, FileType::wav, nullptr},
      {Format(SampleEncoding::pcm, 8, 1), FileType::wav, "unsigned 8-bit samples only"},
      {Format(SampleEncoding::pcm, 16, 2), FileType::wav, "little-endian samples only"},
      {Format(SampleEncoding::ieeeFloat, 64, 1), FileType::wav, "little-endian samples only"},
      {Format(SampleEncoding::ulaw, 8, 1), FileType::wav, nullptr},
      {Format(SampleEncoding::ulaw, 16, 1), FileType::aiff, "u-law samples are 8 bits"},
      {Format(SampleEncoding::pcm, 16, 17), FileType::aiff, "17 channels"},
  };
  for (const Row& row : rows) {
    WaveRequest request;
    request.Type = row.type;
    request.Format = row.format;
    request.DataLength = 100;
    const WavePlan plan = PlanWave(request);
    SCOPED_TRACE(row.reason ? row.reason : "writable");
    if (!row.reason) {
      EXPECT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
    } else {
      EXPECT_EQ(plan.Refusal, PlanRefusal::format);
      EXPECT_THAT(plan.Reason, HasSubstr(row.reason));
    }
  }
}

}  // namespace
}  // namespace sonalt
