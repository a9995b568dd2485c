// The frames a player gets equal the WAV file sonalt-cli convert writes:
// the data chunk itself for the PCM states, and for ADPCM what libsndfile
// decodes from the written file; from the start or after a seek, and with
// a length limit the same as the shorter file.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "core/preview/play_source.h"
#include "tests/cli/cli_test_support.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

PlayRequest RequestFor(const test::PanelCase& s, std::uint32_t bits, std::uint32_t skip) {
  PlayRequest r;
  r.Header.Channels = std::string_view(s.Channels) == "mono" ? 1 : 2;
  r.Header.BitsPerSample = static_cast<std::uint16_t>(s.Bits);
  r.Header.SampleRate = 8000;
  r.Header.FormatTag = s.Pcm ? 1 : 2;
  r.Settings.Format = s.Pcm ? DataFormat::pcm : DataFormat::adpcm;
  r.Settings.Channels = r.Header.Channels == 1 ? ChannelMode::mono : ChannelMode::stereo;
  r.Settings.BlockAlign = s.BlockAlign;
  r.Settings.InsertOffSet = bits;
  r.Settings.TopDeleteSize = skip;
  return r;
}

// All frames from frame on, as bytes.
test::Bytes ReadAll(PlaySource& p, std::uint64_t frame) {
  EXPECT_TRUE(p.Seek(frame));
  test::Bytes all;
  test::Bytes chunk(999);  // not a multiple of any frame
  while (const std::size_t n = p.Read(chunk)) all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  return all;
}

// What libsndfile decodes from the file at path, as 16-bit LE bytes.
test::Bytes Decoded(const std::string& path, PlayFormat& format) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return {};
  format = {static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint32_t>(info.channels), 16};
  std::vector<short> s(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_short(f, s.data(), info.frames), info.frames);
  sf_close(f);
  test::Bytes b;
  for (short v : s) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  return b;
}

TEST(PlaySourceTest, TheFramesAreWhatConvertWritesForEveryStateOffsetAndSkip) {
  test::Converted converted;
  // Several ADPCM blocks (1024 bytes each) and an odd tail.
  const test::Bytes input = test::TestBytes(5001, 11);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const auto dir = std::filesystem::path(converted.InputPath()).parent_path();
  for (const test::PanelCase& state : test::kPanelStates) {
    for (std::uint32_t bits : {0u, 3u, 8u, 13u, 16u}) {
      for (std::uint32_t skip : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << state.Name << ", offset " << bits << ", skip " << skip);
        PlayOpenError error{};
        std::string detail;
        auto play = PlaySource::Open(source, RequestFor(state, bits, skip), error, detail);
        ASSERT_TRUE(play) << detail;
        test::Bytes expected;
        PlayFormat format{8000, state.Layout.Channels, state.Layout.Bits};
        if (state.Pcm) {
          expected = converted.Data(state, bits, skip);
        } else {
          // The whole file, read back by libsndfile from disk.
          converted.Data(state, bits, skip);
          expected = Decoded((dir / "out" / "New_in.wav").string(), format);
        }
        EXPECT_EQ(play->Format(), format);
        ASSERT_EQ(play->Frames() * format.FrameBytes(), expected.size());
        EXPECT_EQ(ReadAll(*play, 0), expected);
        const std::uint64_t mid = play->Frames() * 2 / 3 + 1;
        EXPECT_EQ(ReadAll(*play, mid),
                  test::Bytes(expected.begin() + static_cast<std::ptrdiff_t>(mid * format.FrameBytes()), expected.end()))
            << "after a seek to frame " << mid;
      }
    }
  }
}

TEST(PlaySourceTest, ALengthPlaysWhatTheShorterFileGivesAndNothingLeftIsRefused) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(3000, 5);
  const MemoryByteSource source(input);
  const test::PanelCase& state = test::kPanelStates[2];  // stereo 16 bit
  const std::uint32_t skip = 7, length = 1001;
  converted.SetInput(test::Bytes(input.begin(), input.begin() + skip + length));
  PlayRequest request = RequestFor(state, 5, skip);
  request.Length = length;
  PlayOpenError error{};
  std::string detail;
  auto play = PlaySource::Open(source, request, error, detail);
  ASSERT_TRUE(play);
  EXPECT_EQ(ReadAll(*play, 0), converted.Data(state, 5, skip));

  request.Length = 0;
  EXPECT_FALSE(PlaySource::Open(source, request, error, detail));
  EXPECT_EQ(error, PlayOpenError::emptyData);
  request = RequestFor(state, 0, 3000);
  EXPECT_FALSE(PlaySource::Open(source, request, error, detail));
  EXPECT_EQ(error, PlayOpenError::emptyData);
}

}  // namespace
}  // namespace sonalt::preview
