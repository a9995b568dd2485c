#include "cli/convert_command.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "cli/wave_options.h"
#include "core/convert/file_conversion.h"
#include "core/convert/file_info.h"
#include "core/convert/run_checks.h"
#include "core/convert/run_step.h"
#include "core/text/messages.h"
#include "core/text/decimal.h"
#include "core/text/file_error_text.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

struct ConvertOptions {
  WaveOptions Wave;
  std::string OffsetBits = "0";  // checked as the offset field's text
  std::uint32_t Skip = 0;        // TopDeleteSize
  std::vector<std::string> Files;
};

constexpr std::uint32_t kMaxSkip = 2147483646;  // the leading-delete field's range

class CliSink final : public ConvertSink {
 public:
  explicit CliSink(ProgressBar& bar) : bar_(bar) {}
  void SetProgress(int position) override { bar_.Set(position); }
  void ShowMessage(std::string_view text) override { bar_.Error(text); }

 private:
  ProgressBar& bar_;
};

// The offset field's checks: all digits, then at most 16.
bool CheckOffset(const std::string& text, std::uint32_t& offset, const Console& console) {
  if (!StrToDword(text, offset)) {
    console.Error(sonalt::Text(MessageId::badOffset));
    return false;
  }
  if (offset > kMaxOffsetBits) {
    console.Error(TextWith(MessageId::offsetOutOfRange, std::to_string(static_cast<int>(offset))));
    return false;
  }
  return true;
}

int RunConvert(const ConvertOptions& o) {
  const Console console(o.Wave.Quiet);
  CWaveHeader header;
  WaveSettings wave;
  if (!ApplyWaveOptions(o.Wave, header, wave, console)) return kExitUsage;
  std::uint32_t offset = 0;
  if (!CheckOffset(o.OffsetBits, offset, console)) return kExitUsage;

  if (o.Files.empty()) {
    console.Error(sonalt::Text(MessageId::noFiles));
    return kExitUsage;
  }
  // A name on the command line that is no file would be listed with size
  // 0 and refused as too small; say what it is instead.
  for (const std::string& path : o.Files) {
    const std::optional<FileStatus> status = GetFileStatus(path);
    if (status && status->isRegular) continue;
    std::string text;
    FileErrorText(text, !status              ? FileException::fileNotFound
                        : status->isDirectory ? FileException::accessDenied
                                              : FileException::notRegularFile);
    console.Error("[ " + path + " ]\n" + text);
    return kExitUsage;
  }
  FileInfo files;
  files.OutFolder = wave.OutFolder;
  for (const std::string& path : o.Files) files.AddFile(path);

  ConversionSettings settings = wave.Conversion;
  settings.InsertOffSet = offset;
  settings.TopDeleteSize = o.Skip;
  if (const auto refusal =
          CheckRunFiles(files, o.Skip, offset, settings.BlockAlign, BaseSizeOf(settings.Format))) {
    console.Error(sonalt::Text(*refusal));
    return kExitUsage;
  }

  ProgressBar bar = ProgressBar::ForTerminal(console);
  CliSink sink(bar);
  auto conversion = std::make_unique<FileConversion>();
  // A stop signal asks the worker to stop after its chunk, as closing the
  // dialog does; the output is then mended to what was written. The worker
  // clears its stop request when a file starts, so no file starts after one.
  StopSignals stops;
  stops.Follow(conversion->CancelRequest);
  conversion->CopyOnCallingThread = true;  // each file is waited for anyway

  // What this run has written: --on-exists overwrite replaces files that
  // were there before, never one of these.
  WrittenOutputs written;
  int status = kExitOk;
  bool over = false;
  // Every way the run ends early: the message, then the status line's text.
  const auto abort = [&] {
    console.Info(sonalt::Text(MessageId::runAborted));
    status = kExitFileFailed;
    over = true;
  };
  for (conversion->FileIndex = 0; !over; ++conversion->FileIndex) {
    if (stops.Received() != 0) {
      abort();
      break;
    }
    const NextFile next = DecideNextFile(files, conversion->FileIndex, o.Wave.Exists, conversion->FreeSpace, &written);
    bool start = false;
    switch (next.Step) {
      case FileStep::runDone:
        console.Info(sonalt::Text(MessageId::runCompleted));
        over = true;
        continue;
      case FileStep::diskFull:
        console.Error(sonalt::Text(MessageId::diskFull));
        abort();
        continue;
      case FileStep::skippedExists:
        console.Info(FormatText(Text(CliMessageId::outputExistsSkipped), {next.Output, next.Input}));
        status = kExitFileFailed;
        break;
      case FileStep::noSerialName:
        console.Error(NoSerialNameText(next.Output));
        status = kExitFileFailed;
        break;
      case FileStep::sameAsInput:
        console.Error(SameAsInputText(next.Output));
        status = kExitFileFailed;
        break;
      case FileStep::writtenBefore:
        console.Error(FormatText(Text(CliMessageId::ownOutputKept), {next.Kept, next.Output}));
        start = true;
        break;
      case FileStep::askOverwrite:  // the command line never asks
      case FileStep::convert:
        start = true;
        break;
    }
    if (!start) continue;
    bar.Start(next.Name + std::string(sonalt::Text(MessageId::processingSuffix)));
    const StartResult result = conversion->StartFileConversion(next.Input, next.Output, header, settings, sink);
    bool stop = false;
    switch (result) {
      case StartResult::workerStarted:
        written.insert(next.Output);
        conversion->Join();
        bar.Finish();
        if (stops.Received() != 0) {
          status = kExitFileFailed;
          stop = true;
        }
        if (conversion->Job.Outcome == ConvertOutcome::completed) {
          console.Result(next.Output);
        } else {
          status = kExitFileFailed;
          if (conversion->Job.Outcome == ConvertOutcome::cancelled) stop = true;
        }
        break;
      case StartResult::settingsRefused:
        bar.Finish();
        status = kExitFileFailed;
        break;
      case StartResult::inputNotOpened:
      case StartResult::sizeRefused:
      case StartResult::outputNotOpened:
        bar.Finish();
        status = kExitFileFailed;
        stop = true;
        break;
    }
    if (stop) abort();
  }
  return status;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* cmd = app.add_subcommand("convert", HelpText("ファイルをWAVに: ヘッダーの後に、オフセットのビット数だけ遅らせたバイト列を書きます"));
  AddWaveOptions(*cmd, options->Wave);
  cmd->add_option("--offset-bits", options->OffsetBits, HelpText("ビット単位の遅延、0..16"))->capture_default_str();
  cmd->add_option("--skip", options->Skip, HelpText("各ファイルの先頭でコピーしないバイト数、0..2147483646"))
      ->check(CLI::Range(0u, kMaxSkip))
      ->capture_default_str();
  cmd->add_option("FILE", options->Files, HelpText("入力ファイル（指定した順に変換します）"));
  cmd->callback([options, &exitCode] { exitCode = RunConvert(*options); });
}

}  // namespace sonalt::cli
