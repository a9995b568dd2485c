// libsndfile, an independent reader, opens what the conversion writes.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>
#include <string>

#include "convert_test_support.h"
#include "core/convert/file_conversion.h"

namespace sonalt {
namespace {

using testing_support::RandomBytes;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteBytes;

struct StateRow {
  const char* name;
  int dataType;
  int channelType;
  std::uint16_t bits;
  std::uint32_t blockAlign;
  std::uint32_t byteRate;  // as the panel derives it at 44100
  int subtype;
};

// The block align is channels times bits over 8, for example 2 * 16 / 8 = 4. The expected frame
// counts below rest on it.
constexpr StateRow kStates[] = {
    {"stereo 16 bit PCM", 0, 0, 16, 4, 4 * 44100, SF_FORMAT_PCM_16},
    {"stereo 8 bit PCM", 0, 0, 8, 2, 2 * 44100, SF_FORMAT_PCM_U8},
    {"mono 16 bit PCM", 0, 1, 16, 2, 2 * 44100, SF_FORMAT_PCM_16},
    {"mono 8 bit PCM", 0, 1, 8, 1, 44100, SF_FORMAT_PCM_U8},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }

class SndfileInteropTest : public testing::TestWithParam<StateRow> {};

// Runs one whole conversion and returns the output's path. The work happens on a worker thread, so
// Join must come before the sink's messages are looked at and before the caller opens the file.
std::string Convert(const TempDir& dir, const StateRow& s, std::size_t length, std::uint32_t offsetBits) {
  const std::string in = dir.Path("a.bin");
  const std::string out = dir.Path("New_a.wav");
  WriteBytes(in, RandomBytes(length, 11));
  Conversion c;
  c.Format = {s.dataType == 0 ? SampleEncoding::pcm : SampleEncoding::adpcm, s.bits,
              static_cast<std::uint16_t>(s.channelType == 0 ? 2 : 1), 44100, s.byteRate};
  c.OffsetBits = offsetBits;
  RecordingSink sink;
  FileConversion conversion;
  EXPECT_EQ(conversion.StartFileConversion(in, out, c, sink), StartResult::workerStarted);
  conversion.Join();
  EXPECT_TRUE(sink.messages.empty());
  return out;
}

TEST_P(SndfileInteropTest, PcmStatesReadWithTheirFormat) {
  const StateRow& s = GetParam();
  TempDir dir;
  for (const std::uint32_t offsetBits : {0u, 5u, 13u}) {
    SCOPED_TRACE(offsetBits);
    constexpr std::size_t kLength = 4001;
    const std::string path = Convert(dir, s, kLength, offsetBits);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // There is no handle after a failed open, and with a null handle sf_strerror tells the error
    // of the last open.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The data, the delay's bytes, then padding to whole frames.
    const std::uint64_t delayed = kLength + (offsetBits + 7) / 8;
    // Rounds up to whole blocks. With 5 bits of delay and 4-byte frames, 4001 + 1 = 4002 bytes
    // become 4004, which is 1001 frames; mono 8 bit keeps all 4002 as frames.
    const std::uint64_t dataSize = (delayed + s.blockAlign - 1) / s.blockAlign * s.blockAlign;
    EXPECT_EQ(info.channels, s.channelType == 0 ? 2 : 1);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, s.subtype);
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), dataSize / s.blockAlign);
    sf_close(f);
  }
}

INSTANTIATE_TEST_SUITE_P(PanelStates, SndfileInteropTest, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<StateRow>& p) {
                           // GoogleTest takes no spaces in a parameter's name, so they become
                           // underscores.
                           std::string n = p.param.name;
                           for (char& c : n) {
                             if (c == ' ') c = '_';
                           }
                           return n;
                         });

TEST(SndfileAdpcmTest, OpensAsMsAdpcm) {
  TempDir dir;
  // Convert does not read the row's blockAlign, and this test does not either, so the 1 has no
  // effect here.
  constexpr StateRow kAdpcm{"stereo 4 bit ADPCM", 1, 0, 4, 1, 44100, SF_FORMAT_MS_ADPCM};
  const std::string path = Convert(dir, kAdpcm, 4 * 1024, 0);
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_MS_ADPCM);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  // Each channel has 512 bytes of a block, 7 of them its head. The other 505 hold two samples each
  // and the head holds two more: 1010 + 2 = 1012.
  EXPECT_EQ(info.frames, 4 * 1012);  // four blocks of 1024 bytes, 1012 samples each
  sf_close(f);
}

}  // namespace
}  // namespace sonalt
