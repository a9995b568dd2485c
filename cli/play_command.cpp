/*
 * Plays a file as the conversion described by the options would render it. RunPlay first makes the
 * refusals that need no sound server, then opens a PlaySource over the file, seeks to the start
 * and feeds an audio stream until the source ends, the stream fails or a signal sets the shared
 * stop flag. What is queued is then drained, and the exit status is settled last. With --guess,
 * the callback first replaces the format options in a copy with those of the best reading and then
 * runs the same path.
 */
#include "cli/play_command.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/cli_messages.h"
#include "cli/guess_command.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "cli/wave_options.h"
#include "core/convert/conversion_stream.h"
#include "core/convert/file_info.h"
#include "core/convert/run_checks.h"
#include "core/preview/play_source.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "platform/audio/pulse_audio_output.h"
#include "platform/i18n/translation.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

using namespace std::chrono_literals;

// Copied as a whole for --guess, so a field added here reaches the guessed run too, unless
// ApplyReading overwrites it.
struct PlayOptions {
  WaveOptions Wave;
  std::string OffsetBits = "0";  // checked as convert's
  std::uint64_t Skip = 0;
  std::optional<std::uint64_t> Length;
  double Start = 0;  // seconds; CLI11 takes "nan" and "inf" too
  bool Guess = false;
  std::string File;
};
// Enough queued that a busy machine does not run dry, little enough that
// Ctrl-C is heard at once.
constexpr auto kLatency = 200ms;

// Byte order matters only for samples wider than a byte, so 8-bit PCM, ulaw and alaw ignore it.
// PCM of a width other than 8, 24 or 32 is taken as 16-bit.
audio::SampleFormat SampleFormatOf(const preview::PlayFormat& f) {
  const bool big = f.Order == ByteOrder::big;
  switch (f.Encoding) {
    case preview::PlayEncoding::pcm:
      if (f.Bits == 8) return audio::SampleFormat::u8;
      if (f.Bits == 24) return big ? audio::SampleFormat::s24be : audio::SampleFormat::s24le;
      if (f.Bits == 32) return big ? audio::SampleFormat::s32be : audio::SampleFormat::s32le;
      return big ? audio::SampleFormat::s16be : audio::SampleFormat::s16le;
    case preview::PlayEncoding::ieeeFloat: return big ? audio::SampleFormat::f32be : audio::SampleFormat::f32le;
    case preview::PlayEncoding::ulaw: return audio::SampleFormat::ulaw;
    case preview::PlayEncoding::alaw: return audio::SampleFormat::alaw;
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return audio::SampleFormat::s16le;
}

// An empty sound counts as fully played, which also avoids dividing by zero. The division rounds
// down, so 999 of 1000 is still 99.
int Percent(std::uint64_t at, std::uint64_t of) { return of == 0 ? 100 : static_cast<int>(at * 100 / of); }

// Returns kExitUsage for options or input that cannot be accepted, and kExitFileFailed for a file
// or device that fails or a run that is stopped. The order of the checks decides which message the
// user sees when several apply.
int RunPlay(const PlayOptions& o) {
  const Console console(o.Wave.Quiet);
  // NaN, an infinity or a negative start would reach a frame number
  // through a conversion that is undefined for them.
  const double start = o.Start;  // finite and >= 0 (kSeconds)
  Conversion conversion;
  WaveSettings wave;
  if (!ApplyFormatOptions(o.Wave, conversion.Format, wave, console, WaveUse::play)) return kExitUsage;
  std::uint32_t offset = 0;
  if (!CheckOffsetBits(o.OffsetBits, offset, console)) return kExitUsage;
  conversion.OffsetBits = offset;
  conversion.Skip = o.Skip;
  conversion.Length = o.Length;
  if (!ApplyContainerOptions(o.Wave, conversion.Format, conversion.Type, console)) return kExitUsage;
  if (!IsPlainFile(o.File, console)) return kExitUsage;
  // The checks of convert, in its order: the name, the skip, the format.
  FileInfo files;
  files.AddFile(o.File);
  std::string name;
  if (files.GetFolderName(name, 0) != 0) {
    console.Error(sonalt::Text(MessageId::badFileList));
    return kExitUsage;
  }
  // The plan is made from the input's size alone, before the file is opened for playing, so a skip
  // or size that convert would refuse is refused here too.
  switch (const ConversionPlan plan = PlanConversion(conversion, files.Sizes[0]); plan.Refusal) {
    case ConversionRefusal::none: break;
    case ConversionRefusal::skipBeyondInput: console.Error(sonalt::Text(MessageId::topDeleteTooLarge)); return kExitUsage;
    case ConversionRefusal::tooLargeForRiff: console.Error(sonalt::Text(MessageId::tooLargeForWav)); return kExitUsage;
    case ConversionRefusal::tooLargeForAiff: console.Error(Text(CliMessageId::tooLargeForAiff)); return kExitUsage;
    case ConversionRefusal::format:
    case ConversionRefusal::offsetBits:
      console.Error(std::string(Text(CliMessageId::headerRefused)) + " (" + plan.Reason + ")");
      return kExitUsage;
  }
  // Declared before the source that is opened on it, and so destroyed after it.
  const preview::FileByteSource input(o.File);
  if (!input.IsOpen()) {
    std::string text;
    FileErrorText(text, FileException::accessDenied);
    console.Error("[ " + o.File + " ]\n" + text);
    return kExitFileFailed;
  }
  preview::PlayOpenError openError{};
  std::string detail;
  auto source = preview::PlaySource::Open(input, conversion, openError, detail);
  if (!source) {
    console.Error(FormatText(Text(CliMessageId::playRefused), {detail.empty() ? o.File : detail}));
    // Data that cannot be decoded is the file's failure; any other refusal is put down to the
    // options. Without a detail, the message names the file.
    return openError == preview::PlayOpenError::undecodable ? kExitFileFailed : kExitUsage;
  }
  const preview::PlayFormat& f = source->Format();
  // Compared in seconds, so that no start is too large to convert.
  const double seconds = static_cast<double>(source->Frames()) / f.Rate;
  // A start of 0 passes even for a sound with no frames. Otherwise the start must lie before the
  // end: 88200 frames at 44100 Hz last 2 seconds, so 1.5 is accepted and 2 is refused.
  if (start > 0 && start >= seconds) {
    console.Error(FormatText(Text(CliMessageId::playStartBeyondEnd), {std::to_string(start), std::to_string(seconds)}));
    return kExitUsage;
  }
  // The check above keeps this product within the sound, so the conversion is in range. It rounds
  // down to a whole frame: 1.5 seconds at 44100 Hz is frame 66150.
  const auto startFrame = static_cast<std::uint64_t>(start * f.Rate);
  if (!source->Seek(startFrame)) {
    console.Error(FormatText(Text(CliMessageId::playRefused), {o.File}));
    return kExitFileFailed;
  }

  // Must outlive the stream opened from it; being declared first, it is destroyed last.
  auto output = audio::MakePulseAudioOutput();
  audio::StreamOptions streamOptions;
  streamOptions.Latency = kLatency;
  streamOptions.Name = "sonalt-cli play";
  audio::OpenResult opened = output->Open({f.Rate, f.Channels, SampleFormatOf(f), f.ChannelMask}, streamOptions);
  // Without a stream, Failure is taken to hold the reason and is read unchecked.
  if (!opened.Stream) {
    console.Error(FormatText(Text(CliMessageId::cannotPlay),
                             {Translate(audio::AudioErrorText(opened.Failure->Code)), opened.Failure->Detail}));
    return kExitFileFailed;
  }
  audio::AudioStream& stream = *opened.Stream;

  // Set through StopSignals and polled by the loops below. It is declared before stops so that it
  // is still there when stops is destroyed.
  std::atomic<int> stop{0};
  StopSignals stops;
  stops.Follow(stop);
  ProgressBar bar = ProgressBar::ForTerminal(console);
  bar.Start(FormatText(Text(CliMessageId::playing), {o.File}));
  const std::uint64_t total = source->Frames();
  // The stream's counter is measured from this value, so only frames played from here on move the
  // bar.
  const std::uint64_t begun = stream.FramesPlayed();
  // Counts from the beginning of the whole sound, so a later start begins part-way along the bar.
  // With 88200 frames, a start at 66150 shows 75 percent, and 11025 frames later the position is
  // 77175, or 87. The cap keeps the bar from passing the end.
  const auto heard = [&] { return std::min(total, startFrame + stream.FramesPlayed() - begun); };

  // A tenth of the queue at a time keeps it full without spinning.
  std::vector<std::uint8_t> chunk(std::max<std::size_t>(f.FrameBytes(), audio::QueueBytesFor(stream.Format(), kLatency) / 4));
  // pending is the number of bytes read but not yet accepted by the stream, and pendingAt is where
  // they begin in chunk. A new read happens only when pending is 0, so no byte is overwritten
  // before it is queued.
  std::size_t pending = 0, pendingAt = 0;
  bool readFailed = false;
  while (stop.load() == 0 && !stream.Failure()) {
    if (pending == 0) {
      pending = source->Read(chunk);
      pendingAt = 0;
      if (pending == 0) {
        // An empty read means the end only if the source has reached its last frame; anywhere
        // earlier it is a read error.
        readFailed = source->Position() < total;
        break;
      }
    }
    // Waits 50 ms at most, so a stop signal or a stream failure is noticed soon even when the
    // queue stays full.
    stream.WaitWritable(std::min(pending, chunk.size()), 50ms);
    // The stream may take fewer bytes than offered. If it takes 1000 of 4096, the next pass offers
    // the 3096 that begin at byte 1000.
    const std::size_t took = stream.Write(std::span(chunk).subspan(pendingAt, pending));
    pendingAt += took;
    pending -= took;
    bar.Set(Percent(heard(), total));
  }
  // After a stop or a failure the queue is not played out. After a read error it is, so what was
  // read before the error is still heard.
  if (stop.load() == 0 && !stream.Failure()) {
    // Tells the stream that no more data will come, before the wait for it to drain.
    stream.Finish();
    while (stop.load() == 0 && !stream.Failure() && !stream.WaitDrained(50ms)) bar.Set(Percent(heard(), total));
  }
  // Noted before the stream is stopped, so a signal that arrives during the clean-up does not turn
  // a finished run into a stopped one.
  const bool stopped = stop.load() != 0;
  stream.Stop();
  // Only a run that reached the end is shown as 100; any other leaves the bar where it was.
  if (!stopped && !stream.Failure() && !readFailed) bar.Set(100);
  bar.Finish();
  // A stream failure is reported ahead of a read error, and both ahead of a stop, so a run gives
  // one cause only.
  if (const auto failure = stream.Failure()) {
    console.Error(FormatText(Text(CliMessageId::cannotPlay), {Translate(audio::AudioErrorText(failure->Code)), failure->Detail}));
    return kExitFileFailed;
  }
  if (readFailed) {
    std::string text;
    FileErrorText(text, FileException::hardIO);
    console.Error("[ " + o.File + " ]\n" + text);
    return kExitFileFailed;
  }
  // Stopped before the end, as convert, text and sine say by their status.
  if (stopped) {
    console.Info(Text(CliMessageId::playStopped));
    return kExitFileFailed;
  }
  return kExitOk;
}

}  // namespace

// A start in seconds: a finite number >= 0. CLI11's own number checks let
// "nan" and "inf" through, which no frame number can be made of.
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      // The whole text must be a number: "1.5x" stops the conversion early and is refused, and so
      // is "1e400", which overflows to infinity. RunPlay relies on this and does not check the
      // start again.
      if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) {
        return text + " is no finite number of seconds >= 0";
      }
      // For a CLI11 validator an empty string means accepted; any other text is the error shown.
      return {};
    },
    "NONNEGATIVE");

// Binds each option to a field of one shared PlayOptions. Nothing is played while the options are
// being added; that waits for the callback, which also keeps the object alive.
void AddPlayCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<PlayOptions>();
  CLI::App* cmd = app.add_subcommand("play", HelpText("convert が FILE から書き出す音をサウンドサーバーで再生します"));
  AddWaveOptions(*cmd, options->Wave, WaveUse::play);
  cmd->add_option("--offset-bits", options->OffsetBits, HelpText("ビット単位の遅延、0..16"))->capture_default_str();
  cmd->add_option("--skip", options->Skip, HelpText("ファイルの先頭でコピーしないバイト数（ファイルの大きさ未満の任意の数）"))
      ->check(kByteCount)
      ->capture_default_str();
  // Set through a function so that Length stays empty when the option is not given, which is
  // different from a length of 0. The plain pointer stays valid because the callback below shares
  // ownership.
  cmd->add_option_function<std::uint64_t>(
         "--length", [o = options.get()](const std::uint64_t& v) { o->Length = v; },
         HelpText("飛ばした後にコピーするバイト数（既定値: すべて）"))
      ->check(kByteCount);
  cmd->add_option("--start", options->Start, HelpText("再生を始める位置（再生する音の秒数）"))
      ->check(kSeconds)
      ->capture_default_str();
  cmd->add_option("FILE", options->File, HelpText("入力ファイル"))->required();
  cmd->footer(HelpText("終了コード: 最後まで再生すると 0。Ctrl-C（SIGINT、SIGTERM、SIGHUP）で止めたとき（convert、text、sine と同じ）と、読めないか再生できないときは 1。受け付けられないオプションや入力は 2"));
  AddGuessFlag(*cmd, options->Guess);
  cmd->callback([options, cmd, &exitCode] {
    if (!options->Guess) {
      exitCode = RunPlay(*options);
      return;
    }
    // play --guess: the reading guessed from the file's bytes.
    const Console console(options->Wave.Quiet);
    // A format option next to --guess would contradict the reading, so it is refused before the
    // file is looked at.
    if (!GuessAlone(*cmd, console)) {
      exitCode = kExitUsage;
      return;
    }
    const std::optional<Reading> reading = GuessedReading(options->File, options->Skip, options->Length, console);
    if (!reading) {
      exitCode = kExitFileFailed;
      return;
    }
    // Changes a copy and leaves the parsed options as the user gave them. Fields the reading does
    // not set, such as Start and File, carry over.
    PlayOptions guessed = *options;
    ApplyReading(*reading, guessed.Wave, guessed.OffsetBits, guessed.Skip);
    exitCode = RunPlay(guessed);
  });
}

}  // namespace sonalt::cli
