#include "core/sinetext/sine_text.h"

#include <array>
#include <cmath>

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
  // The samples are computed a batch ahead of their appends, so that the
  // sines overlap; each is still appended only after its own stop test.
  constexpr int kBatch = 256;
  std::int16_t values[kBatch];
  while (t < n) {
    int count = 0;
    for (double u = t; count < kBatch && u < n; u += 1.0) {
      values[count++] = SineSample((u * omega) * dt + phase, amplitude, vol, offset);
    }
    for (int j = 0; j < count; ++j) {
      if (CancelRequest.load(std::memory_order_relaxed)) return out.FlushBuff() ? 1 : 0;
      const Run run = NumberRun(values[j]);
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
    }
  }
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
