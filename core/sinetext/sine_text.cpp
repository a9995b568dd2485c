#include "core/sinetext/sine_text.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>

#include "core/sinetext/my_file_with_buff.h"
#include "core/text/trace.h"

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

  SampleFeed(const SampleFormula& formula, double t)
      : formula_(formula), next_(t), ring_(new Run[kBlock * kBlocks]) {
    if (formula.n - t < 2.0 * kBlock) return;
    try {
      thread_ = std::thread([this] { Produce(); });
    } catch (const std::system_error&) {
      // Computed on the caller's thread instead.
    }
  }
  ~SampleFeed() {
    if (!thread_.joinable()) return;
    quit_.store(true);
    consumed_.fetch_add(kBlocks);
    consumed_.notify_all();
    thread_.join();
  }
  SampleFeed(const SampleFeed&) = delete;
  SampleFeed& operator=(const SampleFeed&) = delete;

  // The next block, which ends at End() (after at most kBlock samples);
  // End() itself once every sample was handed out.
  const Run* Next() {
    if (done_) return End();
    const std::uint64_t block = taken_++;
    Run* const slot = ring_.get() + (block % kBlocks) * kBlock;
    std::size_t count;
    if (thread_.joinable()) {
      if (block > 0) {
        consumed_.store(block);  // the previous block is used up
        consumed_.notify_one();
      }
      for (std::uint64_t ready; (ready = produced_.load(std::memory_order_acquire)) <= block;) produced_.wait(ready);
      count = counts_[block % kBlocks];
    } else {
      count = Fill(slot);
    }
    if (count < kBlock) done_ = true;
    end_ = slot + count;
    return slot;
  }
  const Run* End() const { return end_; }

 private:
  std::size_t Fill(Run* slot) {
    std::size_t count = 0;
    for (; count < kBlock && next_ < formula_.n; next_ += 1.0) slot[count++] = formula_.At(next_);
    return count;
  }

  void Produce() {
    for (std::uint64_t block = 0;; ++block) {
      for (std::uint64_t used; block - (used = consumed_.load()) >= kBlocks && !quit_.load();) consumed_.wait(used);
      if (quit_.load()) return;
      const std::size_t count = Fill(ring_.get() + (block % kBlocks) * kBlock);
      counts_[block % kBlocks] = count;
      produced_.store(block + 1, std::memory_order_release);
      produced_.notify_one();
      if (count < kBlock) return;
    }
  }

  const SampleFormula formula_;
  double next_;  // the t of the next sample to compute
  std::unique_ptr<Run[]> ring_;
  std::size_t counts_[kBlocks] = {};
  std::atomic<std::uint64_t> produced_{0};  // blocks filled
  std::atomic<std::uint64_t> consumed_{0};  // blocks used up
  std::atomic<bool> quit_{false};
  std::thread thread_;
  std::uint64_t taken_ = 0;  // blocks handed out
  bool done_ = false;
  const Run* end_ = nullptr;
};

}  // namespace

template <class Flag>
int SineTextGenerator::MakeSineTextData(const std::atomic<Flag>& CancelRequest) {
  CMyFileWithBuff out(NewFile());
  out.SetOutFilePath(Job.OutFilePath.c_str());
  out.SplitFilePath(false);
  if (!out.CreateAndResetWriteFile()) return 0;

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
  if (!out.AddWordRun(first.bytes >> 16, first.len - 2)) return 0;
  int i = 1;
  if (stereo) {
    if (!out.AddWordRun(first.bytes, first.len)) return 0;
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
  if (state == 0) return 0;
  return out.FlushBuff() ? 1 : 0;
}

template int SineTextGenerator::MakeSineTextData(const std::atomic<bool>&);
template int SineTextGenerator::MakeSineTextData(const std::atomic<int>&);

std::string SineTextGenerator::CompletionText(int result) const {
  if (result != 0) return std::string(kSineTextDoneText);
  std::string text(kSineTextFailedText);
  text += '\n';
  text += Job.OutFilePath;
  return text;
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
