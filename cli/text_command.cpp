/*
 * Decodes decimal text files in one run without a dialog. The options first become a prepared
 * header and settings, so a usage error ends the command before any input is touched. A tree walk
 * then hands over one path at a time to a single decoder, which lives through the whole run and
 * holds the counters and the cancel word that the stop signals set. What the decoder has to say
 * comes back through a window object that turns it into console lines and a progress bar. Every
 * file counted gets a report, and the exit status comes from the decoder's counters and a flag for
 * failures of the walk.
 */
#include "cli/text_command.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/file_report.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "cli/tree_walk.h"
#include "cli/wave_options.h"
#include "core/text/file_error_text.h"
#include "core/convert/naming.h"
#include "core/convert/run_step.h"
#include "core/textdecode/text_decoder.h"
#include "core/textdecode/text_header.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

struct TextOptions {
  WaveOptions Wave;
  ScriptOptions Script;
  std::vector<std::string> Files;
};

// Of the decoder's status lines only its summary of decoded files reports
// success; it is known by the text before its count, in any language.
bool IsDecodedSummary(std::string_view text) {
  // The fixed text in front of the count is compared: with a pattern such as "Decoded %s files"
  // the head is "Decoded ". Without "%s", find gives npos and the whole pattern is the head. An
  // empty head would match every status line, so it counts as no match.
  const std::string_view pattern = sonalt::Text(MessageId::textDecoded);
  const std::string_view head = pattern.substr(0, pattern.find("%s"));
  return !head.empty() && text.starts_with(head);
}

// The run's window on a terminal: the status line becomes lines on
// standard error (failures always, the rest unless -q), the bar the
// progress bar, the overwrite question the --on-exists answer.
class CliTextWindow final : public TextRunWindow {
 public:
  CliTextWindow(const Console& out, ProgressBar& progress, ClashMode exists)
      : console(out), bar(progress), onExists(exists) {}

  int GetPos() override { return shownPosition; }
  void SetPos(int position) override {
    shownPosition = position;
    bar.Set(position);
  }
  void DispStrToStatus(std::string_view text) override {
    if (IsDecodedSummary(text)) {
      console.Info(text);
    } else {
      // Whatever is not the summary is treated as a failure, so a new kind of success line would
      // need its own test above.
      bar.Error(text);
    }
  }
  void DispDoingFileTitle(std::string_view name, std::string_view outPath) override {
    bar.Start("[ " + ShownName(name) + " ] -> [ " + ShownName(outPath) + " ]");
    // A position set before the title was shown is handed to the bar again once the bar has been
    // started with its new label.
    bar.Set(shownPosition);
  }
  bool AskOverwrite(std::string_view, const std::string& path) override {
    // Overwrite is the one mode that answers yes; the others answer no and say that the file was
    // passed by.
    if (onExists == ClashMode::overwrite) return true;
    console.Info(FormatText(Text(CliMessageId::textOutputExistsSkipped), {path}));
    return false;
  }
  void EnableControls(bool) override {}
  void OpenFailed(const std::string& path, const FileException& error) override {
    bar.Error(CauseText(error) + " [ " + path + " ]");
  }
  void OutputIsInput(const std::string& outPath) override { bar.Error(SameAsInputText(outPath)); }
  void OwnOutputKept(const std::string& outPath, const std::string& serialPath) override {
    bar.Error(FormatText(Text(CliMessageId::ownOutputKept), {outPath, serialPath}));
  }
  void NameTakenMeanwhile(const std::string& outPath, const std::string& writtenPath) override {
    // With a path in writtenPath the message names both the wanted file and that one. When it is
    // empty, skip mode gives the same plain line as AskOverwrite, since skipping was asked for,
    // while the other modes report an error.
    if (!writtenPath.empty()) {
      bar.Error(FormatText(Text(CliMessageId::outputNameTaken), {outPath, writtenPath}));
    } else if (onExists == ClashMode::skip) {
      console.Info(FormatText(Text(CliMessageId::textOutputExistsSkipped), {outPath}));
    } else {
      bar.Error(NoSerialNameText(outPath));
    }
  }
  void FileDone(const std::string& outPath, bool ok) override {
    // The bar is finished on failure too; the output path is printed on success alone.
    bar.Finish();
    if (ok) console.Result(outPath);
  }

 private:
  // Both references are borrowed. RunText declares the console and the bar before the window, so
  // they outlive it.
  const Console& console;
  ProgressBar& bar;
  const ClashMode onExists;
  int shownPosition = 0;
};

// What the text run writes: 8 or 16-bit PCM as the prepared header says.
ReportFormat FormatOfHeader(const CWaveHeader& header) {
  ReportFormat f;
  f.Container = ContainerName(Container::riff);
  f.Encoding = "pcm";
  f.FormatTag = header.FormatTag;
  f.Channels = header.Channels;
  f.Bits = header.BitsPerSample;
  f.SampleRate = header.SampleRate;
  f.ByteRate = header.ByteRate;
  f.BlockAlign = header.BlockAlign;
  return f;
}

// Maps the decoder's outcomes one to one onto the report's. The switch has no default, so a
// compiler can warn when an enumerator is added; a value outside the enumeration counts as failed.
FileOutcome OutcomeOf(TextDecoder::FileOutcome outcome) {
  switch (outcome) {
    case TextDecoder::FileOutcome::written: return FileOutcome::written;
    case TextDecoder::FileOutcome::skipped: return FileOutcome::skipped;
    case TextDecoder::FileOutcome::failed: return FileOutcome::failed;
    case TextDecoder::FileOutcome::stopped: return FileOutcome::stopped;
  }
  return FileOutcome::failed;
}

int RunText(const TextOptions& o) {
  const Console console(o.Wave.Quiet, o.Script.Json);
  CWaveHeader header;
  WaveSettings wave;
  if (!ApplyWaveOptions(o.Wave, header, wave, console)) return kExitUsage;
  // A return of 0 means the header was refused. That is put down to the options, hence the usage
  // status.
  if (PrepareHeadder(header) == 0) {
    console.Error(Text(CliMessageId::headerRefused));
    return kExitUsage;
  }

  ProgressBar bar = ProgressBar::ForTerminal(console);
  CliTextWindow window(console, bar, o.Wave.Exists);
  auto decoder = std::make_unique<TextDecoder>(&window);
  // The options were fine here, so the status is the one for failed files and not the one for
  // usage.
  if (!decoder->ReadBuff) {
    console.Error(Text(CliMessageId::noReadBuffer));
    return kExitFileFailed;
  }
  decoder->TextResolution = TextResolutionOf(wave.Panel.Resolution);
  decoder->SampleCount = 0;
  // Two inputs of one run can share an output name: x/a.txt and y/a.txt both lead to New_a.wav in
  // the same folder. This is set for overwrite mode, where the name alone would not keep them
  // apart.
  decoder->SerialForOwnOutputs = o.Wave.Exists == ClashMode::overwrite;
  decoder->ClashAtClose = o.Wave.Exists;
  decoder->DryRun = o.Script.DryRun;
  const bool serial = o.Wave.Exists == ClashMode::serial;
  // Taken after PrepareHeadder, so the reports show the header as prepared; one copy serves all
  // files.
  const ReportFormat format = FormatOfHeader(header);
  // A stop signal ends the file being decoded after its chunk, with its
  // header; no file starts after it.
  StopSignals stops;
  // The followed word must outlive the signal object. stops is declared after decoder and so is
  // destroyed first, which puts the old handlers back before CancelRequest is freed.
  stops.Follow(decoder->CancelRequest);

  bool walkFailed = false;
  const auto tell = [&](const WalkedFile& file, const TextDecoder::FileResult& result, const std::string& made) {
    FileReport report;
    report.Command = "text";
    report.Input = file.Path;
    if (!result.Output.empty()) report.Output = result.Output;
    report.Outcome = OutcomeOf(result.Outcome);
    report.InputBytes = file.Size;
    // The walk knows no size for a path given by name, so the file is asked for it here. A folder
    // or a path that cannot be examined leaves the size out.
    if (!report.InputBytes) {
      if (const std::optional<FileStatus> st = GetFileStatus(file.Path); st && !st->isDirectory) report.InputBytes = st->size;
    }
    // made is the name without a serial number: New_a.wav wanted and New_a(0).wav written gives
    // true. Without an output there is nothing to compare.
    report.SerialName = !result.Output.empty() && result.Output != made;
    report.DryRun = o.Script.DryRun;
    if (report.Output) report.Format = format;
    Tell(console, std::move(report));
  };
  TreeWalker walker(o.Files, {o.Script.Recursive, o.Script.Hidden},
                    [&](const std::string& path, PassedOver why, int error) {
                      // Called from inside walker.Next. What the walk passes over gets a report of
                      // its own, but touches the exit status only when its outcome is failed.
                      const FileOutcome outcome = TellPassedOver(console, path, why, error);
                      if (outcome == FileOutcome::failed) walkFailed = true;
                      FileReport report;
                      report.Command = "text";
                      report.Input = path;
                      report.Outcome = outcome;
                      report.DryRun = o.Script.DryRun;
                      Tell(console, std::move(report));
                    });
  // One run over the walk: the outputs written earlier in it are known to
  // every file, and a '-' ending one file still signs the next.
  decoder->BeginRun(o.Script.Recursive ? std::nullopt : std::optional<int>(static_cast<int>(o.Files.size())));
  int files = 0;
  std::string madeFolder;
  while (const std::optional<WalkedFile> entry = walker.Next()) {
    console.ForgetMessages();
    // With -o out and the folder a given, a/b/c.txt has the subfolder "a/b" and goes to out/a/b.
    const std::string outFolder = entry->Subfolder.empty() ? wave.OutFolder : JoinPath(wave.OutFolder, entry->Subfolder);
    // The files of one folder come in a row, so remembering the last folder is enough to call
    // MakeFolders once for it. A dry run must create nothing.
    if (!o.Script.DryRun && o.Script.Recursive && outFolder != madeFolder) {
      madeFolder = outFolder;
      if (const int error = MakeFolders(outFolder); error != 0) {
        console.Error(outFolder, std::strerror(error));
        // The decoder is not called for this file, so its failure counter and the file count are
        // raised here by hand.
        ++decoder->Failures;
        ++files;
        tell(*entry, {}, {});
        continue;
      }
    }
    const TextDecoder::FileResult result = decoder->DecodeNextFile(entry->Path, outFolder, serial, header);
    // Stopped without an output means that the file was not begun: it is neither counted nor
    // reported. A file stopped halfway has an output and goes on to its report.
    if (result.Outcome == TextDecoder::FileOutcome::stopped && result.Output.empty()) break;  // before it started
    ++files;
    if (o.Script.DryRun && result.Outcome == TextDecoder::FileOutcome::written) console.Result(result.Output);
    tell(*entry, result, TextDecoder::TextOutputPath(outFolder, entry->Path));
  }
  decoder->EndRun(files);
  if (decoder->Stopped) return kExitFileFailed;
  if (o.Script.DryRun) {
    console.Info(Text(CliMessageId::dryRunNothingWritten));
  } else {
    console.Info(decoder->FinishedText());
  }
  // The three conditions are joined before the ?: applies, so a skipped file alone is enough for
  // the failure status.
  return decoder->Failures > 0 || decoder->Skipped > 0 || walkFailed ? kExitFileFailed : kExitOk;
}

}  // namespace

void AddTextCommand(CLI::App& app, int& exitCode) {
  // The parser writes into these options and runs the callback after this function has returned.
  // The callback's copy of the shared pointer keeps them alive; exitCode is held by reference and
  // must outlive the parse.
  auto options = std::make_shared<TextOptions>();
  CLI::App* cmd = app.add_subcommand(
      "text", HelpText("10進テキストをWAVに: 続いた数字が1サンプル、'-' で負の値"));
  AddWaveOptions(*cmd, options->Wave);
  AddScriptOptions(*cmd, options->Script);
  cmd->add_option("FILE", options->Files,
                  HelpText("テキストファイルか、-r ではフォルダ（指定した順に1回の実行でデコードし、それぞれ New_<名前>.wav になります）。8ビットは数ごとに符号なし1バイト（0..255、負の値は0）、16ビットは符号付きリトルエンディアンの2バイト（-32768..32767 に制限）。4ビットは8ビットと同じに書きます"))
      ->required();
  cmd->callback([options, &exitCode] { exitCode = RunText(*options); });
}

}  // namespace sonalt::cli
