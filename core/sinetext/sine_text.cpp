#include "core/sinetext/sine_text.h"

#include <charconv>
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

  // ", " and at most 6 characters of a 16-bit value.
  char text[16] = {',', ' '};
  const auto format = [&](double x) {
    const auto r = std::to_chars(text + 2, text + sizeof text, SineSample(x, amplitude, vol, offset));
    return static_cast<std::uint32_t>(r.ptr - text);
  };

  const std::uint32_t first = format(phase);
  if (!out.AddDataToBuff(text + 2, first - 2)) return 0;
  int i = 1;
  if (stereo) {
    if (!out.AddDataToBuff(text, first)) return 0;
    i = 2;
  }
  double t = 1.0;
  SineProgressCount.store(1.0);
  while (t < n && !CancelRequest.load(std::memory_order_relaxed)) {
    const std::uint32_t len = format((t * omega) * dt + phase);
    if (!out.AddDataToBuff(text, len)) return 0;
    ++i;
    if (stereo) {
      if (!out.AddDataToBuff(text, len)) return 0;
      ++i;
    }
    if (i >= 8) {
      if (!out.AddDataToBuff("\r\n", 2)) {
        TraceOut("※　データの追加に失敗 OnTextTest()\n");
        return 0;
      }
      i = 0;
    }
    t += 1.0;
    SineProgressCount.store(t, std::memory_order_relaxed);  // read for display only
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
