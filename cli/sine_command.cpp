/*
 * Writes a sine wave as text samples to a file, with progress shown while it runs. ReadEntries
 * checks the option texts and fills the generator's job, and the disk's free space is checked
 * before any work. A worker thread then generates while the main thread wakes every 100 ms to move
 * the bar. The two share the generator's progress, the cancel flag, and a result handed over under
 * a mutex.
 */
#include "cli/sine_command.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "core/convert/run_checks.h"
#include "core/sinetext/sine_entry.h"
#include "core/sinetext/sine_text.h"

namespace sonalt::cli {

namespace {

// The dialog's fields as texts, with the values it opens with.
struct SineOptions {
  std::string Volume = "100";
  std::string Frequency = "440";
  std::string Channels = "stereo";
  int Bits = 8;
  std::string Rate = "44100";
  std::string Phase = "0";
  std::string Time = "5";
  bool Quiet = false;
  std::string Output;
};

// The dialog's checks in its order; the first refusal prints its message.
bool ReadEntries(const SineOptions& o, SineTextJob& job, const Console& console) {
  unsigned volume = 0;
  int rate = 0;
  EntryCheck checks[5];
  checks[0] = ReadVolume(o.Volume, volume);
  // Each field is read only if the one before it passed, and the loop below stops at the first
  // check with a Result of 0, so at most one message is printed.
  if (checks[0].Result) checks[1] = ReadOutputFrequency(o.Frequency, job.OutputFrequency);
  if (checks[1].Result) checks[2] = ReadSamplingFrequency(o.Rate, rate);
  if (checks[2].Result) checks[3] = ReadInitialPhase(o.Phase, job.InitialPhase);
  if (checks[3].Result) checks[4] = ReadOutputTime(o.Time, job.OutputTime);
  for (const EntryCheck& c : checks) {
    if (c.Result == 0) {
      console.Error(c.Message);
      return false;
    }
  }
  job.Volume = static_cast<std::int32_t>(volume);
  job.SamplingFrequency = static_cast<double>(rate);
  // The parser admits only 8 and 16, so everything other than 8 can be taken as 16.
  job.SampleBits = o.Bits == 8 ? 8 : 16;
  job.ChannelCount = o.Channels == "stereo" ? 2 : 1;
  job.OutFilePath = o.Output;
  return true;
}

int RunSine(const SineOptions& o) {
  const Console console(o.Quiet);
  auto generator = std::make_unique<SineTextGenerator>();
  if (!ReadEntries(o, generator->Job, console)) return kExitUsage;
  // The raw run's free-space check, against the most the text can take:
  // a run of hours must not fill the disk and fail late.
  if (CheckSineDiskFree(generator->Job)) {
    console.Error(sonalt::Text(MessageId::diskFull));
    return kExitUsage;
  }

  ProgressBar bar = ProgressBar::ForTerminal(console);
  // Without this test, Start would print the output's name as a status line when no bar is drawn.
  if (bar.Enabled()) bar.Start(o.Output);
  // A stop signal ends the generation before its next sample, as the
  // dialog's Exit button does; what was generated is written.
  std::atomic<int> cancel{0};
  StopSignals stops;
  stops.Follow(cancel);
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int result = 0;
  std::thread worker([&] {
    // Runs without the lock, which is taken only to hand over the result. Holding it for the whole
    // generation would keep the main thread from waking to move the bar.
    const int r = generator->MakeSineTextData(cancel);
    std::lock_guard lock(mutex);
    result = r;
    done = true;
    finished.notify_one();
  });
  // The dialog's 100 ms refresh, ended at once when the worker is.
  {
    std::unique_lock lock(mutex);
    // The predicate is tested before the first wait too, so a worker that has already finished is
    // not missed. wait_for returns false on a timeout with done still unset, and each such turn
    // moves the bar.
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
      bar.Set(generator->ProgressPosition());
    }
  }
  worker.join();
  // A run shorter than 100 ms may never have entered the loop's body, so the final position is set
  // here.
  bar.Set(generator->ProgressPosition());
  bar.Finish();

  const std::string text = generator->CompletionText(result);
  // The worker has been joined, so result can be read without the lock. Any value but
  // kSineTextDone prints its text as an error and leaves the output's name unprinted.
  if (result != kSineTextDone) {
    console.Error(text);
    return kExitFileFailed;
  }
  console.Info(text);
  console.Result(o.Output);
  return kExitOk;
}

}  // namespace

// Most numbers are taken as text, so that ReadEntries can refuse them with its own messages; the
// parser itself checks only the options with a fixed list of values.
void AddSineCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<SineOptions>();
  CLI::App* cmd = app.add_subcommand(
      "sine", HelpText("正弦波のテスト用テキスト: 10進のサンプルを \", \" で区切り、8個ごとに CR LF"));
  cmd->add_option("--volume", o->Volume, HelpText("振幅（フルスケールに対する％）、0..100"))->capture_default_str();
  cmd->add_option("--freq", o->Frequency, HelpText("出力周波数（Hz）、6文字以内（数字と '.' 1個）"))
      ->capture_default_str();
  cmd->add_option("--channels", o->Channels, HelpText("ステレオ（各サンプルを2回）かモノラル"))
      ->check(CLI::IsMember({"stereo", "mono"}))
      ->capture_default_str();
  cmd->add_option("--bits", o->Bits, HelpText("8（128を中心とする値）か16（符号付き）"))
      ->check(CLI::IsMember({8, 16}))
      ->capture_default_str();
  cmd->add_option("--rate", o->Rate, HelpText("サンプリング周波数（Hz）"))
      ->check(CLI::IsMember({"8000", "11025", "22050", "44100", "48000"}))
      ->capture_default_str();
  cmd->add_option("--phase", o->Phase, HelpText("初期位相（度）（数字、'.' 1個、先頭の '-'）"))
      ->capture_default_str();
  cmd->add_option("--time", o->Time, HelpText("出力時間（秒）（数字と '.' 1個）"))->capture_default_str();
  AddVerbosityFlags(*cmd, o->Quiet);
  cmd->add_option("OUTPUT", o->Output, HelpText("書き出すテキストファイル（なければ作成し、あれば空にします）"))->required();
  cmd->callback([o, &exitCode] { exitCode = RunSine(*o); });
}

}  // namespace sonalt::cli
