#pragma once
// The sine test text: decimal sample values of a sine wave, ", " between
// numbers, CR LF after every 8 numbers, written through CMyFileWithBuff.
// The arithmetic is fixed operation by operation (shortened pi, a product
// with 0.01, ceil), so that the same parameters give the same text on every
// machine; the decoder reads it back.
//
// The generator runs on a worker thread. It owns the job and the two
// progress values; the window's timer reads the latter, the window's stop
// request is handed in. Starting the thread, the timer and the message box
// are the dialog's. A long run computes its sines on a helper thread of its
// own, a few thousand samples ahead; the file, the stop request and the
// progress values are only touched by the calling thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/convert/run_checks.h"
#include "platform/sys/file.h"

namespace sonalt {

// 3.1415926535 / 180, as the bit pattern 0x3F91DF46A2506B91 (not pi / 180).
inline constexpr double kSineDeg = 0.017453292519444445;
// 6.283185307, bit pattern 0x401921FB54411744 (not 2 pi).
inline constexpr double kSineTwoPi = 6.283185307;

// The parameters of one run; the values are those the program starts with.
struct SineTextJob {
  std::string OutFilePath;
  double OutputTime = 5.0;            // seconds
  double SamplingFrequency = 44100.0; // samples per second
  double OutputFrequency = 440.0;     // Hz
  double InitialPhase = 0.0;          // degrees
  std::int32_t Volume = 100;          // percent of full scale
  std::int32_t SampleBits = 16;       // 8 or 16
  std::int32_t ChannelCount = 1;      // 1 mono, 2 stereo
};

// MakeSineTextData's results.
inline constexpr int kSineTextDone = 1;      // every sample reached the file
inline constexpr int kSineTextFailed = 0;    // not created, or a write failed
inline constexpr int kSineTextStopped = -1;  // the stop request ended it early
inline constexpr int kSineTextInUse = -2;    // another run holds the file; it was not touched

inline constexpr std::string_view kSineTextDoneText = "テキストデータの作成が終了しました";
inline constexpr std::string_view kSineTextFailedText = "テキストデータの作成に失敗しました";
inline constexpr std::string_view kSineTextStoppedText = "テキストデータの作成を中止しました";
inline constexpr std::string_view kSineTextInUseText = "このファイルには他のテキストデータ作成が書き込み中です";

class SineTextGenerator {
 public:
  // Computes and writes the whole file, holding it for the whole run so a
  // second run to it is refused (kSineTextInUse, nothing touched).
  // kSineTextDone when every byte reached the file; kSineTextStopped when
  // CancelRequest ended the run before its last sample (what was written
  // stays, ending with a whole sample); kSineTextFailed when the file could
  // not be created or a write failed: the run stops at the first failure,
  // so the file holds what was written before it, without a hole.
  // CancelRequest is the dialog's int word or a command line's bool; any
  // non-zero value stops the run (instantiated for bool and int).
  template <class Flag>
  int MakeSineTextData(const std::atomic<Flag>& CancelRequest);

  // The text of the completion message for MakeSineTextData's result: the
  // done text, or the failure or stop text, a line break and the file's
  // path (and, for a file in use, why).
  std::string CompletionText(int result) const;

  // Progress bar position 0..100 from the two progress values (truncated;
  // 0 before a total is known, full once the count reaches the total).
  int ProgressPosition() const;

  SineTextJob Job;
  // Written by the worker, read by the timer; each stored whole.
  std::atomic<double> SineProgressTotal{0.0};
  std::atomic<double> SineProgressCount{0.0};
  // Makes the File the output goes through (tests hand in failing ones).
  std::function<std::unique_ptr<File>()> NewFile = [] { return std::make_unique<File>(); };
};

// At least the bytes the job writes: every number at the length of the longest value the settings allow (the sine
// at +1 and -1, through the same arithmetic), ", " between numbers, CR LF
// after every 8. Exact when all values have one length (volume 0, for
// one). UINT64_MAX for a run that would never end.
std::uint64_t SineTextSizeBound(const SineTextJob& job);

// True when the output file's folder has less free space than that bound,
// checked before anything is created, by the raw run's rule (TooLittleRoom:
// equal passes, a failed query never stops a run).
bool CheckSineDiskFree(const SineTextJob& job, const FreeSpaceQuery& freeSpace = FreeDiskSpace);

// The sample at angle x for amplitude A, volume and offset B, as the text
// holds it: ceil(((sin(x) * A) * vol) * 0.01 + B) as a signed 16-bit value.
std::int16_t SineSample(double x, double amplitude, double volume, double offset);

}  // namespace sonalt
