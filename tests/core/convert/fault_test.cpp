// Faults made real where the system allows: a full file system (a small
// tmpfs, mounted when the test runs as root), an input that shrinks, a
// stop request. Each leaves a WAV that libsndfile reads as what was
// written, and nothing else is lost.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "convert_test_support.h"
#include "core/convert/file_conversion.h"

namespace sonalt {
namespace {

using testing_support::Bytes;
using testing_support::Dword;
using testing_support::RandomBytes;
using testing_support::ReadBytes;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteBytes;

constexpr std::uint32_t kAlign = 4;  // stereo 16 bit

Conversion Stereo16() {
  Conversion c;
  c.Format = {SampleEncoding::pcm, 16, 2, 44100, 4 * 44100};
  return c;
}

// The file is a WAV that libsndfile reads, and its data are the first
// bytes of input.
void ExpectValidPrefix(const std::string& path, const Bytes& input) {
  const Bytes file = ReadBytes(path);
  ASSERT_GE(file.size(), 44u);
  const std::uint32_t dataSize = Dword(file, 40);
  EXPECT_EQ(file.size(), 44u + dataSize);
  EXPECT_EQ(Dword(file, 4), 36u + dataSize);
  EXPECT_EQ(dataSize % kAlign, 0u);
  EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), input.begin()));

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(info.frames), dataSize / kAlign);
  sf_close(f);
}

class SmallFileSystemTest : public testing::Test {
 protected:
  static constexpr std::size_t kVolumeBytes = 2u << 20;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    std::filesystem::create_directories(volume);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=2m") != 0) {
      GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount(volume.c_str());
  }

  TempDir folder;
  std::string volume = folder.Path("volume");
  bool mounted = false;
};

TEST_F(SmallFileSystemTest, DiskFullReportsAndLeavesAValidWav) {
  // An earlier output on the same volume, and the input elsewhere.
  const std::string earlier = volume + "/New_earlier.wav";
  WriteBytes(earlier, RandomBytes(1000, 1));
  const Bytes earlierBytes = ReadBytes(earlier);
  const std::string in = folder.Path("big.bin");
  const Bytes input = RandomBytes(3u << 20, 2);
  WriteBytes(in, input);

  const std::string out = volume + "/New_big.wav";
  RecordingSink sink;
  FileConversion conversion;
  ASSERT_EQ(conversion.StartFileConversion(in, out, Stereo16(), sink), StartResult::workerStarted)
      << testing::PrintToString(sink.messages);
  conversion.Join();
  EXPECT_EQ(conversion.Outcome, ConvertOutcome::fileError);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "予期しないエラーが発生しました\nエラー内容： ディスク フル");

  ExpectValidPrefix(out, input);
  EXPECT_GT(ReadBytes(out).size(), 1u << 20) << "the part that fitted is kept";
  EXPECT_EQ(ReadBytes(earlier), earlierBytes);
  EXPECT_EQ(ReadBytes(in), input);
}

struct EarlyStopRow {
  const char* name;
  bool shrink;  // else a stop request after the first chunk
};

void PrintTo(const EarlyStopRow& row, std::ostream* os) { *os << row.name; }

class EarlyStopTest : public testing::TestWithParam<EarlyStopRow> {};

TEST_P(EarlyStopTest, LeavesAValidWavOfWhatWasWritten) {
  TempDir dir;
  const std::string in = dir.Path("a.bin");
  const std::string out = dir.Path("New_a.wav");
  const Bytes input = RandomBytes(3 * kChunkBytes, 3);
  WriteBytes(in, input);
  RecordingSink sink;
  FileConversion conversion;
  const bool shrink = GetParam().shrink;
  sink.onProgress = [&](int position) {
    if (position == 0 || position == 100) return;
    if (shrink) {
      EXPECT_EQ(::truncate(in.c_str(), kChunkBytes + 1000), 0);
    } else {
      conversion.CancelRequest.store(1);
    }
  };
  ASSERT_EQ(conversion.StartFileConversion(in, out, Stereo16(), sink), StartResult::workerStarted);
  conversion.Join();
  ExpectValidPrefix(out, input);
  // A stop ends after the chunk at hand; a cut keeps what was there.
  EXPECT_EQ(ReadBytes(out).size(), 44 + kChunkBytes + (shrink ? 1000 : 0));
}

INSTANTIATE_TEST_SUITE_P(Faults, EarlyStopTest,
                         testing::Values(EarlyStopRow{"InputShrinks", true}, EarlyStopRow{"StopRequest", false}),
                         [](const testing::TestParamInfo<EarlyStopRow>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sonalt
