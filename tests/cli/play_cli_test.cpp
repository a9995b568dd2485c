// sonalt-cli play heard by a private PulseAudio: what the null sink's
// monitor records is what convert writes (sample for sample for 16-bit mono
// at the sink's rate, by correlation for 8-bit stereo that the server
// resamples, for ADPCM, 64-bit float and AIFF's signed 8-bit that libsndfile
// decodes, and for the formats the server converts or remixes itself, AIFF's
// big-endian ones among them); a stop signal ends it
// with status 1, and without a server it says so and exits 1. Options
// convert refuses are refused as convert refuses them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/audio/pulse_audio_output.h"
#include "tests/cli/cli_test_support.h"
#include "tests/core/preview/converted.h"
#include "tests/platform/audio/private_pulse.h"

namespace sonalt::cli_test {
namespace {

using namespace std::chrono_literals;
using test::PrivatePulse;
using testing::HasSubstr;

constexpr std::uint32_t kSinkRate = 48000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& interleaved, int ch) {
  std::vector<std::int16_t> v;
  for (std::size_t i = static_cast<std::size_t>(ch); i < interleaved.size(); i += 2) v.push_back(interleaved[i]);
  return v;
}

// The normalised correlation of expected against recorded from lag on,
// over every step-th sample.
double CorrelationAt(const std::vector<std::int16_t>& recorded, const std::vector<double>& expected, std::size_t lag,
                     std::size_t step) {
  double re = 0, rr = 0, ee = 0;
  for (std::size_t i = 0; i < expected.size(); i += step) {
    const double r = recorded[lag + i];
    re += r * expected[i];
    rr += r * r;
    ee += expected[i] * expected[i];
  }
  return rr > 0 && ee > 0 ? re / std::sqrt(rr * ee) : 0;
}

// The best normalised correlation of expected against recorded at any lag:
// every 4th lag on a sparse sum, then each lag around the best few of those
// (a chirp's peak is a few samples wide at the sink's rate).
double BestCorrelation(const std::vector<std::int16_t>& recorded, const std::vector<double>& expected) {
  if (recorded.size() < expected.size()) return 0;
  const std::size_t lags = recorded.size() - expected.size() + 1;
  std::vector<std::pair<double, std::size_t>> coarse;
  for (std::size_t lag = 0; lag < lags; lag += 4) coarse.emplace_back(CorrelationAt(recorded, expected, lag, 16), lag);
  const std::size_t keep = std::min<std::size_t>(4, coarse.size());
  std::partial_sort(coarse.begin(), coarse.begin() + static_cast<std::ptrdiff_t>(keep), coarse.end(), std::greater<>());
  double best = 0;
  for (std::size_t k = 0; k < keep; ++k) {
    const std::size_t from = coarse[k].second < 4 ? 0 : coarse[k].second - 4;
    for (std::size_t lag = from; lag < std::min(lags, coarse[k].second + 5); ++lag) {
      best = std::max(best, CorrelationAt(recorded, expected, lag, 4));
    }
  }
  return best;
}

// A chirp, so exactly one lag fits.
double Chirp(double t, int channel) {
  const double f0 = channel == 0 ? 200 : 2500, f1 = channel == 0 ? 2500 : 300, span = 0.5;
  return 0.5 * std::cos(2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * span)));
}

std::vector<double> ChirpAtSinkRate(int channel) {
  std::vector<double> v(kSinkRate / 2);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = Chirp(static_cast<double>(i) / kSinkRate, channel);
  return v;
}

// The data chunk of a WAV file's bytes.
Bytes DataChunk(const Bytes& wav) {
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::uint32_t size = Dword(wav, at + 4);
    if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
      return Bytes(wav.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                   wav.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(wav.size(), at + 8 + size)));
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk";
  return {};
}

class PlayCliTest : public CliTest {
 protected:
  static void SetUpTestSuite() {
    if (PrivatePulse::Program().empty()) return;
    // libpulse makes some locks on first use and hands them to its threads
    // through atomics ThreadSanitizer cannot see; made here, before any of
    // its threads runs, they raise no false report.
    audio::MakePulseAudioOutput({.Server = "unix:/nonexistent/sonalt/native", .Device = {}, .ConnectTimeout = 1000ms})
        ->Open({44100, 2, audio::SampleFormat::s16le}, {});
    pulse = new PrivatePulse;
    std::string error;
    if (!pulse->Start({kSinkRate, 2}, error)) {
      startError = error;
      delete pulse;
      pulse = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete pulse;
    pulse = nullptr;
  }
  void SetUp() override {
    CliTest::SetUp();
    if (PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
    ASSERT_TRUE(pulse) << startError;
  }

  int StartPlay(std::vector<std::string> args, const std::string& server) {
    args.insert(args.begin(), "play");
    ChildSetup setup;
    setup.args = args;
    setup.cwd = testFolder.string();
    setup.stderrPath = Path("stderr.txt");
    setup.env = {"PULSE_SERVER=" + server};
    return StartCli(setup);
  }
  // Plays while the monitor records; the recording, 16-bit stereo.
  std::vector<std::int16_t> PlayAndRecord(const std::vector<std::string>& args) {
    test::Recorder recorder(*pulse);
    std::string error;
    EXPECT_TRUE(recorder.Begin(error)) << error;
    const int status = WaitCliStatus(StartPlay(args, pulse->Server()));
    EXPECT_EQ(status, 0) << ReadText(Path("stderr.txt"));
    return recorder.StopRecording();
  }

  static inline PrivatePulse* pulse = nullptr;
  static inline std::string startError;
};

TEST_F(PlayCliTest, SixteenBitMonoAtTheSinksRateArrivesAsTheConvertedSamples) {
  std::mt19937 rng(3);
  Bytes input(kSinkRate);  // half a second of 16-bit mono
  for (auto& b : input) b = static_cast<std::uint8_t>(rng() >> 7);
  WriteBytes(Path("in.bin"), input);
  const std::vector<std::string> wave = {"--channels", "mono", "--bits", "16", "--rate", "48000",
                                         "--offset-bits", "5", "--skip", "3"};
  std::vector<std::string> convert = {"convert", "-q", "-o", testFolder.string()};
  convert.insert(convert.end(), wave.begin(), wave.end());
  convert.push_back("in.bin");
  ASSERT_EQ(Run(convert).status, 0);
  const Bytes data = DataChunk(ReadBytes(Path("New_in.wav")));
  std::vector<std::int16_t> expected;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) expected.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));

  std::vector<std::string> play = wave;
  play.push_back("in.bin");
  const auto left = Channel(PlayAndRecord(play), 0);
  long at = -1;
  for (std::size_t i = 0; i + expected.size() <= left.size() && at < 0; ++i) {
    if (std::equal(expected.begin(), expected.begin() + 32, left.begin() + static_cast<std::ptrdiff_t>(i))) at = static_cast<long>(i);
  }
  ASSERT_GE(at, 0) << "the converted samples are not in the recording of " << left.size();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), left.begin() + at)) << "the samples differ after the first 32";
}

TEST_F(PlayCliTest, EightBitStereoAndAdpcmArriveAsTheSameSignal) {
  // 8-bit stereo at 22050: the bytes are the chirp itself.
  const std::uint32_t rate8 = 22050;
  Bytes pcm8;
  for (std::uint32_t i = 0; i < rate8 / 2 + rate8 / 10; ++i) {
    for (int ch = 0; ch < 2; ++ch) pcm8.push_back(static_cast<std::uint8_t>(std::lround(128 + 200 * Chirp(static_cast<double>(i) / rate8, ch))));
  }
  WriteBytes(Path("pcm8.bin"), pcm8);
  // ADPCM: the data chunk of libsndfile's own MS ADPCM encoding of the
  // chirp at 16000, where it writes the 4-bit state's blocks (1024 bytes,
  // 1012 frames).
  const int rate4 = 16000;
  SF_INFO info{};
  info.samplerate = rate4;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM;
  SNDFILE* f = sf_open(Path("chirp.wav").c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  std::vector<short> frames;
  for (int i = 0; i < rate4 * 6 / 10; ++i) {
    for (int ch = 0; ch < 2; ++ch) frames.push_back(static_cast<short>(std::lround(30000 * Chirp(static_cast<double>(i) / rate4, ch))));
  }
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
  sf_close(f);
  WriteBytes(Path("adpcm.bin"), DataChunk(ReadBytes(Path("chirp.wav"))));

  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"stereo 8 bit", {"--channels", "stereo", "--bits", "8", "--rate", "22050", "pcm8.bin"}},
                        Case{"stereo 4 bit ADPCM", {"--channels", "stereo", "--bits", "4", "--rate", "16000", "adpcm.bin"}}}) {
    SCOPED_TRACE(c.name);
    const auto recorded = PlayAndRecord(c.args);
    for (int ch = 0; ch < 2; ++ch) {
      const double r = BestCorrelation(Channel(recorded, ch), ChirpAtSinkRate(ch));
      EXPECT_GT(r, 0.9) << "channel " << ch;
      EXPECT_LT(BestCorrelation(Channel(recorded, ch), ChirpAtSinkRate(1 - ch)), 0.5) << "channels swapped or mixed";
    }
  }
}

// The data chunk of libsndfile's own WAV of the two chirps (left, right;
// the other channels silent) in format at the sink's rate: the bytes a
// player of that format takes as the signal. With an endianness, its
// headerless samples in that byte order instead.
Bytes EncodedChirps(int format, int channels, const std::string& path, int endian = 0) {
  SF_INFO info{};
  info.samplerate = kSinkRate;
  info.channels = channels;
  info.format = endian != 0 ? SF_FORMAT_RAW | format | endian : SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<double> frames;
  for (std::uint32_t i = 0; i < kSinkRate * 6 / 10; ++i) {
    for (int ch = 0; ch < channels; ++ch) frames.push_back(ch < 2 ? 0.9 * Chirp(static_cast<double>(i) / kSinkRate, ch) : 0.0);
  }
  sf_writef_double(f, frames.data(), static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
  return endian != 0 ? ReadBytes(path) : DataChunk(ReadBytes(path));
}

TEST_F(PlayCliTest, EveryFormatFamilyArrivesAsItsSignal) {
  struct Case {
    const char* name;
    int format;  // libsndfile's, for the bytes
    int channels;
    std::vector<std::string> args;
    int endian = 0;  // headerless samples in this order
  };
  const Case cases[] = {
      // AIFF: big-endian PCM and float go to the server as they are; signed
      // 8-bit and 64-bit float libsndfile decodes.
      {"AIFF 16 bit", SF_FORMAT_PCM_16, 2, {"--container", "aiff"}, SF_ENDIAN_BIG},
      {"AIFF 24 bit", SF_FORMAT_PCM_24, 2, {"--container", "aiff", "--bits", "24"}, SF_ENDIAN_BIG},
      {"AIFF 32 bit", SF_FORMAT_PCM_32, 2, {"--container", "aiff", "--bits", "32"}, SF_ENDIAN_BIG},
      {"AIFF-C float", SF_FORMAT_FLOAT, 2, {"--container", "aiff", "--encoding", "float"}, SF_ENDIAN_BIG},
      {"AIFF-C 64-bit float", SF_FORMAT_DOUBLE, 2, {"--container", "aiff", "--encoding", "float", "--bits", "64"},
       SF_ENDIAN_BIG},
      {"AIFF signed 8 bit", SF_FORMAT_PCM_S8, 2, {"--container", "aiff", "--bits", "8"}, SF_ENDIAN_BIG},
      {"AIFF-C sowt 16 bit", SF_FORMAT_PCM_16, 2, {"--container", "aiff", "--byte-order", "little"}, SF_ENDIAN_LITTLE},
      {"AIFF-C u-law", SF_FORMAT_ULAW, 2, {"--container", "aiff", "--encoding", "ulaw"}, SF_ENDIAN_BIG},
      {"24 bit", SF_FORMAT_PCM_24, 2, {"--bits", "24"}},
      {"32 bit", SF_FORMAT_PCM_32, 2, {"--encoding", "pcm", "--bits", "32"}},
      {"float", SF_FORMAT_FLOAT, 2, {"--encoding", "float"}},
      {"u-law", SF_FORMAT_ULAW, 2, {"--encoding", "ulaw"}},
      {"A-law", SF_FORMAT_ALAW, 2, {"--encoding", "alaw", "--bits", "8"}},
      {"64-bit float", SF_FORMAT_DOUBLE, 2, {"--encoding", "float", "--bits", "64"}},
      {"6 channels, remixed to the sink's two", SF_FORMAT_PCM_16, 6, {"--channels", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("in.bin"), EncodedChirps(c.format, c.channels, Path("chirps.wav"), c.endian));
    std::vector<std::string> args = c.args;
    if (c.channels == 2) args.insert(args.end(), {"--channels", "stereo"});
    args.insert(args.end(), {"--rate", std::to_string(kSinkRate), "in.bin"});
    const auto recorded = PlayAndRecord(args);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_GT(BestCorrelation(Channel(recorded, ch), ChirpAtSinkRate(ch)), 0.9) << "channel " << ch;
      EXPECT_LT(BestCorrelation(Channel(recorded, ch), ChirpAtSinkRate(1 - ch)), 0.5) << "channels swapped or mixed";
    }
  }
}

// The ADPCM state plays every frame: all 4941 of a 5001-byte input (the
// last, shorter block's 893 too), heard at the sink's own rate sample for
// sample as a player that decodes every frame gets them; past 4 GiB, where
// convert writes RF64, a place deep inside sounds as that stretch
// converted alone. (The monitor keeps a stream's last frames at the sink's
// own rate: the preview's pulse tests prove it with pacat.)
TEST_F(PlayCliTest, AdpcmPlaysEveryFrameAndPastFourGib) {
  const Bytes input = preview::test::TestBytes(5001, 41);
  WriteBytes(Path("in.bin"), input);
  ASSERT_EQ(Run({"convert", "-q", "--bits", "4", "--rate", "48000", "-o", testFolder.string(), "in.bin"}).status, 0);
  const Bytes expected = preview::test::DecodeEveryFrame(Path("New_in.wav"));
  ASSERT_EQ(expected.size(), 4941u * 4);
  const auto Heard = [](const std::vector<std::int16_t>& recorded, const Bytes& frames) {
    std::vector<std::int16_t> want;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) want.push_back(static_cast<std::int16_t>(frames[i] | frames[i + 1] << 8));
    const auto at = std::search(recorded.begin(), recorded.end(), want.begin(), want.begin() + 64);
    if (at == recorded.end() || recorded.end() - at < static_cast<std::ptrdiff_t>(want.size())) return false;
    return std::equal(want.begin(), want.end(), at);
  };
  EXPECT_TRUE(Heard(PlayAndRecord({"--bits", "4", "--rate", "48000", "in.bin"}), expected)) << "not every frame heard";

  // Five GiB of zeros with noise near the end.
  const std::uint64_t size = (5ull << 30) + 3001;
  {
    WriteBytes(Path("big.bin"), {});
    std::filesystem::resize_file(Path("big.bin"), size);
    std::fstream f(Path("big.bin"), std::ios::binary | std::ios::in | std::ios::out);
    const Bytes noise = preview::test::TestBytes(96000, 43);
    f.seekp(static_cast<std::streamoff>(size - noise.size()));
    f.write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size()));
  }
  const std::uint64_t from = (size - 60000) / 1024 * 1024;  // a block's start, in the noise
  ASSERT_EQ(Run({"convert", "-q", "--bits", "4", "--rate", "48000", "--skip", std::to_string(from), "--on-exists",
                 "overwrite", "-o", testFolder.string(), "big.bin"})
                .status,
            0);
  const Bytes stretch = preview::test::DecodeEveryFrame(Path("New_big.wav"));
  const double start = static_cast<double>(from / 1024 * 1012) / 48000;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", start);
  const auto recorded = PlayAndRecord({"--bits", "4", "--rate", "48000", "--start", seconds, "big.bin"});
  // The start is a frame number of seconds × rate: the stretch from its
  // second block on is surely inside.
  EXPECT_TRUE(Heard(recorded, Bytes(stretch.begin() + 1012 * 4, stretch.end()))) << "the stretch is not heard as it converts";
  std::filesystem::remove(Path("big.bin"));
}

TEST_F(PlayCliTest, AStopSignalEndsPlayWithStatusOneAndNoServerIsSaidPlainly) {
  WriteBytes(Path("long.bin"), Bytes(44100 * 4 * 20, 0x10));  // 20 seconds
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const int pid = StartPlay({"long.bin"}, pulse->Server());
    // A slow start (a sanitizer on two busy cores) must not meet the signal
    // before its handler; then a moment of playing.
    ASSERT_TRUE(WaitUntilCatching(pid, signal));
    std::this_thread::sleep_for(300ms);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, signal);
    EXPECT_EQ(WaitCliStatus(pid), 1) << ReadText(Path("stderr.txt"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
    EXPECT_NE(ReadText(Path("stderr.txt")).find("再生を中止しました"), std::string::npos) << ReadText(Path("stderr.txt"));
  }

  EXPECT_EQ(WaitCliStatus(StartPlay({"long.bin"}, "unix:/nonexistent/sonalt/native")), 1);
  EXPECT_NE(ReadText(Path("stderr.txt")).find("サウンドサーバーに接続できない"), std::string::npos) << ReadText(Path("stderr.txt"));
}

// No server is needed to refuse: the same words and status as convert's.
TEST_F(CliTest, PlayRefusesWhatConvertRefusesInItsWords) {
  WriteBytes(Path("in.bin"), Bytes(1000, 0x55));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says = nullptr;
  };
  for (const Case& c : {Case{"ADPCM of 16 channels", {"--bits", "4", "--channels", "16"}, "ステレオしかありません"},
                        Case{"a rate of 0", {"--rate", "0"}, "--rate 0 は使えません（1..4294967295 Hz）"},
                        Case{"a rate beyond 32 bits", {"--rate", "4294967296"}, "--rate 4294967296 は大きすぎます"},
                        Case{"a wide format's rate of 0", {"--bits", "24", "--rate", "0"}, "--rate 0 は使えません"},
                        Case{"u-law of 16 bits", {"--encoding", "ulaw", "--bits", "16"}},
                        Case{"17 channels", {"--channels", "17"}},
                        Case{"a bit offset of 17", {"--offset-bits", "17"}},
                        Case{"a bit offset that is no number", {"--offset-bits", "x"}},
                        Case{"a skip at the input's end", {"--skip", "1000"}},
                        Case{"a skip beyond 32 bits", {"--skip", "4294967297"}},
                        Case{"a skip that is no byte count", {"--skip", "-1"}},
                        Case{"mono ADPCM", {"--channels", "mono", "--bits", "4"}}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> play = {"play"}, convert = {"convert", "-o", testFolder.string()};
    for (auto* args : {&play, &convert}) {
      args->insert(args->end(), c.args.begin(), c.args.end());
      args->push_back("in.bin");
    }
    const RunResult played = Run(play);
    const RunResult converted = Run(convert);
    EXPECT_EQ(played.status, 2) << played.err;
    EXPECT_EQ(converted.status, 2) << converted.err;
    // A refused command line names its command's help; the rest is the same.
    std::string expected = converted.err;
    for (std::size_t at; (at = expected.find("sonalt-cli convert")) != std::string::npos;) expected.replace(at, 18, "sonalt-cli play");
    EXPECT_EQ(played.err, expected);
    if (c.says != nullptr) {
      EXPECT_THAT(converted.err, HasSubstr(c.says));
    }
  }
  EXPECT_TRUE(Names(testFolder.string()) == std::vector<std::string>{"in.bin"}) << "nothing written";
}

// A start that is no finite number of seconds >= 0, or at or beyond the
// end, is refused before any sound server is asked (what is no number at
// all, or negative, in the words of the option parser).
TEST_F(CliTest, PlayRefusesAStartItCannotPlayFrom) {
  WriteBytes(Path("in.bin"), Bytes(88200, 0x55));  // 44100 Hz, 16 bits, stereo: half a second
  for (const auto& [start, says] : std::vector<std::pair<std::string, std::string>>{
           {"1e15", "--start 1000000000000000.000000 秒が音の長さ（0.500000 秒）以上です"},
           {"0.5", "--start 0.500000 秒が音の長さ（0.500000 秒）以上です"},
           {"nan", "--start: nan is no finite number of seconds >= 0"},
           {"inf", "--start: inf is no finite number of seconds >= 0"},
           {"-inf", "--start: -inf is no finite number of seconds >= 0"},
           {"-1", "--start: -1 is no finite number of seconds >= 0"},
           {"1e400", "--start: 1e400 is no finite number of seconds >= 0"},
           {"2s", "--start: 2s is no finite number of seconds >= 0"}}) {
    SCOPED_TRACE(start);
    const RunResult r = Run({"play", "--start", start, "in.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(says));
  }
}

}  // namespace
}  // namespace sonalt::cli_test
