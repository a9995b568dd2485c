// The PulseAudio backend against a private server: what the null sink's
// monitor records is what was played (exactly for 16-bit at the sink's own
// rate, by correlation where the server converts), a flush and a Replace
// drop what the server held, underruns are counted, Stop is final; and without a server Open says so within its bound.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>

#include "platform/audio/pulse_audio_output.h"
#include "tests/platform/audio/private_pulse.h"

namespace sonalt::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PrivatePulse;

// Open reports failure by value: Stream stays empty and Failure carries the code and a text.
// Failure is asserted before it is read, since reading an empty one would crash the test program
// and not just fail this test.
TEST(PulseNoServerTest, AMissingSocketIsNoServer) {
  auto output = MakePulseAudioOutput({.Server = "unix:/nonexistent/sonalt/native", .Device = {}, .ConnectTimeout = 1000ms});
  const OpenResult r = output->Open({44100, 2, SampleFormat::s16le}, {});
  EXPECT_FALSE(r.Stream);
  ASSERT_TRUE(r.Failure);
  EXPECT_EQ(r.Failure->Code, AudioError::noServer) << r.Failure->Detail;
}

TEST(PulseNoServerTest, AServerThatNeverAnswersIsNoServerAfterTheConnectTime) {
  // A socket that accepts and then says nothing: only the bound ends Open.
  const std::string path = (std::filesystem::temp_directory_path() / ("sonalt-mute-" + std::to_string(::getpid()))).string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and the copy stops one byte short of the array, so the path keeps its
  // terminator whatever its length.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ::unlink(path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nobody calls accept. The kernel completes the client's connect from the listen queue, so the
  // client gets past connecting and then waits for an answer that never comes.
  ASSERT_EQ(::listen(fd, 4), 0);

  auto output = MakePulseAudioOutput({.Server = "unix:" + path, .Device = {}, .ConnectTimeout = 300ms});
  const auto began = Clock::now();
  const OpenResult r = output->Open({44100, 2, SampleFormat::s16le}, {});
  // The time is taken before the socket is closed, so it covers only Open's own wait and not a
  // hang-up from this side.
  const auto took = Clock::now() - began;
  ::close(fd);
  ::unlink(path.c_str());
  EXPECT_FALSE(r.Stream);
  ASSERT_TRUE(r.Failure);
  EXPECT_EQ(r.Failure->Code, AudioError::noServer) << r.Failure->Detail;
  // The lower limit tells a wait that ran its full 300 ms from a connection that was refused at
  // once. The upper one is loose, so a slow machine passes and only a real hang fails.
  EXPECT_GE(took, 300ms) << "it gave up before its bound";
  EXPECT_LT(took, 5s) << "Open hung";
}

// One server serves the whole suite, as starting one is slow, while each test gets its own
// AudioOutput from SetUp. A test starts a Recorder first, then opens a stream, plays, stops it and
// takes the recording. The null sink has two channels at 48 kHz, so recordings are always
// interleaved stereo at that rate.
class PulseServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (PrivatePulse::Program().empty()) return;
    pulse = new PrivatePulse;
    std::string error;
    if (!pulse->Start({48000, 2}, error)) {
      // The text outlives this function because the failure is reported later, by SetUp in each
      // test. pulse is null both here and when the program is missing; SetUp tells the two apart
      // by asking for the program again.
      startError = error;
      delete pulse;
      pulse = nullptr;
      return;
    }
    std::fprintf(stderr, "private PulseAudio (pid %d) answers after %.0f ms\n", pulse->Pid(), pulse->StartMillis());
  }
  static void TearDownTestSuite() {
    // Deleting stops the server through the destructor. When none was started pulse is null and
    // this does nothing.
    delete pulse;
    pulse = nullptr;
  }
  void SetUp() override {
    // This check must come before the assertion on pulse: a machine without the program skips the
    // tests, while a server that is installed but did not start fails them.
    if (PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
    ASSERT_TRUE(pulse) << startError;
    output = MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = 3000ms});
  }

  // Plays frames (pushed, in pieces as a producer would) while the monitor
  // records; returns the recording, 16-bit stereo at 48 kHz.
  std::vector<std::int16_t> PlayAndRecord(const StreamFormat& format, const std::vector<std::uint8_t>& bytes,
                                          bool pullMode) {
    // Recording begins before the stream is opened. Begin returns only once samples arrive, so the
    // first frame played cannot be missed.
    test::Recorder recorder(*pulse);
    std::string error;
    EXPECT_TRUE(recorder.Begin(error)) << error;
    // The pull callback holds given and bytes by reference. Both are declared ahead of the stream
    // and so outlive it.
    std::size_t given = 0;
    StreamOptions options;
    // Room enough that a loaded machine (a sanitizer build) never runs dry.
    options.Latency = 250ms;
    if (pullMode) {
      options.Pull = [&](std::span<std::uint8_t> out) {
        // The end is flagged together with the last bytes: with 1000 bytes left and room for 4096
        // the answer is 1000 and true. A further call would copy nothing and repeat the end.
        const std::size_t n = std::min(out.size(), bytes.size() - given);
        std::memcpy(out.data(), bytes.data() + given, n);
        given += n;
        return PullResult{n, given == bytes.size()};
      };
    }
    OpenResult r = output->Open(format, options);
    EXPECT_TRUE(r.Stream) << (r.Failure ? r.Failure->Detail : "");
    // The fatal assertions need a function returning void, so a failed open is recorded as a plain
    // failure and left by hand before the stream is touched.
    if (!r.Stream) return recorder.StopRecording();
    if (!pullMode) {
      // The deadline turns a stream that stops taking data into failed checks below instead of an
      // endless loop.
      const auto deadline = Clock::now() + 10s;
      while (given < bytes.size() && Clock::now() < deadline) {
        r.Stream->WaitWritable(format.FrameBytes() * 64, 100ms);
        // A piece of 4000 bytes need not end on a frame: 24-bit stereo has 6-byte frames, which
        // leaves 4 bytes over. Advancing by what Write reports taken, not by what was offered,
        // keeps the bytes in sequence.
        given += r.Stream->Write(std::span(bytes).subspan(given, std::min<std::size_t>(bytes.size() - given, 4000)));
      }
      r.Stream->Finish();
    }
    EXPECT_TRUE(r.Stream->WaitDrained(10s));
    // The tolerance below is 30 ms of frames, 1440 at 48000 Hz.
    const std::uint64_t frames = bytes.size() / format.FrameBytes();
    // The position after the drain is every frame, within the server's
    // clock granularity.
    EXPECT_NEAR(static_cast<double>(r.Stream->FramesPlayed()), static_cast<double>(frames), format.Rate * 0.03);
    // An underrun would put a gap into the recording and spoil the sample comparison, so it is
    // reported here by its cause. The counters are read before Stop, while they describe playing
    // alone.
    EXPECT_EQ(r.Stream->Underruns(), 0u);
    EXPECT_FALSE(r.Stream->Failure());
    r.Stream->Stop();
    return recorder.StopRecording();
  }

  // c must be 0 or 1, as the step of two assumes stereo: from L0 R0 L1 R1, channel 1 yields R0 R1.
  static std::vector<std::int16_t> Channel(const std::vector<std::int16_t>& interleaved, int c) {
    std::vector<std::int16_t> out;
    for (std::size_t i = static_cast<std::size_t>(c); i < interleaved.size(); i += 2) out.push_back(interleaved[i]);
    return out;
  }

  static inline PrivatePulse* pulse = nullptr;
  static inline std::string startError;
  std::unique_ptr<AudioOutput> output;
};

// The same seed gives the same samples within a run, and different seeds keep the channels
// distinguishable. The range fits 16 bits, so the cast loses nothing. n must be at least 1,
// because the first sample is read below.
std::vector<std::int16_t> Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-30000, 30000);
  std::vector<std::int16_t> v(n);
  for (auto& x : v) x = static_cast<std::int16_t>(d(rng));
  // A nonzero first sample cannot match the silence recorded before the sound, so a match never
  // starts there.
  if (v[0] == 0) v[0] = 1;
  return v;
}

// Where expected starts in recorded (its first 32 samples matching), or -1.
long FindExact(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected) {
  // The limit leaves room for all of expected after i, not just the 32 samples compared, so
  // callers can compare the full length from the returned offset. With 30000 recorded and 24000
  // expected, i runs up to 6000; a shorter recording gives -1. expected must hold at least 32
  // samples.
  for (std::size_t i = 0; i + expected.size() <= recorded.size(); ++i) {
    if (std::equal(expected.begin(), expected.begin() + 32, recorded.begin() + static_cast<std::ptrdiff_t>(i))) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

TEST_F(PulseServerTest, SixteenBitAtTheSinksRateArrivesSampleForSample) {
  struct Case {
    const char* name;
    std::uint32_t channels;
    bool pull;
  };
  for (const Case c : {Case{"mono, pushed", 1, false}, Case{"stereo, pulled", 2, true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t frames = 24000;  // half a second
    const auto left = Noise(frames, 1);
    const auto right = Noise(frames, 2);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
        // Going through the unsigned type makes the shift plain for negative samples: -2 becomes
        // 0xFFFE and is stored as FE, FF, low byte first.
        const auto v = static_cast<std::uint16_t>(ch == 0 ? left[i] : right[i]);
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
    const auto recorded = PlayAndRecord({48000, c.channels, SampleFormat::s16le}, bytes, c.pull);
    const auto recLeft = Channel(recorded, 0);
    const auto recRight = Channel(recorded, 1);
    // The offset found on the left is used for the right as well, so the comparison also proves
    // that the two channels stayed aligned.
    const long at = FindExact(recLeft, left);
    ASSERT_GE(at, 0) << "the played samples are not in the recording of " << recLeft.size();
    EXPECT_TRUE(std::equal(left.begin(), left.end(), recLeft.begin() + at)) << "left channel differs";
    // A mono stream is heard on both speakers.
    const auto& wantRight = c.channels == 1 ? left : right;
    EXPECT_TRUE(std::equal(wantRight.begin(), wantRight.end(), recRight.begin() + at)) << "right channel differs";
  }
}

// A chirp, so exactly one lag fits; each channel its own.
double Chirp(double t, int channel) {
  // Left rises from 200 to 3000 Hz and right falls from 3000 to 300 Hz over half a second; at 0.25
  // s the left is at 1600 Hz. All of it lies far below half of the lowest rate tested, 11025 Hz,
  // so every rate can carry the signal.
  const double f0 = channel == 0 ? 200 : 3000, f1 = channel == 0 ? 3000 : 300, span = 0.5;
  return 0.5 * std::cos(2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * span)));
}

// Appends one sample of x, which must lie within -1 to 1, scaled to the format's full range. For
// 0.5 the 8-bit form is 64 + 128 = 192, and the 16-bit form is 16384, stored as 00 40 or,
// big-endian, 40 00.
void Put(std::vector<std::uint8_t>& out, SampleFormat f, double x) {
  // Only the low n bytes are kept, which is the two's complement of the shorter width: -2 in three
  // bytes is FE FF FF.
  auto le = [&](std::int64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
  };
  auto be = [&](std::int64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
  };
  const float single = static_cast<float>(x);
  std::uint32_t singleBits;
  std::memcpy(&singleBits, &single, 4);
  switch (f) {
    case SampleFormat::u8:
      out.push_back(static_cast<std::uint8_t>(std::lround(x * 127) + 128));
      return;
    case SampleFormat::s16le:
      return le(std::lround(x * 32767), 2);
    case SampleFormat::s24le:
      return le(std::lround(x * 8388607), 3);
    case SampleFormat::s32le:
      return le(std::llround(x * 2147483647.0), 4);
    case SampleFormat::f32le:
      return le(singleBits, 4);
    case SampleFormat::s16be:
      return be(std::lround(x * 32767), 2);
    case SampleFormat::s24be:
      return be(std::lround(x * 8388607), 3);
    case SampleFormat::s32be:
      return be(std::llround(x * 2147483647.0), 4);
    case SampleFormat::f32be:
      return be(singleBits, 4);
    // These leave the switch for the failure below, so a case using them is reported instead of
    // playing nothing.
    case SampleFormat::alaw:
    case SampleFormat::ulaw:
      break;
  }
  FAIL() << "no encoder for this format in the test";
}

// The best normalised correlation of recorded with expected near the first
// loud sample.
double BestCorrelation(const std::vector<std::int16_t>& recorded, const std::vector<double>& expected) {
  // The chirp starts at its peak, about 16384 in 16 bits, so the first sample of 3000 or more lies
  // close to its true start. The 64 lags on either side make up for what resampling shifts or
  // smears.
  std::size_t onset = 0;
  while (onset < recorded.size() && std::abs(recorded[onset]) < 3000) ++onset;
  // Only the first nine tenths are compared, 21600 of 24000 samples, so a recording that ends a
  // little early still fits.
  const std::size_t m = expected.size() * 9 / 10;
  double best = -1;
  for (long lag = static_cast<long>(onset) - 64; lag <= static_cast<long>(onset) + 64; ++lag) {
    if (lag < 0 || static_cast<std::size_t>(lag) + m > recorded.size()) continue;
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const double x = recorded[static_cast<std::size_t>(lag) + i] / 32768.0, y = expected[i];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    // Dividing by both energies makes the result independent of volume, and the test for zero
    // keeps silence out of the division. When no lag fits or nothing loud was recorded, the result
    // stays -1.
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

TEST_F(PulseServerTest, OtherFormatsAndRatesArriveAsTheSameSignal) {
  struct Case {
    std::uint32_t rate, channels;
    SampleFormat format;
  };
  for (const Case c : {Case{22050, 1, SampleFormat::u8}, Case{44100, 2, SampleFormat::s16le},
                       Case{44100, 2, SampleFormat::s24le}, Case{48000, 1, SampleFormat::s32le},
                       Case{96000, 2, SampleFormat::f32le}, Case{44100, 2, SampleFormat::s16be},
                       Case{48000, 1, SampleFormat::s24be}, Case{44100, 2, SampleFormat::s32be},
                       Case{48000, 2, SampleFormat::f32be}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << BytesPerSample(c.format)
                                    << " bytes, format " << static_cast<int>(c.format));
    // Half a second at the stream's own rate, 11025 frames at 22050 Hz. The expected signal is
    // computed from the same formula at 48000 Hz, hence its 24000 samples.
    const std::size_t frames = c.rate / 2;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t ch = 0; ch < c.channels; ++ch) Put(bytes, c.format, Chirp(double(i) / c.rate, int(ch)));
    }
    const auto recorded = PlayAndRecord({c.rate, c.channels, c.format}, bytes, false);
    for (int ch = 0; ch < 2; ++ch) {
      const int source = c.channels == 1 ? 0 : ch;
      std::vector<double> expected(24000);
      for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = Chirp(double(i) / 48000, source);
      const double r = BestCorrelation(Channel(recorded, ch), expected);
      EXPECT_GT(r, 0.95) << "channel " << ch;
      // A mono stream has no second signal to confuse. For stereo, an even mix of two unrelated
      // chirps would correlate at about 0.7 with each, failing both this limit and the one above.
      if (c.channels == 2) {
        std::vector<double> other(24000);
        for (std::size_t i = 0; i < other.size(); ++i) other[i] = Chirp(double(i) / 48000, 1 - ch);
        EXPECT_LT(BestCorrelation(Channel(recorded, ch), other), 0.5) << "channels swapped or mixed";
      }
    }
  }
}

TEST_F(PulseServerTest, FlushForASeekDropsWhatWasQueuedAndPlaysTheNewFramesWholeAndNext) {
  // Frames of value 1000 until the stream has played 0.2 s, then a seek:
  // Flush and 0.3 s of -2000. Heard: at least 0.1 s of 1000s (the position
  // is the server's estimate, which a starved sink lags), then every -2000
  // and no 1000 after.
  test::Recorder recorder(*pulse);
  std::string error;
  ASSERT_TRUE(recorder.Begin(error)) << error;
  StreamOptions options;
  options.Latency = 250ms;
  OpenResult r = output->Open({48000, 1, SampleFormat::s16le}, options);
  // The message is evaluated only when the assertion fails, so Failure is read only when there is
  // no stream.
  ASSERT_TRUE(r.Stream) << r.Failure->Detail;
  auto frames = [](std::int16_t v, std::size_t n) {
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i < n; ++i) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    return b;
  };
  // 480 mono frames are 10 ms and 960 bytes. Write answers in bytes, so its result is halved to
  // count frames.
  const auto before = frames(1000, 480);
  std::uint64_t pushedBefore = 0;
  const auto deadline = Clock::now() + 10s;
  while (r.Stream->FramesPlayed() < 9600 && Clock::now() < deadline) {
    r.Stream->WaitWritable(before.size(), 20ms);
    pushedBefore += r.Stream->Write(before) / 2;
  }
  ASSERT_GE(r.Stream->FramesPlayed(), 9600u) << "the stream never started";
  const std::uint64_t atSeek = r.Stream->FramesPlayed();
  r.Stream->Flush();
  EXPECT_GE(r.Stream->FramesPlayed(), atSeek) << "the position went back";
  const auto after = frames(-2000, 14400);
  std::size_t given = 0;
  while (given < after.size() && Clock::now() < deadline) {
    r.Stream->WaitWritable(960, 20ms);
    given += r.Stream->Write(std::span(after).subspan(given));
  }
  r.Stream->Finish();
  EXPECT_TRUE(r.Stream->WaitDrained(5s));
  r.Stream->Stop();
  const auto left = Channel(recorder.StopRecording(), 0);

  const auto firstNew = std::find(left.begin(), left.end(), -2000);
  ASSERT_NE(firstNew, left.end()) << "the frames after the seek were not heard";
  // An exact count is possible because 16-bit samples at the sink's rate pass unconverted, and
  // because only the left channel is counted, where each mono frame appears once.
  EXPECT_EQ(std::count(left.begin(), left.end(), -2000), 14400) << "frames after the seek lost or repeated";
  EXPECT_EQ(std::count(firstNew, left.end(), 1000), 0) << "old frames played after the new ones";
  const auto heardBefore = static_cast<std::uint64_t>(std::count(left.begin(), firstNew, 1000));
  // pushedBefore counts frames the stream accepted, so hearing fewer means that the rest was
  // discarded by the Flush.
  EXPECT_LT(heardBefore, pushedBefore) << "Flush dropped nothing of " << pushedBefore;
  EXPECT_GE(heardBefore, 4800u);
}

TEST_F(PulseServerTest, ReplaceWritesOverWhatTheServerHoldsFromTheFrameItNames) {
  // Pulled frames of 1000 until the stream has played 0.2 s, then Replace:
  // the pull gives 0.3 s of -2000 from then on. Heard: 1000s up to the
  // frame Replace names (within the server's clock), then every -2000 and
  // no 1000 after; fewer 1000s than were pulled, none of them lost.
  test::Recorder recorder(*pulse);
  std::string error;
  ASSERT_TRUE(recorder.Begin(error)) << error;
  constexpr std::uint64_t kNew = 14400;
  std::atomic<std::int16_t> value{1000};
  std::atomic<std::uint64_t> pulledOld{0}, pulledNew{0};
  StreamOptions options;
  options.Latency = 250ms;
  options.Reach = 20ms;
  options.Pull = [&](std::span<std::uint8_t> out) {
    // The value is read once per call, so a piece is wholly old or wholly new even if Replace
    // changes it meanwhile.
    const std::int16_t v = value.load();
    std::size_t frames = out.size() / 2;
    // Caps the new frames at exactly kNew: with 14000 given and room for 960, the call fills 400
    // and flags the end.
    if (v == -2000) frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kNew - pulledNew.load()));
    for (std::size_t i = 0; i < frames; ++i) {
      out[2 * i] = static_cast<std::uint8_t>(v);
      out[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    }
    (v == 1000 ? pulledOld : pulledNew) += frames;
    return PullResult{frames * 2, v == -2000 && pulledNew.load() == kNew};
  };
  OpenResult r = output->Open({48000, 1, SampleFormat::s16le}, options);
  ASSERT_TRUE(r.Stream) << r.Failure->Detail;
  const auto deadline = Clock::now() + 10s;
  while (r.Stream->FramesPlayed() < 9600 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_GE(r.Stream->FramesPlayed(), 9600u) << "the stream never started";
  std::optional<std::uint64_t> placed;
  // The switch to -2000 happens inside the callback, which is told the frame the new sound starts
  // from. That frame, the return value and ReplacedFrom must all agree.
  const std::optional<std::uint64_t> from = r.Stream->Replace(20ms, [&](std::optional<std::uint64_t> f) {
    placed = f;
    value = -2000;
  });
  ASSERT_TRUE(from) << "nothing of what the server held was written over";
  EXPECT_EQ(placed, from);
  EXPECT_EQ(r.Stream->ReplacedFrom(), from);
  EXPECT_TRUE(r.Stream->WaitDrained(5s));
  r.Stream->Stop();
  const auto left = Channel(recorder.StopRecording(), 0);

  const auto firstNew = std::find(left.begin(), left.end(), -2000);
  ASSERT_NE(firstNew, left.end()) << "the new frames were not heard";
  EXPECT_EQ(std::count(left.begin(), left.end(), -2000), static_cast<long>(kNew)) << "new frames lost or repeated";
  EXPECT_EQ(std::count(firstNew, left.end(), 1000), 0) << "old frames played after the new ones";
  const auto heardOld = static_cast<std::uint64_t>(std::count(left.begin(), firstNew, 1000));
  // The old frames pulled but not heard are those the new ones were written over.
  EXPECT_LT(heardOld, pulledOld.load()) << "nothing written over of " << pulledOld.load();
  // The tolerance is 10 ms, 480 frames.
  EXPECT_NEAR(static_cast<double>(heardOld), static_cast<double>(*from), 48000 * 0.01)
      << "the new frames began elsewhere than the frame Replace named";
}

TEST_F(PulseServerTest, AProducerThatFallsBehindIsCountedAsAnUnderrun) {
  const StreamFormat format{48000, 1, SampleFormat::s16le};
  std::atomic<int> calls{0};
  Clock::time_point started;
  StreamOptions options;
  options.Pull = [&](std::span<std::uint8_t> out) {
    if (calls++ == 0) started = Clock::now();
    const auto t = Clock::now() - started;
    // 200 ms of sound from the first request on, then nothing for 400 ms
    // (longer than the server holds), then the end.
    if (t > 1s) return PullResult{0, true};
    // Zero bytes without the end flag means nothing yet. Sound resumes at 600 ms, so the gap lies
    // inside the stream and cannot pass for its end.
    if (t > 200ms && t < 600ms) return PullResult{0, false};
    std::memset(out.data(), 0x11, out.size());
    return PullResult{out.size(), false};
  };
  OpenResult r = output->Open(format, options);
  ASSERT_TRUE(r.Stream) << r.Failure->Detail;
  EXPECT_TRUE(r.Stream->WaitDrained(5s));
  EXPECT_GE(r.Stream->Underruns(), 1u);
  EXPECT_GT(r.Stream->FramesPlayed(), 0u);
  r.Stream->Stop();
  // The count is taken after Stop has returned, so any later call would change it during the wait.
  const int after = calls.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls.load(), after) << "the producer was called after Stop";
}

TEST_F(PulseServerTest, StopWhilePlayingEndsAtOnceAndThePositionStays) {
  std::atomic<int> calls{0};
  StreamOptions options;
  // This producer never flags an end, so nothing but Stop can finish the stream.
  options.Pull = [&](std::span<std::uint8_t> out) {
    ++calls;
    std::memset(out.data(), 0, out.size());
    return PullResult{out.size(), false};
  };
  // Room enough that a starved client never runs dry: an underrun counted
  // is one that Stop caused.
  options.Latency = 250ms;
  OpenResult r = output->Open({44100, 2, SampleFormat::f32le}, options);
  ASSERT_TRUE(r.Stream) << r.Failure->Detail;
  const auto deadline = Clock::now() + 10s;
  while (r.Stream->FramesPlayed() <= 44100u / 10 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_GT(r.Stream->FramesPlayed(), 44100u / 10) << "the position moves while playing";
  r.Stream->Stop();
  const int after = calls.load();
  const std::uint64_t stoppedAt = r.Stream->FramesPlayed();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls.load(), after);
  EXPECT_EQ(r.Stream->FramesPlayed(), stoppedAt);
  // Though the end was never flagged, a zero wait must succeed once the stream is stopped.
  EXPECT_TRUE(r.Stream->WaitDrained(0ms)) << "a stopped stream waits for nothing";
  EXPECT_EQ(r.Stream->Underruns(), 0u);
}

}  // namespace
}  // namespace sonalt::audio
