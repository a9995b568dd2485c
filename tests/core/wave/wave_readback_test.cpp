// Real readers open every new format and container: libsndfile always;
// sox and ffprobe where installed (a missing tool skips its part, and says
// so). Files are a header from the layouts, then known bytes; RF64 also as
// a sparse file beyond 4 GiB. AIFF and AIFF-C files are read back to their
// bytes by all three.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/wave/aiff_layout.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Row {
  const char* name;
  SampleEncoding encoding;
  std::uint16_t bits, channels;
  ContainerChoice choice;
  int sfFormat;            // libsndfile's major | sub format
  const char* soxEncoding; // as `sox --i -e` prints it
  const char* ffCodec;     // ffprobe's codec_name
  bool sndfileReads = true;  // libsndfile takes MS ADPCM in RIFF only, not in RF64
};

// The expected libsndfile formats also check which fmt chunk was chosen: WAVEX for more than two
// channels and for PCM above 16 bits even in mono or stereo, plain WAV for float, u-law and A-law
// up to two channels. An RF64 row reports RF64 whichever chunk it has.
constexpr Row kRows[] = {
    {"PCM 24 stereo", SampleEncoding::pcm, 24, 2, ContainerChoice::automatic, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
     "Signed Integer PCM", "pcm_s24le"},
    {"PCM 32 mono", SampleEncoding::pcm, 32, 1, ContainerChoice::automatic, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32,
     "Signed Integer PCM", "pcm_s32le"},
    {"PCM 16, 6 channels", SampleEncoding::pcm, 16, 6, ContainerChoice::automatic,
     SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "Signed Integer PCM", "pcm_s16le"},
    {"PCM 8, 3 channels", SampleEncoding::pcm, 8, 3, ContainerChoice::automatic, SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8,
     "Unsigned Integer PCM", "pcm_u8"},
    {"PCM 24, 16 channels", SampleEncoding::pcm, 24, 16, ContainerChoice::automatic,
     SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "Signed Integer PCM", "pcm_s24le"},
    {"float 32 stereo", SampleEncoding::ieeeFloat, 32, 2, ContainerChoice::automatic,
     SF_FORMAT_WAV | SF_FORMAT_FLOAT, "Floating Point PCM", "pcm_f32le"},
    {"float 64 mono", SampleEncoding::ieeeFloat, 64, 1, ContainerChoice::automatic,
     SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "Floating Point PCM", "pcm_f64le"},
    {"float 32, 4 channels", SampleEncoding::ieeeFloat, 32, 4, ContainerChoice::automatic,
     SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "Floating Point PCM", "pcm_f32le"},
    {"u-law mono", SampleEncoding::ulaw, 8, 1, ContainerChoice::automatic, SF_FORMAT_WAV | SF_FORMAT_ULAW,
     "u-law", "pcm_mulaw"},
    {"A-law stereo", SampleEncoding::alaw, 8, 2, ContainerChoice::automatic, SF_FORMAT_WAV | SF_FORMAT_ALAW,
     "A-law", "pcm_alaw"},
    {"u-law, 5 channels", SampleEncoding::ulaw, 8, 5, ContainerChoice::automatic, SF_FORMAT_WAVEX | SF_FORMAT_ULAW,
     "u-law", "pcm_mulaw"},
    {"RF64 PCM 16 stereo", SampleEncoding::pcm, 16, 2, ContainerChoice::always, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
     "Signed Integer PCM", "pcm_s16le"},
    {"RF64 PCM 8 mono", SampleEncoding::pcm, 8, 1, ContainerChoice::always, SF_FORMAT_RF64 | SF_FORMAT_PCM_U8,
     "Unsigned Integer PCM", "pcm_u8"},
    {"RF64 PCM 24, 3 channels", SampleEncoding::pcm, 24, 3, ContainerChoice::always,
     SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "Signed Integer PCM", "pcm_s24le"},
    {"ADPCM stereo", SampleEncoding::adpcm, 4, 2, ContainerChoice::automatic, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM,
     "MS ADPCM", "adpcm_ms"},
    {"RF64 ADPCM stereo", SampleEncoding::adpcm, 4, 2, ContainerChoice::always, SF_FORMAT_RF64 | SF_FORMAT_MS_ADPCM,
     "MS ADPCM", "adpcm_ms", false},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class TempFile {
 public:
  explicit TempFile(const std::string& stem)
      : path(std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".wav")) {}
  ~TempFile() { std::filesystem::remove(path); }
  std::string Str() const { return path.string(); }

 private:
  std::filesystem::path path;
};

// The path goes unquoted into shell commands, so all but letters and digits become underscores:
// "PCM 16, 6 channels" ends as PCM_16__6_channels.
std::string Stem(const char* name) {
  std::string s = "sonalt_readback_";
  for (const char* c = name; *c; ++c) s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return s;
}

Bytes HeaderOf(const WaveLayout& layout) {
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(layout, h);
  return Bytes(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
}

// Standard output of a command; nothing when it cannot run or fails.
std::optional<std::string> RunTool(const std::string& command) {
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // A failing status gives nothing, which differs from a command that succeeds and prints nothing.
  // In the comparisons an empty optional never equals the expected text, so a tool that rejects
  // the file fails the test.
  if (::pclose(p) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Without the trailing newline the output can be compared with bare values such as "44100".
  return out;
}

// popen runs its command through the shell, whose built-in "command -v" fails when the tool is not
// found.
bool Have(const char* tool) { return RunTool(std::string("command -v ") + tool).has_value(); }

// sox's and ffprobe's view: channels, rate, samples per channel, encoding.
// sox reads all of an RF64 file to open it (about 45 s for 5 GiB here), so
// the large file gets it only with SONALT_SLOW_READERS set.
enum class Sox { run, onlyWhenAskedFor };

void ExpectOtherReaders(const std::string& path, const Row& row, std::uint64_t frames, Sox sox = Sox::run) {
  // Only the presence of the variable counts, not its value.
  if (sox == Sox::onlyWhenAskedFor && !std::getenv("SONALT_SLOW_READERS")) {
    std::printf("sox on this file only with SONALT_SLOW_READERS=1\n");
  } else if (Have("sox")) {
    EXPECT_EQ(RunTool("sox --i -c " + path), std::to_string(row.channels));
    EXPECT_EQ(RunTool("sox --i -r " + path), "44100");
    EXPECT_EQ(RunTool("sox --i -s " + path), std::to_string(frames));
    EXPECT_EQ(RunTool("sox --i -e " + path), row.soxEncoding);
  } else {
    std::printf("sox is not installed: its part is skipped\n");
  }
  if (Have("ffprobe")) {
    // These options select the first audio stream and print the bare value, without section marks
    // or the key, as the comparisons expect.
    const std::string probe = "ffprobe -v error -select_streams a:0 -of default=nw=1:nk=1 -show_entries stream=";
    EXPECT_EQ(RunTool(probe + "codec_name " + path), row.ffCodec);
    EXPECT_EQ(RunTool(probe + "channels " + path), std::to_string(row.channels));
    EXPECT_EQ(RunTool(probe + "sample_rate " + path), "44100");
    if (row.encoding != SampleEncoding::adpcm) {
      EXPECT_EQ(RunTool(probe + "duration_ts " + path), std::to_string(frames));
    }
  } else {
    std::printf("ffprobe is not installed: its part is skipped\n");
  }
}

class WaveReadbackTest : public testing::TestWithParam<Row> {};

TEST_P(WaveReadbackTest, RealReadersTakeFormatFramesAndBytes) {
  const Row& row = GetParam();
  WaveRequest request;
  request.Format.Encoding = row.encoding;
  request.Format.Bits = row.bits;
  request.Format.Channels = row.channels;
  request.Format.SampleRate = 44100;
  request.Choice = row.choice;
  // Five delay bits add one byte, so 20012 bytes stand before the padding. For 24-bit stereo with
  // 6-byte frames, 4 pad bytes follow and the data size is 20016.
  request.OffsetBits = 5;
  request.DataLength = 20011;  // ends inside a frame for every row with frames over one byte
  const WavePlan plan = PlanWave(request);
  ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;

  // The vector starts out as zeros and the loop stops before the padding, so the pad bytes stay
  // zero.
  Bytes data(plan.Sizes->DataSize);
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 gen(7);
  for (std::size_t i = 0; i < plan.Sizes->DataLength + plan.Sizes->OffsetBytes; ++i) {
    data[i] = static_cast<std::uint8_t>(gen());
  }
  Bytes file = HeaderOf(plan.Layout);
  file.insert(file.end(), data.begin(), data.end());
  TempFile temp(Stem(row.name));
  {
    std::FILE* f = std::fopen(temp.Str().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    // Closing writes out what is still buffered; the readers open the file by its path right after
    // this.
    std::fclose(f);
  }

  // Counts the delay and pad bytes too: 20016 / 6 = 3336 for 24-bit stereo. ADPCM's 20012 bytes
  // are 19 blocks and 556 bytes over, so 19 * 1012 + 2 + 542 = 19772, while libsndfile's whole
  // blocks alone give 19228.
  const std::uint64_t frames = SampleFrames(request.Format, plan.Sizes->DataSize);
  // libsndfile wants the format field to be zero when it opens a file for reading, hence the
  // braces.
  SF_INFO info{};
  SNDFILE* sf = sf_open(temp.Str().c_str(), SFM_READ, &info);
  // A refusal is the expected result here. If the library starts to accept the file, the test
  // fails as a reminder to extend the row's checks. The other readers are asked in either case.
  if (!row.sndfileReads) {
    EXPECT_EQ(sf, nullptr) << "libsndfile now reads " << row.name << ": check its frames and bytes here";
    if (sf) sf_close(sf);
    ExpectOtherReaders(temp.Str(), row, frames);
    return;
  }
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, row.sfFormat) << std::hex << info.format;
  EXPECT_EQ(info.channels, row.channels);
  EXPECT_EQ(info.samplerate, 44100);
  if (row.encoding != SampleEncoding::adpcm) {
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), frames);
    Bytes raw(data.size() + 64);
    // The raw read returns undecoded bytes, so the delay and the padding are compared as well. It
    // needs a whole number of frames, which the padded data size provides.
    EXPECT_EQ(sf_read_raw(sf, raw.data(), static_cast<sf_count_t>(data.size())),
              static_cast<sf_count_t>(data.size()));
    raw.resize(data.size());
    EXPECT_EQ(raw, data);
  } else {
    // libsndfile counts whole ADPCM blocks only.
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), plan.Sizes->DataSize / 1024 * 1012);
  }
  sf_close(sf);
  ExpectOtherReaders(temp.Str(), row, frames);
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveReadbackTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& param) {
                           // GoogleTest allows no spaces or punctuation in these names. Rows need
                           // names that still differ without them, since the suffixes must be
                           // unique.
                           std::string s;
                           for (const char* c = param.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) s += *c;
                           }
                           return s;
                         });

// The stream form (sizes 0xFFFFFFFF, JUNK in ds64's place) read from a file
// and from a pipe: libsndfile and ffmpeg take the data to its end. sox takes
// the declared size and is not asked.
TEST(WaveReadbackStreamTest, StreamFormReadsToTheEnd) {
  // No DataLength is given, so the plan is a stream and its header declares no real size.
  WaveRequest request;
  request.Format.Bits = 16;
  request.Format.Channels = 2;
  const WavePlan plan = PlanWave(request);
  ASSERT_FALSE(plan.Sizes);
  Bytes file = HeaderOf(plan.Layout);
  Bytes data(40000);
  std::mt19937 gen(5);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen());
  file.insert(file.end(), data.begin(), data.end());
  TempFile temp("sonalt_readback_stream");
  {
    std::FILE* f = std::fopen(temp.Str().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
  }
  SF_INFO info{};
  SNDFILE* sf = sf_open(temp.Str().c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  // 40000 bytes in 4-byte frames; the count has to come from the file's actual end, because the
  // header's size field is 0xFFFFFFFF.
  EXPECT_EQ(info.frames, 10000);
  Bytes raw(data.size());
  EXPECT_EQ(sf_read_raw(sf, raw.data(), static_cast<sf_count_t>(raw.size())), static_cast<sf_count_t>(raw.size()));
  EXPECT_EQ(raw, data);
  sf_close(sf);
  if (Have("ffmpeg")) {
    // A pipe cannot be searched for its end, so ffmpeg has to read until the data stops. Decoded
    // to 16-bit samples, the output is as long as the input.
    EXPECT_EQ(RunTool("cat " + temp.Str() + " | ffmpeg -v error -i - -f s16le - | wc -c"), "40000");
    EXPECT_EQ(RunTool("ffprobe -v error -of default=nw=1:nk=1 -show_entries stream=duration_ts " + temp.Str()),
              "10000");
  } else {
    std::printf("ffmpeg is not installed: its part is skipped\n");
  }
}

// Beyond 4 GiB: a sparse file of 5 GiB and 3 bytes of data (the automatic
// choice makes it RF64), known bytes at its start and its end.
TEST(WaveReadbackLargeTest, Rf64BeyondFourGiBReadsInFull) {
  WaveRequest request;
  request.Format.Encoding = SampleEncoding::pcm;
  request.Format.Bits = 16;
  request.Format.Channels = 2;
  request.Format.SampleRate = 44100;
  request.OffsetBits = 0;
  // The 3 odd bytes force one pad byte, so rounding to frames is checked beyond 32 bits too.
  request.DataLength = (5ull << 30) + 3;
  const WavePlan plan = PlanWave(request);
  ASSERT_EQ(plan.Layout.Form, Container::rf64);
  ASSERT_EQ(plan.Sizes->DataSize, (5ull << 30) + 4);
  const Bytes header = HeaderOf(plan.Layout);

  TempFile temp("sonalt_readback_rf64_large");
  const int fd = ::open(temp.Str().c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const std::uint64_t total = header.size() + plan.Sizes->DataSize;
  // 4096 bytes are 1024 whole frames, which lets the tail be reached by a seek in frames.
  Bytes head(4096), tail(4096);
  std::mt19937 gen(3);
  for (auto& b : head) b = static_cast<std::uint8_t>(gen());
  for (auto& b : tail) b = static_cast<std::uint8_t>(gen());
  tail.back() = 0;  // the pad byte of the last frame
  // Sets the full length before anything is written. The gap between head and tail reads as zeros
  // and takes up no disk space where the file system supports sparse files.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(total)), 0);
  ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), static_cast<off_t>(header.size())), 4096);
  // The tail ends exactly at the end of the file, so a reader that cuts offsets to 32 bits would
  // find other bytes.
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(total - 4096)), 4096);
  ::close(fd);

  // (5 GiB + 4) / 4 = 1342177281 frames.
  const std::uint64_t frames = plan.Sizes->DataSize / 4;
  SF_INFO info{};
  SNDFILE* sf = sf_open(temp.Str().c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), frames);
  Bytes got(4096);
  EXPECT_EQ(sf_read_raw(sf, got.data(), 4096), 4096);
  EXPECT_EQ(got, head);
  // The seek counts frames, not bytes: 1024 frames before the end is where the 4096 tail bytes
  // begin.
  ASSERT_EQ(sf_seek(sf, static_cast<sf_count_t>(frames - 1024), SEEK_SET), static_cast<sf_count_t>(frames - 1024));
  EXPECT_EQ(sf_read_raw(sf, got.data(), 4096), 4096);
  EXPECT_EQ(got, tail);
  sf_close(sf);

  // The format 0 stands for nothing: ExpectOtherReaders uses only the encoding, the channels and
  // the two tool names.
  const Row row{"RF64 large", SampleEncoding::pcm, 16, 2, ContainerChoice::automatic, 0, "Signed Integer PCM",
                "pcm_s16le"};
  ExpectOtherReaders(temp.Str(), row, frames, Sox::onlyWhenAskedFor);
}

// Every format an AIFF or AIFF-C file declares, read back to the data's
// bytes: libsndfile by sf_read_raw, sox by writing raw samples in the
// file's own byte order, ffmpeg by copying the stream into its raw muxer.
// Where a reader cannot take a form, the row says so and the test checks
// it still cannot, so that a reader that learns it is noticed.
struct AiffRow {
  const char* name;
  SampleEncoding encoding;
  std::uint16_t bits, channels;
  ByteOrder order;
  int sfFormat;
  const char* soxEncoding;  // nullptr: sox 14.4 reads no such AIFF-C ('ulaw', 'alaw')
  const char* ffCodec;
  bool ffmpegReads = true;  // ffmpeg 5.1 takes any 'sowt' for 16 bits
};

constexpr int kSfAiff = SF_FORMAT_AIFF;
constexpr AiffRow kAiffRows[] = {
    {"AIFF PCM 8 mono", SampleEncoding::pcm, 8, 1, ByteOrder::big, kSfAiff | SF_FORMAT_PCM_S8, "Signed Integer PCM",
     "pcm_s8"},
    {"AIFF PCM 8, 3 channels", SampleEncoding::pcm, 8, 3, ByteOrder::big, kSfAiff | SF_FORMAT_PCM_S8,
     "Signed Integer PCM", "pcm_s8"},
    {"AIFF PCM 16 stereo", SampleEncoding::pcm, 16, 2, ByteOrder::big, kSfAiff | SF_FORMAT_PCM_16,
     "Signed Integer PCM", "pcm_s16be"},
    {"AIFF PCM 24 mono", SampleEncoding::pcm, 24, 1, ByteOrder::big, kSfAiff | SF_FORMAT_PCM_24,
     "Signed Integer PCM", "pcm_s24be"},
    {"AIFF PCM 32, 6 channels", SampleEncoding::pcm, 32, 6, ByteOrder::big, kSfAiff | SF_FORMAT_PCM_32,
     "Signed Integer PCM", "pcm_s32be"},
    {"AIFF-C sowt 16 stereo", SampleEncoding::pcm, 16, 2, ByteOrder::little,
     SF_ENDIAN_LITTLE | kSfAiff | SF_FORMAT_PCM_16, "Signed Integer PCM", "pcm_s16le"},
    {"AIFF-C sowt 24 stereo", SampleEncoding::pcm, 24, 2, ByteOrder::little,
     SF_ENDIAN_LITTLE | kSfAiff | SF_FORMAT_PCM_24, "Signed Integer PCM", "pcm_s24le", false},
    {"AIFF-C sowt 32 mono", SampleEncoding::pcm, 32, 1, ByteOrder::little,
     SF_ENDIAN_LITTLE | kSfAiff | SF_FORMAT_PCM_32, "Signed Integer PCM", "pcm_s32le", false},
    {"AIFF-C fl32 stereo", SampleEncoding::ieeeFloat, 32, 2, ByteOrder::big, kSfAiff | SF_FORMAT_FLOAT,
     "Floating Point PCM", "pcm_f32be"},
    {"AIFF-C fl64 mono", SampleEncoding::ieeeFloat, 64, 1, ByteOrder::big, kSfAiff | SF_FORMAT_DOUBLE,
     "Floating Point PCM", "pcm_f64be"},
    {"AIFF-C ulaw mono", SampleEncoding::ulaw, 8, 1, ByteOrder::big, kSfAiff | SF_FORMAT_ULAW, nullptr, "pcm_mulaw"},
    {"AIFF-C alaw stereo", SampleEncoding::alaw, 8, 2, ByteOrder::big, kSfAiff | SF_FORMAT_ALAW, nullptr, "pcm_alaw"},
};

void PrintTo(const AiffRow& row, std::ostream* os) { *os << row.name; }

// The data: any bytes for PCM and the laws; for float, samples k / 32768
// in the row's byte order, which sox's 32-bit path carries exactly.
Bytes AiffData(const AiffRow& row, std::size_t size) {
  Bytes data(size);
  std::mt19937 gen(11);
  if (row.encoding != SampleEncoding::ieeeFloat) {
    for (auto& b : data) b = static_cast<std::uint8_t>(gen());
    return data;
  }
  const std::size_t width = row.bits / 8;
  for (std::size_t at = 0; at + width <= size; at += width) {
    const double v = static_cast<std::int16_t>(gen()) / 32768.0;
    std::uint8_t be[8];
    if (width == 4) {
      PutDwordBE(be, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
    } else {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      PutDwordBE(be, static_cast<std::uint32_t>(bits >> 32));
      PutDwordBE(be + 4, static_cast<std::uint32_t>(bits));
    }
    std::copy_n(be, width, data.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return data;
}

std::optional<Bytes> ToolBytes(const std::string& command) {
  const auto out = RunTool(command + " | od -An -v -tx1");
  if (!out) return std::nullopt;
  Bytes bytes;
  std::istringstream in(*out);
  unsigned v = 0;
  while (in >> std::hex >> v) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

class AiffReadbackTest : public testing::TestWithParam<AiffRow> {};

TEST_P(AiffReadbackTest, RealReadersTakeFormatFramesAndBytes) {
  const AiffRow& row = GetParam();
  WaveRequest request;
  request.Type = FileType::aiff;
  request.Format.Encoding = row.encoding;
  request.Format.Bits = row.bits;
  request.Format.Channels = row.channels;
  request.Format.SampleRate = 44100;
  request.Format.Order = row.order;
  request.Format.SignedBytes = row.bits == 8;
  request.DataLength = 20011;  // odd, and inside a frame for every row with frames over one byte
  const WavePlan plan = PlanWave(request);
  ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
  const std::uint64_t size = plan.Sizes->DataSize;
  const Bytes data = AiffData(row, size);
  Bytes file = HeaderOf(plan.Layout);
  file.insert(file.end(), data.begin(), data.end());
  file.resize(file.size() + TrailingBytes(plan.Layout, size), 0);
  TempFile temp(Stem(row.name));
  {
    std::FILE* f = std::fopen(temp.Str().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
  }
  const std::uint64_t frames = size / (row.channels * row.bits / 8);

  SF_INFO info{};
  SNDFILE* sf = sf_open(temp.Str().c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, row.sfFormat) << std::hex << info.format;
  EXPECT_EQ(info.channels, row.channels);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), frames);
  // Only the data's size is asked for: libsndfile's raw reads run on into
  // the pad byte after odd data (its frame count leaves it out).
  Bytes raw(data.size());
  EXPECT_EQ(sf_read_raw(sf, raw.data(), static_cast<sf_count_t>(raw.size())), static_cast<sf_count_t>(data.size()));
  EXPECT_EQ(raw, data) << "libsndfile";
  sf_close(sf);

  if (!Have("sox")) {
    std::printf("sox is not installed: its part is skipped\n");
  } else if (!row.soxEncoding) {
    EXPECT_FALSE(RunTool("sox --i -e " + temp.Str())) << "sox now reads " << row.name << ": check its bytes here";
  } else {
    EXPECT_EQ(RunTool("sox --i -c " + temp.Str()), std::to_string(row.channels));
    EXPECT_EQ(RunTool("sox --i -r " + temp.Str()), "44100");
    EXPECT_EQ(RunTool("sox --i -s " + temp.Str()), std::to_string(frames));
    EXPECT_EQ(RunTool("sox --i -e " + temp.Str()), row.soxEncoding);
    const char* order = row.order == ByteOrder::big ? "-B" : "-L";
    EXPECT_EQ(ToolBytes("sox " + temp.Str() + " -t raw " + order + " -"), data) << "sox";
  }
  if (!Have("ffprobe")) {
    std::printf("ffprobe is not installed: its part is skipped\n");
    return;
  }
  const std::string probe = "ffprobe -v error -select_streams a:0 -of default=nw=1:nk=1 -show_entries stream=";
  if (!row.ffmpegReads) {
    EXPECT_NE(RunTool(probe + "codec_name " + temp.Str()), row.ffCodec)
        << "ffmpeg now reads " << row.name << ": check its bytes here";
    return;
  }
  EXPECT_EQ(RunTool(probe + "codec_name " + temp.Str()), row.ffCodec);
  EXPECT_EQ(RunTool(probe + "channels " + temp.Str()), std::to_string(row.channels));
  EXPECT_EQ(RunTool(probe + "sample_rate " + temp.Str()), "44100");
  EXPECT_EQ(RunTool(probe + "duration_ts " + temp.Str()), std::to_string(frames));
  const std::string muxer = std::string(row.ffCodec).substr(4);  // pcm_s16be: the s16be muxer
  EXPECT_EQ(ToolBytes("ffmpeg -v error -i " + temp.Str() + " -c:a copy -f " + muxer + " -"), data) << "ffmpeg";
}

INSTANTIATE_TEST_SUITE_P(Formats, AiffReadbackTest, testing::ValuesIn(kAiffRows),
                         [](const testing::TestParamInfo<AiffRow>& param) {
                           std::string s;
                           for (const char* c = param.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) s += *c;
                           }
                           return s;
                         });

// An AIFF stream's header (the largest sizes that fit) read from a file:
// libsndfile takes the data to its end, and so does ffmpeg from a pipe;
// sox takes the declared size and is not asked.
TEST(AiffReadbackStreamTest, StreamFormReadsToTheEnd) {
  WaveRequest request;
  request.Type = FileType::aiff;
  request.Format.Bits = 16;
  request.Format.Channels = 2;
  request.Format.Order = ByteOrder::big;
  const WavePlan plan = PlanWave(request);
  ASSERT_FALSE(plan.Sizes);
  Bytes file = HeaderOf(plan.Layout);
  Bytes data(40000);
  std::mt19937 gen(5);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen());
  file.insert(file.end(), data.begin(), data.end());
  TempFile temp("sonalt_readback_aiff_stream");
  {
    std::FILE* f = std::fopen(temp.Str().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
  }
  SF_INFO info{};
  SNDFILE* sf = sf_open(temp.Str().c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, 10000);
  Bytes raw(data.size());
  EXPECT_EQ(sf_read_raw(sf, raw.data(), static_cast<sf_count_t>(raw.size())), static_cast<sf_count_t>(raw.size()));
  EXPECT_EQ(raw, data);
  sf_close(sf);
  if (Have("ffmpeg")) {
    EXPECT_EQ(ToolBytes("cat " + temp.Str() + " | ffmpeg -v error -i - -c:a copy -f s16be -"), data);
  } else {
    std::printf("ffmpeg is not installed: its part is skipped\n");
  }
}

}  // namespace
}  // namespace sonalt
