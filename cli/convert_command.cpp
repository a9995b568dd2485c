#include "cli/convert_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/file_report.h"
#include "cli/tree_walk.h"
#include "cli/guess_command.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "cli/wave_options.h"
#include "cli/byte_streams.h"
#include "core/convert/conversion_stream.h"
#include "core/convert/copy_way.h"
#include "core/convert/conversion_writer.h"
#include "core/wave/wave_layout.h"
#include "core/convert/file_info.h"
#include "core/convert/naming.h"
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
  std::uint64_t Skip = 0;
  std::optional<std::uint64_t> Length;
  ContainerChoice Container = ContainerChoice::automatic;
  ScriptOptions Script;
  bool Guess = false;
  std::vector<std::string> Files;
};

// The name standard input's output takes in the output folder: New_stdin.wav.
constexpr const char* kStandardInputName = "stdin";

// How one file ended: as the dialog's run, a file that could not be started
// ends the run, one whose copy failed is left behind and the run goes on.
// nameTaken: the output's name was taken by another run meanwhile and the
// clash answer gave the file up.
enum class FileEnd { written, notStarted, copyFailed, stopped, nothingToSkip, nameTaken };

class ConvertRun {
 public:
  ConvertRun(const Conversion& settings, const Console& out, ProgressBar& progress, std::atomic<int>& stopWord)
      : conversion(settings), console(out), bar(progress), stop(stopWord) {}

  // One input (a path, or "-") to outputPath (empty: standard output);
  // outputPath becomes the name the output was given (see clash).
  FileEnd Convert(const std::string& input, std::string& outputPath, const File::NameClashHandler& clash = {});

 private:
  const Conversion& conversion;
  const Console& console;
  ProgressBar& bar;
  std::atomic<int>& stop;
  // One for the whole run; a copy way forced for tests and benchmarks, else
  // each file measures them.
  ConversionWriter writer{ForcedCopyWay(std::getenv("SONALT_COPY"))};
};

FileEnd ConvertRun::Convert(const std::string& input, std::string& outputPath, const File::NameClashHandler& clash) {
  if (!writer.Ready()) {
    console.Error(sonalt::Text(MessageId::noCopyBuffer));
    return FileEnd::notStarted;
  }
  File file;
  DescriptorSource standardInput(STDIN_FILENO);
  FileSource fileSource(file);
  ByteSource* source = &standardInput;
  std::optional<std::uint64_t> size;
  if (input == kStandardStream) {
    size = standardInput.RemainingSize();
  } else {
    FileException error;
    if (!file.Open(input, File::modeRead | File::typeBinary, &error)) {
      console.Error(input, CauseText(error));
      return FileEnd::notStarted;
    }
    source = &fileSource;
    size = file.LengthAtOpen();
  }
  // Checked for the whole list before the run; the file may have changed.
  const ConversionPlan plan = PlanConversion(conversion, size);
  switch (plan.Refusal) {
    case ConversionRefusal::none: break;
    case ConversionRefusal::skipBeyondInput: console.Error(input, sonalt::Text(MessageId::topDeleteTooLarge)); return FileEnd::notStarted;
    case ConversionRefusal::tooLargeForRiff: console.Error(input, sonalt::Text(MessageId::tooLargeForWav)); return FileEnd::notStarted;
    case ConversionRefusal::tooLargeForAiff: console.Error(input, Text(CliMessageId::tooLargeForAiff)); return FileEnd::notStarted;
    case ConversionRefusal::format:
    case ConversionRefusal::offsetBits:
      console.Error(input, std::string(Text(CliMessageId::headerRefused)) + " (" + plan.Reason + ")");
      return FileEnd::notStarted;
  }
  const std::string shown = outputPath.empty() ? std::string(kStandardStream) : outputPath;
  if (plan.Wave.Layout.Form == Container::rf64 && conversion.Choice == ContainerChoice::automatic) {
    console.Info(FormatText(Text(CliMessageId::writtenAsRf64), {shown}));
  }

  ReadErrorEnds reading(*source);
  ConversionProducer producer(conversion, plan, reading);
  ConversionOutput out;
  try {
    if (!writer.Start(producer)) {
      // An empty stream is refused as an empty file is.
      if (conversion.Skip == 0) {
        console.Error(input, sonalt::Text(MessageId::topDeleteTooLarge));
      } else {
        console.Error(input, FormatText(Text(CliMessageId::skipPastStreamEnd), {std::to_string(conversion.Skip)}));
      }
      return FileEnd::nothingToSkip;
    }
  } catch (const FileException& e) {
    console.Error(input, FailedMidwayText(e));
    return FileEnd::copyFailed;
  }
  if (outputPath.empty()) {
    out.UseDescriptor(STDOUT_FILENO);
  } else {
    FileException error;
    if (!out.OpenFile(outputPath, error, clash)) {
      console.Error(outputPath, CauseText(error));
      return FileEnd::notStarted;
    }
  }
  try {
    writer.PutHeader(producer, out);
  } catch (const FileException& e) {
    out.Abort();
    console.Error(input, FailedMidwayText(e));
    return FileEnd::copyFailed;
  }
  const std::uint64_t total = producer.PlannedTotal();
  bar.Set(0);
  WriteHooks hooks;
  hooks.Progress = [&](std::uint64_t produced) {
    if (total != 0) bar.Set(static_cast<int>(produced * 100 / total));
  };
  hooks.Stop = &stop;
  std::optional<DirectInput> direct;
  if (source == &fileSource) direct.emplace(DirectInput{file, *size});
  const WriteResult result = writer.PutRest(producer, out, direct, reading, hooks);
  if (result.HeaderStale) console.Error(input, Text(CliMessageId::pipeHeaderTooLarge));
  if (!outputPath.empty() && result.End != WriteEnd::writeFailed) {
    if (!out.Published()) return FileEnd::nameTaken;
    outputPath = out.ClosedPath();
  }
  if ((result.End == WriteEnd::written || result.End == WriteEnd::stopped) && producer.PastContainerLimit()) {
    console.Error(input, FormatText(Text(CliMessageId::streamPastAiffLimit), {shown}));
    return FileEnd::copyFailed;
  }
  switch (result.End) {
    case WriteEnd::written:
      bar.Set(100);
      return FileEnd::written;
    case WriteEnd::stopped:
      return FileEnd::stopped;
    case WriteEnd::cutShort:
      console.Error(input, sonalt::Text(MessageId::readFailed));
      return FileEnd::copyFailed;
    case WriteEnd::readFailed:
    case WriteEnd::writeFailed:
      console.Error(input, FailedMidwayText(*result.Error));
      return FileEnd::copyFailed;
  }
  return FileEnd::copyFailed;
}

// What one file of the run ended as, told to scripts and to the exit status.
struct Told {
  FileOutcome Outcome = FileOutcome::written;
  std::optional<std::string> Output;
  bool SerialName = false;
  std::optional<ReportFormat> Format;
};

int RunConvert(const ConvertOptions& o) {
  const Console console(o.Wave.Quiet, o.Script.Json);
  const bool toStandardOutput = o.Wave.OutDir == kStandardStream;
  WaveOptions waveOptions = o.Wave;
  if (toStandardOutput) waveOptions.OutDir.clear();
  // -o FILE: the output's own name, for one input.
  std::string outName;
  if (NamesOutputFile(o.Wave.OutDir)) {
    const bool oneFile = o.Files.size() == 1 && !(o.Script.Recursive && GetFileStatus(o.Files[0]).value_or(FileStatus{}).isDirectory);
    if (oneFile) {
      outName = std::string(NamePart(o.Wave.OutDir));
      waveOptions.OutDir = o.Wave.OutDir.find('/') == std::string::npos ? std::string() : FolderOfPath(o.Wave.OutDir);
    } else if (FileExists(o.Wave.OutDir)) {
      console.Error(FormatText(Text(CliMessageId::outFileOneInput), {o.Wave.OutDir}));
      return kExitUsage;
    }  // else the folder of several outputs, made by -r as needed
  }
  Conversion conversion;
  WaveSettings wave;
  if (!ApplyFormatOptions(waveOptions, conversion.Format, wave, console)) return kExitUsage;
  std::uint32_t offset = 0;
  if (!CheckOffsetBits(o.OffsetBits, offset, console)) return kExitUsage;
  conversion.OffsetBits = offset;
  conversion.Skip = o.Skip;
  conversion.Length = o.Length;
  conversion.Choice = o.Container;
  if (!ApplyContainerOptions(waveOptions, conversion.Format, conversion.Type, console)) return kExitUsage;
  if (conversion.Type == FileType::aiff && o.Container != ContainerChoice::automatic) {
    console.Error(Text(CliMessageId::rf64NotForAiff));
    return kExitUsage;
  }

  if (o.Files.empty()) {
    console.Error(sonalt::Text(MessageId::noFiles));
    return kExitUsage;
  }
  if (toStandardOutput && o.Files.size() != 1) {
    console.Error(Text(CliMessageId::standardOutputOneInput));
    return kExitUsage;
  }
  if (std::count(o.Files.begin(), o.Files.end(), kStandardStream) > 1) {
    console.Error(Text(CliMessageId::standardInputOnce));
    return kExitUsage;
  }
  // The files named on the command line are checked before anything is
  // written, as the Execute button checks its list; those found in a tree
  // are checked as they come.
  const auto walked = [&o](const std::string& path) {
    return o.Script.Recursive && path != kStandardStream && GetFileStatus(path).value_or(FileStatus{}).isDirectory;
  };
  // A name on the command line that is no file would be listed with size
  // 0 and refused as too small; say what it is instead.
  // Their sizes as seen here serve the whole run: one look at each.
  std::vector<std::optional<std::uint64_t>> givenSizes(o.Files.size());
  for (std::size_t i = 0; i < o.Files.size(); ++i) {
    if (!walked(o.Files[i]) && !IsPlainFile(o.Files[i], console, &givenSizes[i])) return kExitUsage;
  }
  // Written onto, the input would be lost before it is read.
  if (toStandardOutput && DescriptorIsFile(STDOUT_FILENO, o.Files[0], o.Files[0] == kStandardStream ? STDIN_FILENO : -1)) {
    console.Error(FormatText(Text(CliMessageId::standardOutputIsInput), {o.Files[0]}));
    return kExitFileFailed;
  }
  std::vector<std::optional<std::uint64_t>> sizes;
  for (std::size_t i = 0; i < o.Files.size(); ++i) {
    if (o.Files[i] == kStandardStream) {
      sizes.push_back(DescriptorSource(STDIN_FILENO).RemainingSize());
    } else if (givenSizes[i]) {
      sizes.push_back(givenSizes[i]);
    }
  }
  // The Execute button's order: every skip, then every size.
  for (const auto& size : sizes) {
    if (size && PlanConversion(conversion, size).Refusal == ConversionRefusal::skipBeyondInput) {
      console.Error(sonalt::Text(MessageId::topDeleteTooLarge));
      return kExitUsage;
    }
  }
  for (const auto& size : sizes) {
    const ConversionPlan plan = PlanConversion(conversion, size);
    if (plan.Refusal == ConversionRefusal::tooLargeForRiff) {
      console.Error(sonalt::Text(MessageId::tooLargeForWav));
      return kExitUsage;
    }
    if (plan.Refusal == ConversionRefusal::tooLargeForAiff) {
      console.Error(Text(CliMessageId::tooLargeForAiff));
      return kExitUsage;
    }
    if (plan.Refusal != ConversionRefusal::none) {
      console.Error(std::string(Text(CliMessageId::headerRefused)) + " (" + plan.Reason + ")");
      return kExitUsage;
    }
  }

  ProgressBar bar = ProgressBar::ForTerminal(console);
  std::atomic<int> stop{0};
  // A stop signal ends the file after its chunk, its header made to describe
  // what was written; no file starts after it.
  StopSignals stops;
  stops.Follow(stop);
  ConvertRun run(conversion, console, bar, stop);

  const bool dryRun = o.Script.DryRun;
  // What this run has written (or, dry, would have): --on-exists overwrite
  // replaces files that were there before, never one of these. Only
  // overwrite and a dry run ask; otherwise a name is free or taken on disk,
  // and the list is not kept, so that a tree of any size keeps memory flat.
  WrittenOutputs written;
  const bool keepWritten = dryRun || o.Wave.Exists == ClashMode::overwrite;
  FreeSpaceBudget freeSpace;
  int status = kExitOk;
  bool over = false;
  const auto abort = [&] {
    console.Info(sonalt::Text(MessageId::runAborted));
    status = kExitFileFailed;
    over = true;
  };
  const auto tell = [&](const std::string& input, std::optional<std::uint64_t> inputBytes, const Told& told) {
    FileReport report;
    report.Command = "convert";
    report.Input = input;
    report.Output = told.Output;
    report.Outcome = told.Outcome;
    report.InputBytes = inputBytes;
    report.SerialName = told.SerialName;
    report.DryRun = dryRun;
    report.Format = told.Format;
    Tell(console, std::move(report));
  };
  TreeWalker walker(o.Files, {o.Script.Recursive, o.Script.Hidden},
                    [&](const std::string& path, PassedOver why, int error) {
                      Told told;
                      told.Outcome = TellPassedOver(console, path, why, error);
                      if (told.Outcome == FileOutcome::failed) status = kExitFileFailed;
                      tell(path, std::nullopt, told);
                    });
  bool first = true;
  std::string madeFolder;  // the last output folder made: a tree's files come folder by folder
  std::size_t given = 0;  // where the walk is in o.Files
  while (!over) {
    if (stops.Received() != 0) {
      abort();
      break;
    }
    const std::optional<WalkedFile> entry = walker.Next();
    if (!entry) break;
    console.ForgetMessages();
    const std::string& input = entry->Path;
    FileInfo files;
    files.OutFolder = entry->Subfolder.empty() ? wave.OutFolder : JoinPath(wave.OutFolder, entry->Subfolder);
    files.OutName = outName;
    if (conversion.Type == FileType::aiff) files.OutExtension = kAiffOutputExtension;
    std::optional<std::uint64_t> size;
    // A name given comes back from the walk in its place on the command line.
    std::optional<std::uint64_t> seen = entry->Size;
    if (!entry->FromTree) {
      while (given < o.Files.size() && o.Files[given] != input) ++given;
      if (given < o.Files.size()) seen = givenSizes[given++];
    }
    if (input == kStandardStream) {
      files.Paths.push_back(kStandardInputName);
      files.Sizes.push_back(0);
      ++files.Count;
      size = DescriptorSource(STDIN_FILENO).RemainingSize();
    } else if (seen) {  // the walk's own look at it, or the check's above
      files.Paths.push_back(input);
      files.Sizes.push_back(*seen);
      ++files.Count;
      size = seen;
    } else {
      files.AddFile(input);
      size = files.Sizes.back();
    }
    const ConversionPlan plan = PlanConversion(conversion, size);
    Told told;
    told.Format = FormatOfConversion(conversion.Format, plan.Wave.Layout.Form);
    if (entry->FromTree && !entry->Size) {
      // A name of the tree that is no file (gone meanwhile, a dangling link)
      // is left out, and the rest go on.
      if (const std::optional<std::string> refusal = NotPlainFileText(input)) {
        console.Error(*refusal);
        told.Outcome = FileOutcome::failed;
        tell(input, std::nullopt, told);
        status = kExitFileFailed;
        continue;
      }
    }
    if (entry->FromTree && plan.Refusal != ConversionRefusal::none) {
      // One file of a tree the settings cannot take is left out; the rest go on.
      switch (plan.Refusal) {
        case ConversionRefusal::none: break;
        case ConversionRefusal::skipBeyondInput: console.Error(input, sonalt::Text(MessageId::topDeleteTooLarge)); break;
        case ConversionRefusal::tooLargeForRiff: console.Error(input, sonalt::Text(MessageId::tooLargeForWav)); break;
        case ConversionRefusal::tooLargeForAiff: console.Error(input, Text(CliMessageId::tooLargeForAiff)); break;
        case ConversionRefusal::format:
        case ConversionRefusal::offsetBits:
          console.Error(input, std::string(Text(CliMessageId::headerRefused)) + " (" + plan.Reason + ")");
          break;
      }
      told.Outcome = FileOutcome::failed;
      tell(input, size, told);
      status = kExitFileFailed;
      continue;
    }
    if (!dryRun && !toStandardOutput && o.Script.Recursive && files.OutFolder != madeFolder) {
      madeFolder = files.OutFolder;
      if (const int error = MakeFolders(files.OutFolder); error != 0) {
        console.Error(files.OutFolder, std::strerror(error));
        told.Outcome = FileOutcome::failed;
        tell(input, size, told);
        status = kExitFileFailed;
        continue;
      }
    }
    NextFile next;
    if (toStandardOutput) {
      if (!first) break;
      next.Step = FileStep::convert;
      next.Input = files.Paths[0];
      files.GetFolderName(next.Name, 0);
    } else {
      next = DecideNextFile(files, 0, o.Wave.Exists, freeSpace.For(files.Sizes[0]), &written,
                            dryRun ? &written : nullptr);
      told.Output = next.Output;
      told.SerialName = next.Output != next.Base;
    }
    first = false;
    bool start = false;
    switch (next.Step) {
      case FileStep::runDone:
        over = true;
        continue;
      case FileStep::diskFull:
        console.Error(sonalt::Text(MessageId::diskFull));
        told.Outcome = FileOutcome::failed;
        tell(input, size, told);
        abort();
        continue;
      case FileStep::skippedExists:
        console.Info(FormatText(Text(CliMessageId::outputExistsSkipped), {next.Output, next.Input}));
        status = kExitFileFailed;
        told.Outcome = FileOutcome::skipped;
        break;
      case FileStep::noSerialName:
        console.Error(NoSerialNameText(next.Output));
        status = kExitFileFailed;
        told.Outcome = FileOutcome::failed;
        break;
      case FileStep::sameAsInput:
        console.Error(SameAsInputText(next.Output));
        status = kExitFileFailed;
        told.Outcome = FileOutcome::failed;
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
    if (!start) {
      tell(input, size, told);
      continue;
    }
    if (dryRun) {
      written.insert(next.Output);  // keepWritten
      if (!toStandardOutput) console.Result(next.Output);
      tell(input, size, told);
      continue;
    }
    bar.Start(next.Name + std::string(sonalt::Text(MessageId::processingSuffix)));
    console.ForgetMessages();
    std::string output = toStandardOutput ? std::string() : next.Output;
    const FileEnd end = run.Convert(input, output, ClashAnswer(next, o.Wave.Exists, &written));
    bar.Finish();
    if (end != FileEnd::nothingToSkip && end != FileEnd::nameTaken && !toStandardOutput) {
      if (keepWritten) written.insert(output);
      if (output != next.Output) console.Error(FormatText(Text(CliMessageId::outputNameTaken), {next.Output, output}));
    }
    switch (end) {
      case FileEnd::written:
        if (stops.Received() != 0) {
          told.Outcome = FileOutcome::stopped;
          tell(input, size, told);
          abort();
          break;
        }
        if (!toStandardOutput) console.Result(output);
        told.Output = output;
        told.SerialName = told.SerialName || output != next.Output;
        tell(input, size, told);
        break;
      case FileEnd::nothingToSkip:
        told.Outcome = FileOutcome::failed;
        tell(input, size, told);
        return kExitUsage;
      case FileEnd::nameTaken:
        if (o.Wave.Exists == ClashMode::skip) {
          console.Info(FormatText(Text(CliMessageId::outputExistsSkipped), {next.Output, next.Input}));
        } else {
          console.Error(NoSerialNameText(next.Output));
        }
        told.Outcome = o.Wave.Exists == ClashMode::skip ? FileOutcome::skipped : FileOutcome::failed;
        tell(input, size, told);
        status = kExitFileFailed;
        break;
      case FileEnd::copyFailed:
        told.Outcome = FileOutcome::failed;
        tell(input, size, told);
        status = kExitFileFailed;
        break;
      case FileEnd::notStarted:
      case FileEnd::stopped:
        told.Outcome = end == FileEnd::stopped ? FileOutcome::stopped : FileOutcome::failed;
        tell(input, size, told);
        abort();
        break;
    }
  }
  if (!over) {
    TellRunEnd(console, status, dryRun);
  }
  return status;
}

// convert --guess: each file with the reading guessed from its bytes.
int RunGuessedConvert(const CLI::App& cmd, const ConvertOptions& o) {
  const Console console(o.Wave.Quiet);
  if (!GuessAlone(cmd, console)) return kExitUsage;
  int status = kExitOk;
  for (const std::string& path : o.Files) {
    const std::optional<Reading> reading = GuessedReading(path, o.Skip, o.Length, console);
    if (!reading) {
      status = std::max(status, kExitFileFailed);
      continue;
    }
    ConvertOptions one = o;
    one.Files = {path};
    ApplyReading(*reading, one.Wave, one.OffsetBits, one.Skip);
    status = std::max(status, RunConvert(one));
  }
  return status;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* cmd = app.add_subcommand("convert", HelpText("ファイルをWAVに: ヘッダーの後に、オフセットのビット数だけ遅らせたバイト列を書きます"));
  AddWaveOptions(*cmd, options->Wave, WaveUse::writeAnyFormat);
  AddScriptOptions(*cmd, options->Script);
  cmd->add_option("--offset-bits", options->OffsetBits, HelpText("ビット単位の遅延、0..16"))->capture_default_str();
  cmd->add_option("--skip", options->Skip,
                  HelpText("各ファイルの先頭でコピーしないバイト数（ファイルの大きさ未満の任意の数）"))
      ->check(kByteCount)
      ->capture_default_str();
  cmd->add_option_function<std::uint64_t>(
         "--length", [o = options.get()](const std::uint64_t& v) { o->Length = v; },
         HelpText("先頭を飛ばした後にコピーする最大バイト数（既定値: すべて）"))
      ->check(kByteCount);
  cmd->add_option_function<std::string>(
         "--rf64",
         [o = options.get()](const std::string& v) {
           o->Container = v == "always" ? ContainerChoice::always
                          : v == "never" ? ContainerChoice::never
                                         : ContainerChoice::automatic;
         },
         HelpText("WAVファイルの4GiBを超える出力のRF64（64ビットのサイズを持つds64チャンク）: auto（そのときだけ）、always（常に）、never（そのようなファイルは断る）"))
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->default_str("auto");
  cmd->add_option("FILE", options->Files,
                  HelpText("入力ファイル（指定した順に変換します）。- は標準入力を読みます。-o - ではWAVを標準出力に書きます（入力はひとつだけ）。入力の大きさが分かるか出力がファイルならヘッダーは正確で、パイプのようにそうでなければサイズを 0xFFFFFFFF とし、読む側はこれを「データの終わりまで」と解します"));
  AddGuessFlag(*cmd, options->Guess);
  cmd->callback([options, cmd, &exitCode] {
    exitCode = options->Guess ? RunGuessedConvert(*cmd, *options) : RunConvert(*options);
  });
}

}  // namespace sonalt::cli
