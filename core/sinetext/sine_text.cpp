#include "core/sinetext/sine_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "core/sinetext/my_file_with_buff.h"
#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "platform/i18n/translation.h"
#include "platform/sys/fs.h"

namespace sonalt {

std::int16_t SineSample(double x, double amplitude, double volume, double offset) {
  const double scaled = std::ceil(((std::sin(x) * amplitude) * volume) * 0.01 + offset);
  // Checked entries keep scaled within +-32767; anything else must not turn
  // into undefined behaviour on the way to an integer.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return 0;
  return static_cast<std::int16_t>(static_cast<int>(scaled));
}

namespace {

// ", " and the decimal text of a value, first byte lowest: at most 8 bytes.
struct Run {
  std::uint64_t bytes;
  std::uint32_t len;
};

// "00" to "99", the tens digit lowest.
constexpr auto kDigitPairs = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (unsigned k = 0; k < 100; ++k) pairs[k] = static_cast<std::uint16_t>(('0' + k / 10) | ('0' + k % 10) << 8);
  return pairs;
}();

Run NumberRun(std::int16_t value) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<std::uint32_t>(negative ? -value : value);
  // Five digits, leading zeros included, the most significant lowest; the
  // zeros are shifted out below. Two digits at a time from a table.
  const std::uint32_t hundreds = magnitude / 100;  // 0..327
  std::uint64_t digits = std::uint64_t{'0' + hundreds / 100} | std::uint64_t{kDigitPairs[hundreds % 100]} << 8 |
                         std::uint64_t{kDigitPairs[magnitude % 100]} << 24;
  const std::uint32_t count = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) + (magnitude >= 10000);
  digits >>= 8 * (5 - count);
  if (negative) digits = (digits << 8) | '-';
  return {(digits << 16) | (std::uint64_t{' '} << 8) | ',', count + negative + 2};
}

struct SampleFormula {
  double omega, dt, phase, amplitude, vol, offset, n;
  Run At(double t) const { return NumberRun(SineSample((t * omega) * dt + phase, amplitude, vol, offset)); }
};

// The texts of the samples from t on while t < n, in blocks. A long run
// computes them on a thread of its own a few blocks ahead of the caller,
// whose appends and file operations then overlap the sines; a short run, or
// one whose thread cannot start, computes each block when it is asked for.
// Nothing but the arithmetic moves: every append, stop test and progress
// value stays with the caller, in order.
class SampleFeed {
 public:
  static constexpr std::size_t kBlock = 4096;
  static constexpr std::uint64_t kBlocks = 4;

  SampleFeed(const SampleFormula& samples, double t)
      : formula(samples), next(t), ring(new Run[kBlock * kBlocks]) {
    if (samples.n - t < 2.0 * kBlock) return;
    try {
      thread = std::thread([this] { Produce(); });
    } catch (const std::system_error&) {
      // Computed on the caller's thread instead.
    }
  }
  ~SampleFeed() {
    if (!thread.joinable()) return;
    quit.store(true);
    consumed.fetch_add(kBlocks);
    consumed.notify_all();
    thread.join();
  }
  SampleFeed(const SampleFeed&) = delete;
  SampleFeed& operator=(const SampleFeed&) = delete;

  // The next block, which ends at End() (after at most kBlock samples);
  // End() itself once every sample was handed out.
  const Run* Next() {
    if (done) return End();
    const std::uint64_t block = taken++;
    Run* const slot = ring.get() + (block % kBlocks) * kBlock;
    std::size_t count;
    if (thread.joinable()) {
      if (block > 0) {
        consumed.store(block);  // the previous block is used up
        consumed.notify_one();
      }
      for (std::uint64_t ready; (ready = produced.load(std::memory_order_acquire)) <= block;) produced.wait(ready);
      count = counts[block % kBlocks];
    } else {
      count = Fill(slot);
    }
    if (count < kBlock) done = true;
    end = slot + count;
    return slot;
  }
  const Run* End() const { return end; }

 private:
  std::size_t Fill(Run* slot) {
    std::size_t count = 0;
    for (; count < kBlock && next < formula.n; next += 1.0) slot[count++] = formula.At(next);
    return count;
  }

  void Produce() {
    for (std::uint64_t block = 0;; ++block) {
      for (std::uint64_t used; block - (used = consumed.load()) >= kBlocks && !quit.load();) consumed.wait(used);
      if (quit.load()) return;
      const std::size_t count = Fill(ring.get() + (block % kBlocks) * kBlock);
      counts[block % kBlocks] = count;
      produced.store(block + 1, std::memory_order_release);
      produced.notify_one();
      if (count < kBlock) return;
    }
  }

  const SampleFormula formula;
  double next;  // the t of the next sample to compute
  std::unique_ptr<Run[]> ring;
  std::size_t counts[kBlocks] = {};
  std::atomic<std::uint64_t> produced{0};  // blocks filled
  std::atomic<std::uint64_t> consumed{0};  // blocks used up
  std::atomic<bool> quit{false};
  std::thread thread;
  std::uint64_t taken = 0;  // blocks handed out
  bool done = false;
  const Run* end = nullptr;
};

}  // namespace

template <class Flag>
int SineTextGenerator::MakeSineTextData(const std::atomic<Flag>& CancelRequest) {
  CMyFileWithBuff out(NewFile());
  out.SetOutFilePath(Job.OutFilePath.c_str());
  out.SplitFilePath(false);
  if (!out.CreateAndResetWriteFile()) return out.HeldElsewhere ? kSineTextInUse : kSineTextFailed;

  const double n = Job.SamplingFrequency * Job.OutputTime;
  const double dt = 1.0 / Job.SamplingFrequency;
  const double phase = std::fmod(Job.InitialPhase, 360.0) * kSineDeg;
  const double omega = Job.OutputFrequency * kSineTwoPi;
  const double vol = static_cast<double>(Job.Volume);
  // 8-bit text is offset around 128 with the full 255 as amplitude.
  const double amplitude = Job.SampleBits == 8 ? 255.0 : 32767.0;
  const double offset = Job.SampleBits == 8 ? 128.0 : 0.0;
  const bool stereo = Job.ChannelCount != 1;
  SineProgressTotal.store(n);

  // The first number stands without ", ".
  const Run first = NumberRun(SineSample(phase, amplitude, vol, offset));
  if (!out.AddWordRun(first.bytes >> 16, first.len - 2)) return kSineTextFailed;
  int i = 1;
  if (stereo) {
    if (!out.AddWordRun(first.bytes, first.len)) return kSineTextFailed;
    i = 2;
  }
  double t = 1.0;
  SineProgressCount.store(1.0);
  // Appends one sample after its stop test: 1 to go on, 0 for a failed
  // append, -1 for a stop request.
  const auto append = [&](const Run& run) -> int {
    if (CancelRequest.load(std::memory_order_relaxed)) return -1;
    if (!out.AddWordRun(run.bytes, run.len)) return 0;
    ++i;
    if (stereo) {
      if (!out.AddWordRun(run.bytes, run.len)) return 0;
      ++i;
    }
    if (i >= 8) {
      if (!out.AddWordRun(0x0A0D, 2)) {
        TraceOut("※　データの追加に失敗 OnTextTest()\n");
        return 0;
      }
      i = 0;
    }
    t += 1.0;
    SineProgressCount.store(t, std::memory_order_relaxed);  // read for display only
    return 1;
  };
  const SampleFormula formula{omega, dt, phase, amplitude, vol, offset, n};
  int state = 1;
  SampleFeed feed(formula, t);
  while (state == 1) {
    const Run* run = feed.Next();
    const Run* const end = feed.End();
    if (run == end) break;
    for (; state == 1 && run != end; ++run) state = append(*run);
  }
  if (state == 0) return kSineTextFailed;
  if (!out.FlushBuff()) return kSineTextFailed;
  return state == -1 ? kSineTextStopped : kSineTextDone;
}

template int SineTextGenerator::MakeSineTextData(const std::atomic<bool>&);
template int SineTextGenerator::MakeSineTextData(const std::atomic<int>&);

std::string SineTextGenerator::CompletionText(int result) const {
  if (result == kSineTextDone) return std::string(Translate(kSineTextDoneText));
  std::string text(Translate(result == kSineTextStopped ? kSineTextStoppedText : kSineTextFailedText));
  text += '\n';
  text += Job.OutFilePath;
  if (result == kSineTextInUse) {
    text += '\n';
    text += Translate(kSineTextInUseText);
  }
  return text;
}

namespace {

// Bytes of the decimal text of a 16-bit value.
std::uint64_t TextLength(int v) {
  std::uint64_t length = v < 0 ? 2 : 1;
  for (int m = v < 0 ? -v : v; m >= 10; m /= 10) ++length;
  return length;
}

}  // namespace

std::uint64_t SineTextSizeBound(const SineTextJob& job) {
  // The samples the run writes: the first, then t = 1, 2, ... while t < n.
  const double n = job.SamplingFrequency * job.OutputTime;
  if (n >= 9007199254740992.0) return UINT64_MAX;  // 2^53: t + 1 == t, no end
  const double samples = n > 1.0 ? std::ceil(n) : 1.0;
  const std::uint64_t numbers = static_cast<std::uint64_t>(samples) * (job.ChannelCount != 1 ? 2 : 1);

  // sin(x) lies in [-1, 1] and every step of SineSample's arithmetic keeps
  // order, so the values lie between those it gives at -1 and +1. Beyond
  // 16 bits the text is at most "-32768".
  const double amplitude = job.SampleBits == 8 ? 255.0 : 32767.0;
  const double offset = job.SampleBits == 8 ? 128.0 : 0.0;
  const double vol = static_cast<double>(job.Volume);
  const double high = std::ceil(((1.0 * amplitude) * vol) * 0.01 + offset);
  const double low = std::ceil(((-1.0 * amplitude) * vol) * 0.01 + offset);
  const bool fits = low >= -32768.0 && high <= 32767.0 && low <= high;
  const std::uint64_t longest = fits ? std::max(TextLength(static_cast<int>(low)), TextLength(static_cast<int>(high))) : 6;

  // Below 2^54 numbers of at most 8.25 bytes each: no overflow.
  return numbers * longest + 2 * (numbers - 1) + 2 * (numbers / 8);
}

bool CheckSineDiskFree(const SineTextJob& job, const FreeSpaceQuery& freeSpace) {
  const int k = FindLastChar(job.OutFilePath, '/');
  const std::string folder =
      k < 0 ? std::string(".") : k == 0 ? std::string("/") : job.OutFilePath.substr(0, static_cast<std::size_t>(k));
  return TooLittleRoom(folder, SineTextSizeBound(job), freeSpace);
}

int SineTextGenerator::ProgressPosition() const {
  const double total = SineProgressTotal.load();
  const double count = SineProgressCount.load();
  const double pos = (count * 100.0) / total;
  if (!(pos > 0.0)) return 0;  // also NaN: nothing counted yet
  if (pos >= 100.0) return 100;
  return static_cast<int>(pos);
}

}  // namespace sonalt
