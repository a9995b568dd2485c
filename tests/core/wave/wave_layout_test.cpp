// The formats' fmt chunks and the containers' headers: worked by hand, taken
// from what another tool writes for the same format, and, for the panel's
// five states, byte for byte what CWaveHeader writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/wave/wave_format.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

// Describes a sound with Format(), turns it into bytes through Fmt() or Header(), and compares
// those bytes with literal tables or with a second writer. The planning tests start one step
// earlier: they fill a WaveRequest, let PlanWave choose sizes and container or refuse, and pass
// the resulting layout to Header(). DescribeWritten closes the path by deriving a new layout from
// the bytes that really got out. The tests share no state, so they can run in any order. Both byte
// helpers also check the writers' returned count against the size functions, which the rewriting
// of a header in place depends on.
constexpr std::uint64_t kGiB = 1ull << 30;

// Leaves ByteRate and AdpcmBlockAlign at their defaults, so a byte rate is derived and ADPCM gets
// stereo blocks of 1024 bytes. A test that needs other values sets those fields on the returned
// copy.
WaveFormat Format(SampleEncoding e, std::uint16_t bits, std::uint16_t channels, std::uint32_t rate = 44100) {
  WaveFormat f;
  f.Encoding = e;
  f.Bits = bits;
  f.Channels = channels;
  f.SampleRate = rate;
  return f;
}

// Only the n bytes written are returned, so comparing the result with an expected vector checks
// the chunk's length as well as its content.
Bytes Fmt(const WaveFormat& f) {
  std::array<std::uint8_t, kMaxFmtChunkBytes> out{};
  const std::size_t n = WriteFmtChunk(f, out);
  EXPECT_EQ(n, FmtChunkBytes(f));
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// The zeroed buffer has room for the largest header; cutting it to n keeps unused zeros out of the
// comparisons and makes size() the real header length.
Bytes Header(const WaveLayout& layout) {
  std::array<std::uint8_t, kMaxWaveHeaderBytes> out{};
  const std::size_t n = WriteWaveHeader(layout, out);
  EXPECT_EQ(n, HeaderBytes(layout));
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads eight little-endian bytes from the highest down: 00 00 00 40 01 00 00 00 gives
// 0x1_4000_0000. The index is not checked, so the caller must know that at + 7 lies inside the
// header.
std::uint64_t Qword(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

TEST(WaveFormatTest, ProblemsNameTheirReason) {
  struct Row {
    WaveFormat format;
    const char* reason;  // nullptr: writable
  };
  // Takes the format by value, so a row can vary the block size without touching another row's
  // format. It is also used on a PCM format, where a block size must be refused.
  const auto blocks = [](WaveFormat f, std::uint16_t blockAlign) {
    f.AdpcmBlockAlign = blockAlign;
    return f;
  };
  // 16 channels of 8 bytes make frames of 128 bytes; at 4,000,000,000 frames a second that is
  // 512,000,000,000 bytes/s, far over 32 bits, although the rate itself still fits.
  WaveFormat rateless = Format(SampleEncoding::ieeeFloat, 64, 16, 4'000'000'000u);
  WaveFormat given = rateless;
  // A byte rate that is given replaces the derived one, so the same format becomes writable.
  given.ByteRate = 1000;
  // Mono ADPCM is refused without a block size but accepted with one of 256 bytes. The smallest
  // block is one byte more than its head: 15 for stereo with a head of 14, 8 for mono with a head
  // of 7.
  const Row kRows[] = {
      {Format(SampleEncoding::ulaw, 16, 1), "u-law samples are 8 bits, not 16"},
      {Format(SampleEncoding::alaw, 4, 2), "A-law samples are 8 bits, not 4"},
      {Format(SampleEncoding::pcm, 17, 1), "PCM samples are 8, 16, 24 or 32 bits, not 17"},
      {Format(SampleEncoding::pcm, 64, 1), "PCM samples are 8, 16, 24 or 32 bits, not 64"},
      {Format(SampleEncoding::pcm, 4, 2), "4-bit samples are ADPCM"},
      {Format(SampleEncoding::ieeeFloat, 16, 2), "float samples are 32 or 64 bits, not 16"},
      {Format(SampleEncoding::adpcm, 8, 2), "ADPCM samples are 4 bits, not 8"},
      {Format(SampleEncoding::adpcm, 4, 1), "only as stereo"},
      {Format(SampleEncoding::pcm, 16, 17), "17 channels: 1..16 are possible"},
      {Format(SampleEncoding::pcm, 16, 0), "0 channels"},
      {rateless, "does not fit 32 bits"},
      {given, nullptr},
      {Format(SampleEncoding::pcm, 24, 16), nullptr},
      {Format(SampleEncoding::ieeeFloat, 64, 1), nullptr},
      {Format(SampleEncoding::ulaw, 8, 16), nullptr},
      {Format(SampleEncoding::adpcm, 4, 2), nullptr},
      // Blocks of other encoders: mono too, within a head and 16-bit counts.
      {blocks(Format(SampleEncoding::adpcm, 4, 1), 256), nullptr},
      {blocks(Format(SampleEncoding::adpcm, 4, 2), 32768), nullptr},
      {blocks(Format(SampleEncoding::adpcm, 4, 3), 1024), "mono or stereo"},
      {blocks(Format(SampleEncoding::adpcm, 4, 2), 14), "15..32768 bytes, not 14"},
      {blocks(Format(SampleEncoding::adpcm, 4, 1), 40000), "8..32768 bytes, not 40000"},
      {blocks(Format(SampleEncoding::pcm, 16, 2), 512), "only MS-ADPCM"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason ? row.reason : "writable");
    const auto problem = FormatProblem(row.format);
    if (!row.reason) {
      // The message is evaluated only when the expectation fails, that is when problem holds a
      // text, so the dereference never meets an empty optional.
      EXPECT_FALSE(problem) << *problem;
      continue;
    }
    // Must be an ASSERT: it leaves the test before the next line dereferences an empty problem.
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, HasSubstr(row.reason));
  }
  for (const char* name : {"pcm", "adpcm", "ulaw", "alaw", "float"}) {
    EXPECT_EQ(EncodingName(*EncodingOfName(name)), name);
  }
  EXPECT_FALSE(EncodingOfName("mp3"));
}

TEST(WaveFormatTest, FmtChunks) {
  struct Row {
    const char* name;
    WaveFormat format;
    Bytes expected;
  };
  // The rows cover three chunk shapes. Float and u-law in one or two channels take 18 bytes (0x12)
  // with an empty extension; more than two channels take the extensible form of 40 bytes (0x28),
  // tag 0xFFFE, with the plain tag moved to the start of the GUID; MS-ADPCM takes 50 bytes (0x32)
  // with its coefficient table.
  const Row kRows[] = {
      // Another tool's float and u-law chunks for the same format.
      {"float 64 stereo", Format(SampleEncoding::ieeeFloat, 64, 2, 48000),
       {0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x80,
        0xBB, 0x00, 0x00, 0x00, 0xB8, 0x0B, 0x00, 0x10, 0x00, 0x40, 0x00, 0x00, 0x00}},
      {"u-law mono", Format(SampleEncoding::ulaw, 8, 1, 48000),
       {0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0x80,
        0xBB, 0x00, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00}},
      // By hand: 9 bytes a frame, 432000 bytes/s, FL FR FC, the PCM GUID.
      {"PCM 24 bit, 3 channels", Format(SampleEncoding::pcm, 24, 3, 48000),
       {0x66, 0x6D, 0x74, 0x20, 0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0x80, 0xBB, 0x00, 0x00,
        0x80, 0x97, 0x06, 0x00, 0x09, 0x00, 0x18, 0x00, 0x16, 0x00, 0x18, 0x00, 0x07, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}},
      // A-law in six channels: 5.1's mask, the A-law GUID.
      {"A-law, 6 channels", Format(SampleEncoding::alaw, 8, 6, 8000),
       {0x66, 0x6D, 0x74, 0x20, 0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x06, 0x00, 0x40, 0x1F, 0x00, 0x00,
        0x80, 0xBB, 0x00, 0x00, 0x06, 0x00, 0x08, 0x00, 0x16, 0x00, 0x08, 0x00, 0x3F, 0x00, 0x00, 0x00,
        0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}},
      // sox's chunk for MS-ADPCM of its own blocks: 256 bytes of 500
      // samples, 4096 bytes/s at 8000 Hz.
      {"MS-ADPCM mono, 256-byte blocks", [] {
         // A lambda called on the spot, because Format() has no parameter for the block size and
         // the row needs it inside the initializer.
         WaveFormat f = Format(SampleEncoding::adpcm, 4, 1, 8000);
         // A mono block spends 7 bytes on its head, which carries two samples; the other 249 bytes
         // hold two each, so 498 + 2 = 500 (0x01F4). The byte rate is 8000 x 256 / 500 = 4096.
         f.AdpcmBlockAlign = 256;
         return f;
       }(),
       {0x66, 0x6D, 0x74, 0x20, 0x32, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00,
        0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x20, 0x00, 0xF4, 0x01, 0x07, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40,
        0x00, 0xF0, 0x00, 0x00, 0x00, 0xCC, 0x01, 0x30, 0xFF, 0x88, 0x01, 0x18, 0xFF}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Fmt(row.format), row.expected);
  }
  // Eight channels are not simply the lowest eight bits: 0x63F is the six of 5.1 (0x3F) plus the
  // two side speakers (0x600). Sixteen channels do fill the lowest sixteen bits.
  EXPECT_EQ(ChannelMask(8), 0x63Fu);
  EXPECT_EQ(ChannelMask(16), 0xFFFFu);
}

TEST(WaveFormatTest, SampleFramesAndPadding) {
  // With no block size set, a stereo block is 1024 bytes: a head of 14 with two samples per
  // channel, then 1010 bytes of one sample per channel each, 1012 together.
  const WaveFormat adpcm = Format(SampleEncoding::adpcm, 4, 2);
  EXPECT_EQ(SampleFrames(adpcm, 3 * 1024), 3u * 1012);
  EXPECT_EQ(SampleFrames(adpcm, 1024 + 14), 1012u + 2);      // a block head: its two samples
  EXPECT_EQ(SampleFrames(adpcm, 1024 + 13), 1012u);          // less than a head: none
  EXPECT_EQ(SampleFrames(adpcm, 1024 + 15), 1012u + 2 + 1);  // one more byte: one more sample
  // An alignment of 1 means ADPCM data is never padded, so a partial block stays as it is.
  EXPECT_EQ(PadAlign(adpcm), 1u);
  // Stereo blocks of 2048 bytes: 2036 samples, a head of 14 bytes.
  WaveFormat own = adpcm;
  own.AdpcmBlockAlign = 2048;
  EXPECT_EQ(FmtBlockAlign(own), 2048u);
  EXPECT_EQ(SampleFrames(own, 2 * 2048 + 15), 2u * 2036 + 2 + 1);
  // The exact quotient is about 44359.92, so cutting off the fraction would give 44359 and fail
  // here.
  EXPECT_EQ(DerivedByteRate(own), 44360u);  // 44100 x 2048 / 2036, as sox declares it
  EXPECT_EQ(SampleFrames(Format(SampleEncoding::pcm, 24, 5), 150), 10u);
  // 9 delay bits need 2 bytes, 100 + 2 = 102 leaves 12 over the last whole frame, and 3 zeros
  // bring it to 105, seven frames. The members are length, delay bytes, padding and total.
  EXPECT_EQ(DataSizesOf(Format(SampleEncoding::pcm, 24, 5), 100, 9),
            (DataSizes{100, 2, 3, 105}));  // 15-byte frames
  // A single byte in a 128-byte frame: the largest padding this format can need.
  EXPECT_EQ(DataSizesOf(Format(SampleEncoding::ieeeFloat, 64, 16), 1, 0), (DataSizes{1, 0, 127, 128}));
}

// The five states through the new path: the bytes CWaveHeader writes and
// the sizes of their own rule (the delay's bytes, then zeros to a whole
// frame of the panel), for many lengths, delays and rates.
TEST(WaveLayoutTest, FiveStatesAreTheHeadersOfToday) {
  struct State {
    SampleEncoding encoding;
    std::uint16_t bits, channels;
    std::uint32_t panelAlign;  // GetBlockAlign of the panel
  };
  constexpr State kStates[] = {{SampleEncoding::adpcm, 4, 2, 1},
                               {SampleEncoding::pcm, 8, 2, 2},
                               {SampleEncoding::pcm, 16, 2, 4},
                               {SampleEncoding::pcm, 8, 1, 1},
                               {SampleEncoding::pcm, 16, 1, 2}};
  // The last length stays 80 below the 32-bit limit, so the delay's bytes (at most 2) and the
  // padding (at most 3) still fit when the total is narrowed for CWaveHeader.
  const std::uint64_t kLengths[] = {1, 2, 3, 5, 4001, 1u << 20, 0xFFFFFFFFull - 80};
  for (const State& s : kStates) {
    for (const std::uint32_t rate : {44100u, 8000u, 0u}) {
      for (const std::uint32_t byteRate : {rate * s.panelAlign, 1000u, 123456u}) {
        for (const std::uint64_t length : kLengths) {
          // These values lie on and between byte boundaries: 0 needs no byte, 5 and 8 need one, 13
          // and 16 need two.
          for (const unsigned offset : {0u, 5u, 8u, 13u, 16u}) {
            SCOPED_TRACE(testing::Message() << s.channels << " ch " << s.bits << " bit, rate " << rate << ", byte rate "
                                            << byteRate << ", " << length << " bytes, offset " << offset);
            WaveRequest request;
            request.Format = Format(s.encoding, s.bits, s.channels, rate);
            request.Format.ByteRate = byteRate;
            request.OffsetBits = offset;
            request.DataLength = length;
            const WavePlan plan = PlanWave(request);
            ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
            const std::uint32_t offsetBytes = offset == 0 ? 0 : offset <= 8 ? 1 : 2;
            // Worked out here apart from the planner, so that both must agree. With frames of 4
            // bytes, length 5 and offset 5, 1 + 5 = 6 leaves 2 over and 2 are added. The outer
            // modulo turns a full frame of padding into 0 when the data already ends on a frame.
            const auto padBytes = static_cast<std::uint32_t>((s.panelAlign - (offsetBytes + length) % s.panelAlign) %
                                                             s.panelAlign);
            ASSERT_EQ(plan.Sizes->OffsetBytes, offsetBytes);
            ASSERT_EQ(plan.Sizes->PadBytes, padBytes);
            ASSERT_EQ(plan.Sizes->DataSize, length + offsetBytes + padBytes);

            CWaveHeader h;
            const bool adpcm = s.encoding == SampleEncoding::adpcm;
            h.FormatTag = adpcm ? 2 : 1;
            h.Channels = s.channels;
            h.SampleRate = rate;
            h.ByteRate = byteRate;
            h.BitsPerSample = s.bits;
            h.BlockAlign = static_cast<std::uint16_t>(s.panelAlign);
            h.DataSize = static_cast<std::uint32_t>(plan.Sizes->DataSize);
            h.BuildHeader(adpcm ? kAdpcmBaseSize : kPcmBaseSize);
            h.SetAdpcmBlockAlign(s.channels == 2);
            // Sized for the ADPCM header and used for PCM too; only the n bytes that
            // CopyFileHeader reports are compared.
            std::array<std::uint8_t, kAdpcmHeaderBytes> old{};
            const std::size_t n = h.CopyFileHeader(old, adpcm ? kAdpcmBaseSize : kPcmBaseSize);
            ASSERT_EQ(Header(plan.Layout), Bytes(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(n)));
          }
        }
      }
    }
  }
}

TEST(WaveLayoutTest, Rf64HeaderWorkedByHand) {
  WaveLayout layout;
  layout.Format = Format(SampleEncoding::pcm, 16, 2);
  layout.Form = Container::rf64;
  // More than 32 bits on purpose: the upper halves of the RIFF and data sizes become non-zero, so
  // a writer that drops them is caught. The 32-bit size fields hold 0xFFFFFFFF and the real values
  // stand in ds64.
  layout.DataSize = 5 * kGiB;  // 0x1_4000_0000
  const Bytes expected = {
      'R',  'F',  '6',  '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',  'E',
      'd',  's',  '6',  '4',  0x1C, 0x00, 0x00, 0x00,
      0x48, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00,  // RIFF size: 72 + data
      0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00,  // data size
      0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00,  // 5 GiB / 4 frames
      0x00, 0x00, 0x00, 0x00,                          // no table
      'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
      0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,
      'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Header(layout), expected);
}

TEST(WaveLayoutTest, ContainerChoice) {
  const WaveFormat mono8 = Format(SampleEncoding::pcm, 8, 1);
  // The limit is inclusive: 36 is the 44-byte header less its first 8 bytes, and this length
  // brings the RIFF size to exactly 0xFFFFFFFF. Frames of one byte keep padding out of the sum.
  const std::uint64_t kMostForRiff = 0xFFFFFFFFull - 36;  // RIFF size = 36 + data
  struct Row {
    ContainerChoice choice;
    std::uint64_t length;
    Container form;
    PlanRefusal refusal;
  };
  const Row kRows[] = {
      {ContainerChoice::automatic, kMostForRiff, Container::riff, PlanRefusal::none},
      {ContainerChoice::automatic, kMostForRiff + 1, Container::rf64, PlanRefusal::none},
      {ContainerChoice::never, kMostForRiff, Container::riff, PlanRefusal::none},
      {ContainerChoice::never, kMostForRiff + 1, Container::riff, PlanRefusal::tooLargeForRiff},
      {ContainerChoice::always, 10, Container::rf64, PlanRefusal::none},
      {ContainerChoice::automatic, 100 * kGiB, Container::rf64, PlanRefusal::none},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.choice) << ", " << row.length);
    WaveRequest r;
    r.Format = mono8;
    r.Choice = row.choice;
    r.DataLength = row.length;
    const WavePlan plan = PlanWave(r);
    EXPECT_EQ(plan.Refusal, row.refusal);
    // A refused plan is checked for its reason only; the container in such a row is a filler and
    // is not compared.
    if (row.refusal != PlanRefusal::none) {
      EXPECT_THAT(plan.Reason, HasSubstr("does not fit a RIFF file"));
      continue;
    }
    EXPECT_EQ(plan.Layout.Form, row.form);
    const Bytes h = Header(plan.Layout);
    // RF64 adds the ds64 chunk, 8 bytes of chunk head and 28 of content, to the plain 44.
    EXPECT_EQ(h.size(), row.form == Container::rf64 ? 80u : 44u);
    if (row.form == Container::rf64) {
      // The data size lies at 28: 12 bytes of RIFF head, 8 of ds64 head, then the 8-byte RIFF
      // size.
      EXPECT_EQ(Qword(h, 28), row.length);
    }
  }
  // The delay's tail and the padding count: one byte more no longer fits.
  WaveRequest r;
  r.Format = mono8;
  r.DataLength = kMostForRiff;
  // One delay bit costs a whole byte, which pushes the largest RIFF length over the limit.
  r.OffsetBits = 1;
  EXPECT_EQ(PlanWave(r).Layout.Form, Container::rf64);
  // 16 bits, two bytes, is the most a delay may have; 17 is refused rather than clamped.
  r.OffsetBits = 17;
  EXPECT_EQ(PlanWave(r).Refusal, PlanRefusal::offsetBits);
  // Back to a valid delay, so that the refusal below can come from the 12-bit format alone.
  r.OffsetBits = 0;
  r.Format.Bits = 12;
  EXPECT_EQ(PlanWave(r).Refusal, PlanRefusal::format);
}

TEST(WaveLayoutTest, StreamsOfUnknownLength) {
  WaveRequest r;
  r.Format = Format(SampleEncoding::pcm, 16, 2);
  // DataLength is left unset, which makes this a stream: the plan succeeds but has no Sizes.
  const WavePlan autoPlan = PlanWave(r);
  EXPECT_FALSE(autoPlan.Sizes);
  const Bytes h = Header(autoPlan.Layout);
  // 44 bytes plus a JUNK chunk of 36, exactly the space a ds64 chunk needs, so the header can turn
  // into RF64 later without moving the samples.
  ASSERT_EQ(h.size(), 80u);
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 16), (Bytes{'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                                                     'J', 'U', 'N', 'K'}));
  EXPECT_EQ(Bytes(h.end() - 8, h.end()), (Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}));

  // With RF64 ruled out there is nothing to reserve room for, so the plain 44 bytes remain, with
  // the RIFF size still marked unknown.
  r.Choice = ContainerChoice::never;
  const Bytes plain = Header(PlanWave(r).Layout);
  ASSERT_EQ(plain.size(), 44u);
  EXPECT_EQ(Bytes(plain.begin() + 4, plain.begin() + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

  // No reader takes an RF64 without its sizes: the stream stays a riff,
  // with the room that lets a seekable output become RF64 at the end.
  r.Choice = ContainerChoice::always;
  EXPECT_EQ(Header(PlanWave(r).Layout), h);
}

// After an early stop the header is written again over the first one: same
// length, sizes of the whole frames written.
TEST(WaveLayoutTest, DescribeWrittenKeepsTheHeaderLength) {
  struct Row {
    const char* name;
    WaveLayout written;
    std::uint64_t bytes;
    Container form;
    std::optional<std::uint64_t> dataSize;
    // Last and with a default, so that only the rows that ask for RF64 have to name it.
    ContainerChoice choice = ContainerChoice::automatic;
  };
  const WaveFormat s24 = Format(SampleEncoding::pcm, 24, 2);  // 6-byte frames
  // Sizes round down to whole 6-byte frames: 599 gives 99 x 6 = 594, 1000 gives 996, and 5 GiB
  // leaves 2 bytes over. The third member of a layout says whether room for ds64 was reserved.
  // Without it a riff cannot become RF64, even when asked, and beyond 4 GiB its size stays
  // unknown.
  const Row kRows[] = {
      {"riff, partial frame dropped", {s24, Container::riff, false, 600}, 599, Container::riff, 594},
      {"rf64 stays rf64", {s24, Container::rf64, false, 6 * kGiB}, 1000, Container::rf64, 996},
      {"stream with room, small", {s24, Container::riff, true, std::nullopt}, 12, Container::riff, 12},
      {"stream with room, beyond 4 GiB", {s24, Container::riff, true, std::nullopt}, 5 * kGiB, Container::rf64,
       5 * kGiB - 2},
      {"stream with room, RF64 asked for", {s24, Container::riff, true, std::nullopt}, 12, Container::rf64, 12,
       ContainerChoice::always},
      {"riff without room, RF64 asked for", {s24, Container::riff, false, 600}, 12, Container::riff, 12,
       ContainerChoice::always},
      {"stream without room, beyond 4 GiB", {s24, Container::riff, false, std::nullopt}, 5 * kGiB, Container::riff,
       std::nullopt},
      {"ADPCM keeps a partial block", {Format(SampleEncoding::adpcm, 4, 2), Container::riff, false, 4096}, 1001,
       Container::riff, 1001},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const WaveLayout after = DescribeWritten(row.written, row.bytes, row.choice);
    EXPECT_EQ(after.Form, row.form);
    EXPECT_EQ(after.DataSize, row.dataSize);
    // The new header overwrites the old one in place; a longer one would run into the samples and
    // a shorter one would leave old bytes before them.
    EXPECT_EQ(HeaderBytes(after), HeaderBytes(row.written));
    const Bytes h = Header(after);
    if (after.Form == Container::rf64) {
      // The dereference relies on the table: the rows that expect rf64 also give a data size.
      EXPECT_EQ(Qword(h, 28), *row.dataSize);
      // The RIFF size at 20 counts everything after the first 8 bytes of the file, hence the
      // header less 8 plus the data.
      EXPECT_EQ(Qword(h, 20), HeaderBytes(after) - 8 + *row.dataSize);
    }
  }
}

// The arguments are the total, the start and an optional limit. A start at or past the end gives
// no value rather than 0, and a limit only shortens: from 10 in 100, 50 stays 50 but 500 is cut to
// the 90 that are left.
TEST(WaveLayoutTest, CopiedLength) {
  EXPECT_EQ(CopiedLength(100, 0, std::nullopt), 100u);
  EXPECT_EQ(CopiedLength(100, 99, std::nullopt), 1u);
  EXPECT_EQ(CopiedLength(100, 100, std::nullopt), std::nullopt);
  EXPECT_EQ(CopiedLength(100, 200, std::nullopt), std::nullopt);
  EXPECT_EQ(CopiedLength(100, 10, 50), 50u);
  EXPECT_EQ(CopiedLength(100, 10, 500), 90u);
  // Both positions lie beyond 32 bits, so the subtraction has to be done in 64.
  EXPECT_EQ(CopiedLength(6 * kGiB, 5 * kGiB, std::nullopt), kGiB);
}

}  // namespace
}  // namespace sonalt
