// The frames a player gets equal the WAV file sonalt-cli convert writes:
// the data chunk itself for the PCM states, and for ADPCM what libsndfile
// decodes from the written file; from the start or after a seek, and with
// a length limit the same as the shorter file.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "core/preview/play_source.h"
#include "core/wave/wave_reader.h"
#include "tests/cli/cli_test_support.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

using test::ConversionFor;

// All frames from frame on, as bytes.
test::Bytes ReadAll(PlaySource& p, std::uint64_t frame) {
  // Seek counts in frames, while the reads below count in bytes and go on until one returns 0. The
  // source is left at its end, so a later read needs another seek.
  EXPECT_TRUE(p.Seek(frame));
  test::Bytes all;
  test::Bytes chunk(999);  // not a multiple of any frame
  while (const std::size_t n = p.Read(chunk)) all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  return all;
}

test::Bytes Decoded(const std::string& path, PlayFormat& format) { return test::DecodeEveryFrame(path, &format); }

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
        auto play = PlaySource::Open(source, ConversionFor(state, bits, skip), error, detail);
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

// Every frame of ADPCM data is decoded, the last, shorter block's too
// (5001 bytes: four blocks and 905 bytes, 4941 frames, where libsndfile
// reading the written file gives 4048), and the windows it is decoded in
// join without a seam wherever a read or a seek crosses them.
TEST(PlaySourceTest, AdpcmIsDecodedToItsLastFrameAcrossItsWindows) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(5001, 23);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const test::PanelCase& adpcm = test::kPanelStates[0];
  for (std::uint32_t skip : {0u, 904u}) {
    const test::Bytes& expected = converted.Decoded(adpcm, 0, skip);
    // 4097 bytes after the larger skip: four blocks and a byte, less than a block header.
    const std::uint64_t frames = skip == 0 ? 4941 : 4048;
    for (std::uint64_t windowBlocks : {1u, 3u, 4u, 1u << 20}) {
      SCOPED_TRACE(testing::Message() << "skip " << skip << ", windows of " << windowBlocks << " blocks");
      PlayOpenError error{};
      std::string detail;
      auto play = PlaySource::Open(source, ConversionFor(adpcm, 0, skip), error, detail, windowBlocks);
      ASSERT_TRUE(play) << detail;
      EXPECT_EQ(play->Frames(), frames);
      ASSERT_EQ(play->Frames() * 4, expected.size());
      EXPECT_EQ(ReadAll(*play, 0), expected);
      for (const std::uint64_t at : {std::uint64_t{1011}, std::uint64_t{1012}, std::uint64_t{3 * 1012 - 1}, std::uint64_t{4048},
                                     frames - 1}) {
        EXPECT_EQ(ReadAll(*play, at), test::Bytes(expected.begin() + static_cast<std::ptrdiff_t>(at * 4), expected.end()))
            << "from frame " << at;
      }
    }
  }
  EXPECT_EQ(converted.Decoded(adpcm, 0, 0).size(), 4941u * 4) << "the model holds every frame";
}

// An ADPCM conversion past 4 GiB is written as RF64, which libsndfile does
// not read with ADPCM inside; it plays all the same, to its last frame,
// and a place deep inside sounds as that stretch converted on its own.
TEST(PlaySourceTest, AdpcmPastFourGibPlaysAsItsStretchesConvertedAlone) {
  test::Converted converted;
  const std::uint64_t size = (5ull << 30) + 3001;  // five GiB and a shorter last block
  const std::string path = converted.InputPath();
  {
    cli_test::WriteBytes(path, {});
    std::filesystem::resize_file(path, size);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    const test::Bytes noise = test::TestBytes(200000, 31);
    f.seekp(static_cast<std::streamoff>(size - noise.size()));
    f.write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size()));
  }
  const FileByteSource file(path);
  ASSERT_EQ(file.Length(), size);
  PlayOpenError error{};
  std::string detail;
  const Conversion conversion = ConversionFor(test::kPanelStates[0], 0, 0);
  auto play = PlaySource::Open(file, conversion, error, detail);
  ASSERT_TRUE(play) << detail;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(play->HeaderBytes().data()), 4), "RF64") << "as convert writes it";
  EXPECT_EQ(play->Frames(), SampleFrames(conversion.Format, size));
  // The blocks from one at a whole block's place before the noise, to the end.
  const std::uint64_t from = (size - 150000) / 1024 * 1024;
  const auto r = cli_test::RunCli({"convert", "-q", "--bits", "4", "--rate", "8000", "--skip", std::to_string(from),
                                   "--on-exists", "overwrite", "-o", std::filesystem::path(path).parent_path().string(), path},
                                  std::filesystem::path(path).parent_path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  const test::Bytes stretch = test::DecodeEveryFrame((std::filesystem::path(path).parent_path() / "New_in.wav").string());
  const std::uint64_t first = from / 1024 * 1012;
  ASSERT_EQ(play->Frames() - first, stretch.size() / 4);
  EXPECT_EQ(ReadAll(*play, first), stretch);
  std::filesystem::remove(path);
}

TEST(PlaySourceTest, ALengthPlaysWhatTheShorterFileGivesAndNothingLeftIsRefused) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(3000, 5);
  const MemoryByteSource source(input);
  const test::PanelCase& state = test::kPanelStates[2];  // stereo 16 bit
  const std::uint32_t skip = 7, length = 1001;
  converted.SetInput(test::Bytes(input.begin(), input.begin() + skip + length));
  Conversion request = ConversionFor(state, 5, skip);
  request.Length = length;
  PlayOpenError error{};
  std::string detail;
  auto play = PlaySource::Open(source, request, error, detail);
  ASSERT_TRUE(play);
  EXPECT_EQ(ReadAll(*play, 0), converted.Data(state, 5, skip));

  request.Length = 0;
  EXPECT_FALSE(PlaySource::Open(source, request, error, detail));
  EXPECT_EQ(error, PlayOpenError::emptyData);
  request = ConversionFor(state, 0, 3000);
  EXPECT_FALSE(PlaySource::Open(source, request, error, detail));
  EXPECT_EQ(error, PlayOpenError::emptyData);
}

// What libsndfile decodes from the file at path as 32-bit floats, LE bytes.
test::Bytes DecodedFloats(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<float> s(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(f, s.data(), info.frames), info.frames);
  sf_close(f);
  test::Bytes b(s.size() * 4);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Works on the bit pattern, so the comparison is exact: NaNs, which arbitrary input bytes can
    // form, compare equal when their bits do, while 0 and -0 differ.
    const auto v = std::bit_cast<std::uint32_t>(s[i]);
    // Lowest byte first: 1.0f is 0x3F800000 and gives 00 00 80 3F.
    for (int k = 0; k < 4; ++k) b[4 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return b;
}

TEST(PlaySourceTest, EveryFormatPlaysAsItsServerTakesItOrAsLibsndfileDecodesIt) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(4001, 13);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const auto dir = std::filesystem::path(converted.InputPath()).parent_path();
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    WaveFormat Format;
    PlayFormat Played;  // Rate 8000
    bool Decoded;       // by libsndfile, to 32-bit floats (16-bit samples for Played.Bits 16)
    FileType Type = FileType::wav;
  };
  WaveFormat bigEndian16{SampleEncoding::pcm, 16, 2, 8000, {}};
  bigEndian16.Order = ByteOrder::big;
  WaveFormat signed8{SampleEncoding::pcm, 8, 1, 8000, {}};
  signed8.SignedBytes = true;
  WaveFormat bigEndianDouble{SampleEncoding::ieeeFloat, 64, 1, 8000, {}};
  bigEndianDouble.Order = ByteOrder::big;
  const Case cases[] = {
      {"mono 24 bit", {"--bits", "24", "--channels", "mono"}, {SampleEncoding::pcm, 24, 1, 8000, {}}, {8000, 1, 24, PlayEncoding::pcm, 0}, false},
      {"stereo 32 bit", {"--bits", "32"}, {SampleEncoding::pcm, 32, 2, 8000, {}}, {8000, 2, 32, PlayEncoding::pcm, 0}, false},
      {"stereo float", {"--encoding", "float"}, {SampleEncoding::ieeeFloat, 32, 2, 8000, {}}, {8000, 2, 32, PlayEncoding::ieeeFloat, 0}, false},
      {"mono u-law", {"--encoding", "ulaw", "--channels", "mono"}, {SampleEncoding::ulaw, 8, 1, 8000, {}}, {8000, 1, 8, PlayEncoding::ulaw, 0}, false},
      {"stereo A-law", {"--encoding", "alaw"}, {SampleEncoding::alaw, 8, 2, 8000, {}}, {8000, 2, 8, PlayEncoding::alaw, 0}, false},
      {"6 channels 16 bit", {"--channels", "6"}, {SampleEncoding::pcm, 16, 6, 8000, {}}, {8000, 6, 16, PlayEncoding::pcm, 0x3F}, false},
      {"stereo double", {"--encoding", "float", "--bits", "64"}, {SampleEncoding::ieeeFloat, 64, 2, 8000, {}}, {8000, 2, 32, PlayEncoding::ieeeFloat, 0}, true},
      {"5 channels double", {"--encoding", "float", "--bits", "64", "--channels", "5"}, {SampleEncoding::ieeeFloat, 64, 5, 8000, {}}, {8000, 5, 32, PlayEncoding::ieeeFloat, 0x37}, true},
      {"AIFF 16 bit", {"--container", "aiff"}, bigEndian16, {8000, 2, 16, PlayEncoding::pcm, 0, ByteOrder::big}, false, FileType::aiff},
      {"AIFF signed 8 bit", {"--container", "aiff", "--bits", "8", "--channels", "mono"}, signed8, {8000, 1, 16, PlayEncoding::pcm, 0}, true, FileType::aiff},
      {"AIFF-C double", {"--container", "aiff", "--encoding", "float", "--bits", "64", "--channels", "mono"}, bigEndianDouble, {8000, 1, 32, PlayEncoding::ieeeFloat, 0}, true, FileType::aiff},
  };
  for (const Case& c : cases) {
    for (const auto& [bits, skip] : {std::pair<unsigned, std::uint64_t>{0, 0}, {11, 3}}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", offset " << bits << ", skip " << skip);
      std::vector<std::string> args = {"convert", "-q", "--rate", "8000", "--offset-bits", std::to_string(bits),
                                       "--skip", std::to_string(skip), "--on-exists", "overwrite", "-o",
                                       (dir / "out").string()};
      args.insert(args.end(), c.Args.begin(), c.Args.end());
      args.push_back(converted.InputPath());
      const auto run = cli_test::RunCli(args, dir.string());
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string wav = (dir / "out" / (c.Type == FileType::aiff ? "New_in.aiff" : "New_in.wav")).string();
      PlayOpenError error{};
      std::string detail;
      auto play = PlaySource::Open(source, Conversion{c.Format, bits, skip, {}, ContainerChoice::automatic, c.Type}, error, detail);
      ASSERT_TRUE(play) << detail;
      EXPECT_EQ(play->Format(), c.Played);
      const test::Bytes written = cli_test::ReadBytes(wav);
      ASSERT_GE(written.size(), play->HeaderBytes().size());
      EXPECT_TRUE(std::equal(play->HeaderBytes().begin(), play->HeaderBytes().end(), written.begin())) << "the header convert writes";
      PlayFormat shorts;
      // The data chunk without AIFF's pad byte after odd data.
      const std::uint64_t dataLength = ReadWaveInfo(written).Info.DataLength;
      const auto dataAt = written.begin() + static_cast<std::ptrdiff_t>(play->HeaderBytes().size());
      const test::Bytes data(dataAt, dataAt + static_cast<std::ptrdiff_t>(dataLength));
      const test::Bytes expected = !c.Decoded ? data : c.Played.Bits == 16 ? Decoded(wav, shorts) : DecodedFloats(wav);
      ASSERT_EQ(play->Frames() * c.Played.FrameBytes(), expected.size());
      EXPECT_EQ(ReadAll(*play, 0), expected);
      const std::uint64_t mid = play->Frames() / 3 + 1;
      EXPECT_EQ(ReadAll(*play, mid), test::Bytes(expected.begin() + static_cast<std::ptrdiff_t>(mid * c.Played.FrameBytes()), expected.end()))
          << "after a seek to frame " << mid;
    }
  }
  PlayOpenError error{};
  std::string detail;
  EXPECT_FALSE(PlaySource::Open(source, Conversion{cases[0].Format, 0, 4001, {}, ContainerChoice::automatic}, error, detail));
  EXPECT_EQ(error, PlayOpenError::emptyData);
  EXPECT_FALSE(PlaySource::Open(source, Conversion{{SampleEncoding::ulaw, 16, 2, 8000, {}}, 0, 0, {}, ContainerChoice::automatic}, error, detail));
  EXPECT_EQ(error, PlayOpenError::undecodable);
  EXPECT_FALSE(detail.empty());
}

// libsndfile's small reads come from a window the source reads ahead and
// moves; a file of several full windows, read in pieces of two sizes and
// after seeks forward, back into what was just read and to the start,
// decodes as libsndfile decodes the written file.
TEST(PlaySourceTest, DecodedStreamsLongerThanTheReadAheadMatchTheFileAcrossItsEdges) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(1700 * 1024 + 77, 17);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const auto dir = std::filesystem::path(converted.InputPath()).parent_path();
  const std::string wav = (dir / "out" / "New_in.wav").string();
  const std::uint32_t bits = 5, skip = 3;
  for (const bool adpcm : {true, false}) {
    SCOPED_TRACE(adpcm ? "stereo ADPCM" : "stereo double");
    PlayOpenError error{};
    std::string detail;
    std::unique_ptr<PlaySource> play;
    test::Bytes expected;
    if (adpcm) {
      play = PlaySource::Open(source, ConversionFor(test::kPanelStates[0], bits, skip), error, detail);
      converted.Data(test::kPanelStates[0], bits, skip);
      PlayFormat format;
      expected = Decoded(wav, format);
    } else {
      const auto run = cli_test::RunCli({"convert", "-q", "--rate", "8000", "--offset-bits", std::to_string(bits), "--skip",
                                         std::to_string(skip), "--on-exists", "overwrite", "-o", (dir / "out").string(),
                                         "--encoding", "float", "--bits", "64", converted.InputPath()},
                                        dir.string());
      ASSERT_EQ(run.status, 0) << run.err;
      play = PlaySource::Open(source, Conversion{{SampleEncoding::ieeeFloat, 64, 2, 8000, {}}, bits, skip, {}, ContainerChoice::automatic},
                              error, detail);
      expected = DecodedFloats(wav);
    }
    ASSERT_TRUE(play) << detail;
    const std::size_t fb = play->Format().FrameBytes();
    ASSERT_EQ(play->Frames() * fb, expected.size());
    const auto from = [&](std::uint64_t frame) {
      return test::Bytes(expected.begin() + static_cast<std::ptrdiff_t>(frame * fb), expected.end());
    };
    test::Bytes all, piece;
    for (std::size_t i = 0, n = 1; n > 0; ++i) {
      piece.resize(i % 2 ? 999 : 70001);
      n = play->Read(piece);
      all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_TRUE(all == expected) << "read from the start in pieces";
    const std::uint64_t mid = play->Frames() / 2 + 3;
    EXPECT_TRUE(ReadAll(*play, mid) == from(mid)) << "after a seek to frame " << mid;
    EXPECT_TRUE(ReadAll(*play, mid - 700) == from(mid - 700)) << "after a seek back";
    EXPECT_TRUE(ReadAll(*play, 1) == from(1)) << "after a seek to frame 1";
  }
}

}  // namespace
}  // namespace sonalt::preview
