/*
 * Holds CWaveHeader to exact bytes: a test sets fields, BuildHeader carries them into RiffSize,
 * FmtSize and HeaderImage, and CopyFileHeader then gives the form that goes into a file. The base
 * size passed to both calls picks the PCM or the ADPCM form, and the ADPCM form also takes its
 * block align from SetAdpcmBlockAlign. The little-endian writers and the hex dump are checked
 * separately; the dump goes through a shared trace sink, which the test swaps and puts back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/trace.h"
#include "core/wave/wave_header.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ImageHead(const CWaveHeader& h) { return Bytes(h.HeaderImage.begin(), h.HeaderImage.begin() + 44); }

// The buffer has room for the larger ADPCM form, and the returned count cuts it down, so comparing
// the result with a vector checks the length as well as the bytes.
Bytes FileHeader(const CWaveHeader& h, int baseSize) {
  std::array<std::uint8_t, kAdpcmHeaderBytes> out{};
  const std::size_t n = h.CopyFileHeader(out, baseSize);
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// The worked vectors of the header forms.
const Bytes kFreshHeader = {
    0x52, 0x49, 0x46, 0x46, 0x24, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
    0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC,
    0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};

// RIFF size 0x040C is 36 + 1000, and byte rate 0x0002B110 is 4 * 44100 = 176400.
const Bytes kStereo16Header = {
    0x52, 0x49, 0x46, 0x46, 0x0C, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
    0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
    0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00};

// The fmt size is 0x32 = 50 and the RIFF size 0x042E = 70 + 1000. Block align 0x0400 goes with 4
// bits and 0x03F4 = 1012 samples a block, followed by seven coefficient pairs.
const Bytes kAdpcmStereoHeader = {
    0x52, 0x49, 0x46, 0x46, 0x2E, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20,
    0x32, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00,
    0x00, 0x04, 0x04, 0x00, 0x20, 0x00, 0xF4, 0x03, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
    0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xCC, 0x01,
    0x30, 0xFF, 0x88, 0x01, 0x18, 0xFF, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00};

TEST(WaveHeaderTest, FreshRecordHoldsTheDefaultPcmHeader) {
  const CWaveHeader h;
  EXPECT_EQ(ImageHead(h), kFreshHeader);
  EXPECT_EQ(FileHeader(h, kPcmBaseSize), kFreshHeader);
  EXPECT_EQ(h.HeaderImage[44], 0);
  EXPECT_EQ(h.HeaderImage[84], 0);
}

TEST(WaveHeaderTest, StereoSixteenBitPcm) {
  CWaveHeader h;
  h.Channels = 2;
  h.SampleRate = 44100;
  h.ByteRate = 4 * 44100;
  h.BlockAlign = 4;
  h.BitsPerSample = 16;
  h.DataSize = 1000;
  h.BuildHeader(kPcmBaseSize);
  EXPECT_EQ(FileHeader(h, kPcmBaseSize), kStereo16Header);
  EXPECT_EQ(h.RiffSize, 1036u);
}

TEST(WaveHeaderTest, AdpcmStereoIsPutTogetherFromTheImage) {
  CWaveHeader h;
  h.FormatTag = 2;
  h.Channels = 2;
  h.SampleRate = 44100;
  h.ByteRate = 44100;
  h.DataSize = 1000;
  h.BuildHeader(kAdpcmBaseSize);
  // The record's BlockAlign and BitsPerSample are not set in this test: the expected 1024 comes
  // from this call.
  h.SetAdpcmBlockAlign(true);
  EXPECT_EQ(FileHeader(h, kAdpcmBaseSize), kAdpcmStereoHeader);
  EXPECT_EQ(h.RiffSize, 1070u);

  // Byte 33 is the high byte of the block align, 0x0200 here. BuildHeader is not run again, so
  // this call alone must reach the copied header.
  h.SetAdpcmBlockAlign(false);  // mono: block align 512
  EXPECT_EQ(FileHeader(h, kAdpcmBaseSize)[33], 0x02);
}

TEST(WaveHeaderTest, FmtSizeIsFiftyOnlyForBaseSeventy) {
  struct Row {
    int baseSize;
    std::uint32_t fmtSize;
  };
  // 69, 71 and -70 show that the match is exact: near values and the negated one fall back to 16.
  constexpr Row kRows[] = {{36, 16}, {70, 50}, {0, 16}, {69, 16}, {71, 16}, {-70, 16}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.baseSize);
    CWaveHeader h;
    h.BuildHeader(row.baseSize);
    EXPECT_EQ(h.FmtSize, row.fmtSize);
    EXPECT_EQ(h.HeaderImage[16], row.fmtSize);
    // Bytes 20..43 keep the PCM layout whatever the base size.
    Bytes tail(h.HeaderImage.begin() + 20, h.HeaderImage.begin() + 44);
    EXPECT_EQ(tail, Bytes(kFreshHeader.begin() + 20, kFreshHeader.end()));
  }
}

TEST(WaveHeaderTest, RiffSizeWrapsModulo32Bits) {
  CWaveHeader h;
  h.DataSize = 0xFFFFFFF0u;
  h.BuildHeader(kPcmBaseSize);
  // 36 + 0xFFFFFFF0 = 0x1_0000_0014, of which the low 32 bits remain; with base 70 the sum is
  // 0x1_0000_0036.
  EXPECT_EQ(h.RiffSize, 0x14u);
  EXPECT_THAT(Bytes(h.HeaderImage.begin() + 4, h.HeaderImage.begin() + 8), testing::ElementsAre(0x14, 0, 0, 0));
  h.BuildHeader(kAdpcmBaseSize);
  EXPECT_EQ(h.RiffSize, 0x36u);
}

TEST(WaveHeaderTest, RebuildingChangesNothingAndNeverTouchesTheTail) {
  CWaveHeader h;
  h.SetAdpcmBlockAlign(true);
  const auto before = h.HeaderImage;
  h.BuildHeader(kAdpcmBaseSize);
  const auto once = h.HeaderImage;
  h.BuildHeader(kAdpcmBaseSize);
  EXPECT_EQ(h.HeaderImage, once);
  // The comparison starts at byte 45, so byte 44 is not covered by it.
  EXPECT_TRUE(std::equal(before.begin() + 45, before.end(), once.begin() + 45));
}

TEST(PutLETest, LeastSignificantByteFirst) {
  std::uint8_t b[4] = {};
  PutDwordLE(b, 0x12345678u);
  EXPECT_THAT(b, testing::ElementsAre(0x78, 0x56, 0x34, 0x12));
  // Only two bytes may be written: 0x34 and 0x12 must survive from the dword before.
  PutWordLE(b, 0xABCD);
  EXPECT_THAT(b, testing::ElementsAre(0xCD, 0xAB, 0x34, 0x12));
}

// Capture is handed nothing but the text, so what it collects has to live outside it.
std::string g_trace;
void Capture(std::string_view text) { g_trace.append(text); }

TEST(DumpHeaderTest, SixteenBytesALine) {
  g_trace.clear();
  const TraceSink previous = SetTraceSink(&Capture);
  DumpHeader(CWaveHeader());
  // The sink goes back before the check, so later traces no longer land in g_trace.
  SetTraceSink(previous);
  EXPECT_EQ(g_trace,
            "52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 \n"
            "10 00 00 00 01 00 01 00 22 56 00 00 44 AC 00 00 \n"
            "02 00 10 00 64 61 74 61 00 00 00 00 \n");
}

}  // namespace
}  // namespace sonalt
