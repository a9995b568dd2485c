/*
 * Turns WAV, RF64 or AIFF inputs, standard input among them, back into the bytes their data was
 * made from, undoing the bit offset. RunRestore first checks the options and reads the header of
 * each input named on the command line, then takes files one at a time from TreeWalker. For each
 * it decides an output name and passes spans from a RestoreProducer to a ConversionOutput. The
 * stop flag, the set of names written and the exit status are shared by the whole loop, and the
 * tell lambda reports how a file ended.
 */
#include "cli/restore_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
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
#include "core/convert/conversion_writer.h"
#include "core/convert/naming.h"
#include "core/convert/restore_stream.h"
#include "core/convert/run_step.h"
#include "core/wave/wave_layout.h"
#include "core/text/decimal.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/wave/wave_reader.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

// OffsetBits stays text until CheckOffsetBits turns it into a number. An empty OutDir means the
// current folder, and an unset Length means the whole data chunk.
struct RestoreOptions {
  std::string OffsetBits = "0";
  std::optional<std::uint64_t> Length;
  std::string OutDir;
  ClashMode Exists = ClashMode::serial;
  bool Quiet = false;
  ScriptOptions Script;
  std::vector<std::string> Files;
};

// Both callers ask only after seeing an error other than none, so the answer given for none is
// there just to complete the switch.
CliMessageId ReasonOf(WaveReadError error) {
  switch (error) {
    case WaveReadError::none:
    case WaveReadError::notWav: return CliMessageId::wavNotWav;
    case WaveReadError::readFailed: return CliMessageId::wavReadFailed;
    case WaveReadError::noDs64: return CliMessageId::wavNoDs64;
    case WaveReadError::badFmt: return CliMessageId::wavBadFmt;
    case WaveReadError::noFmt: return CliMessageId::wavNoFmt;
    case WaveReadError::noData: return CliMessageId::wavNoData;
    case WaveReadError::badComm: return CliMessageId::aiffBadComm;
    case WaveReadError::noComm: return CliMessageId::aiffNoComm;
    case WaveReadError::badSsnd: return CliMessageId::aiffBadSsnd;
    case WaveReadError::noSsnd: return CliMessageId::aiffNoSsnd;
  }
  return CliMessageId::wavNotWav;
}

// Standard input's WAV: its first bytes held (the chunks before the data
// are read from them), then the rest as it comes.
constexpr std::size_t kStreamHeadBytes = std::size_t{64} << 10;
// Stands in for the input's path when the output name is made, since "-" names no file.
constexpr const char* kStandardInputName = "stdin";

// Joins the bytes already taken from standard input with those still to come, as a pipe cannot be
// read twice. It owns neither part: the held buffer and the other source must outlive it.
class HeldThenStream final : public ByteSource {
 public:
  HeldThenStream(std::span<const std::uint8_t> first, ByteSource& then) : held(first), rest(then) {}
  std::size_t Read(std::span<std::uint8_t> dest) override {
    // One Read never crosses from the held bytes into the rest, so it may return fewer than asked
    // without the stream having ended. With 40 bytes held and 100 asked for, it gives 40, and the
    // next call goes to rest.
    if (held.empty()) return rest.Read(dest);
    const std::size_t n = std::min(dest.size(), held.size());
    std::memcpy(dest.data(), held.data(), n);
    held = held.subspan(n);
    return n;
  }
  std::uint64_t Skip(std::uint64_t count) override {
    // Unlike Read, a skip does cross over: with 40 bytes held and a count of 100, it drops the 40,
    // asks rest for the other 60 and returns the sum of what both skipped.
    const std::uint64_t n = std::min<std::uint64_t>(count, held.size());
    held = held.subspan(static_cast<std::size_t>(n));
    return n + (count > n ? rest.Skip(count - n) : 0);
  }

 private:
  std::span<const std::uint8_t> held;
  ByteSource& rest;
};

// Reads standard input's first bytes into head and its chunks from them.
std::optional<WaveFileInfo> ReadStreamInfo(std::vector<std::uint8_t>& head, const Console& console) {
  DescriptorSource in(STDIN_FILENO);
  head.resize(kStreamHeadBytes);
  std::size_t got = 0;
  try {
    // A pipe may give a few bytes at a time, so reading goes on until head is full or a read
    // returns 0. n starts at 1 only to let the loop begin.
    for (std::size_t n = 1; n != 0 && got < head.size(); got += n) n = in.Read(std::span(head).subspan(got));
  } catch (const FileException& e) {
    console.Error(kStandardStream, CauseText(e));
    return std::nullopt;
  }
  // A stream shorter than 64 KiB leaves head partly filled; the unused zeros must go, or they
  // would be parsed and later restored as data.
  head.resize(got);
  const WaveReadResult r = ReadWaveInfo(std::span<const std::uint8_t>(head));
  if (r.Error != WaveReadError::none) {
    console.Error(FormatText(Text(CliMessageId::notWavFile), {kStandardStream, Text(ReasonOf(r.Error))}));
    return std::nullopt;
  }
  WaveFileInfo info = r.Info;
  // What the header declares is still to come; a size it does not know
  // runs to the stream's end.
  info.DataLength = info.SizeUnknown ? UINT64_MAX : info.DataDeclared;
  // Only the head was parsed, so its end says nothing about where the stream ends. A real
  // shortfall is found later through the producer's ReadShort.
  info.CutShort = false;
  return info;
}

// The WAV's chunks, read through the open file; a failed open or read is
// given in error.
std::optional<WaveFileInfo> ReadInfo(File& file, const std::string& path, const Console& console) {
  // Open reports its failure through error, while reading the length or the chunks may throw. Both
  // ways end in a printed message and an empty result.
  FileException error;
  if (!file.Open(path, File::modeRead | File::typeBinary, &error)) {
    console.Error("[ " + path + " ]\n" + CauseText(error));
    return std::nullopt;
  }
  try {
    const WaveReadResult r = ReadWaveInfo(file.GetLength(), ReadAtOf(file));
    if (r.Error == WaveReadError::none) return r.Info;
    console.Error(FormatText(Text(CliMessageId::notWavFile), {path, Text(ReasonOf(r.Error))}));
  } catch (const FileException& e) {
    console.Error("[ " + path + " ]\n" + CauseText(e));
  }
  return std::nullopt;
}

// What info a report gives of a WAV's format.
ReportFormat FormatOfFile(const WaveFileInfo& info) {
  ReportFormat f;
  f.Container = ContainerName(info.Form);
  f.FormatTag = info.Fmt.FormatTag;
  f.Channels = info.Fmt.Channels;
  f.Bits = info.Fmt.BitsPerSample;
  f.SampleRate = info.Fmt.SampleRate;
  f.ByteRate = info.Fmt.ByteRate;
  f.BlockAlign = info.Fmt.BlockAlign;
  return f;
}

// Wrong options, and named inputs that cannot be read as WAV, return kExitUsage before the loop
// starts. Inside the loop, a failure either sets status and goes on to the next file or returns at
// once; the returned status is therefore kExitOk only if nothing failed or was skipped.
int RunRestore(const RestoreOptions& o) {
  const Console console(o.Quiet, o.Script.Json);
  std::uint32_t offset = 0;
  if (!CheckOffsetBits(o.OffsetBits, offset, console)) return kExitUsage;
  if (o.Files.empty()) {
    console.Error(sonalt::Text(MessageId::noFiles));
    return kExitUsage;
  }
  const bool toStandardOutput = o.OutDir == kStandardStream;
  if (toStandardOutput && o.Files.size() != 1) {
    console.Error(Text(CliMessageId::standardOutputOneInput));
    return kExitUsage;
  }
  std::string folder = o.OutDir;
  // -o FILE: the output's own name, for one input.
  std::string outFile;
  // True for a named folder that -r will walk. "-" is excluded first, so it means standard input
  // even if a folder has that name.
  const auto walked = [&o](const std::string& path) {
    return o.Script.Recursive && path != kStandardStream && GetFileStatus(path).value_or(FileStatus{}).isDirectory;
  };
  if (!toStandardOutput && NamesOutputFile(o.OutDir)) {
    // The name is used as a file only when exactly one output can come of the run; a folder to be
    // walked may give many, even as the only input.
    if (o.Files.size() == 1 && !walked(o.Files[0])) {
      outFile = o.OutDir;
    } else if (FileExists(o.OutDir)) {
      console.Error(FormatText(Text(CliMessageId::outFileOneInput), {o.OutDir}));
      return kExitUsage;
    }  // else the folder of several outputs, made by -r as needed
  }
  // Standard input can be read through only once, so a second "-" would find nothing left.
  if (std::count(o.Files.begin(), o.Files.end(), kStandardStream) > 1) {
    console.Error(Text(CliMessageId::standardInputOnce));
    return kExitUsage;
  }
  if (folder.empty()) {
    const CurrentFolder current = CurrentDirectory();
    if (!current) {
      console.Error(FormatText(Text(CliMessageId::currentFolderUnreadable), {std::strerror(current.error)}));
      return kExitUsage;
    }
    folder = current.path;
  }
  // Every input named is looked at before anything is written: one that is
  // no WAV refuses the run. Those found in a tree are read as they come.
  std::vector<WaveFileInfo> infos;
  // Holds what ReadStreamInfo consumed from standard input. It must live until that input's turn
  // in the main loop, where these bytes are given out again ahead of the rest.
  std::vector<std::uint8_t> streamHead;
  for (const std::string& path : o.Files) {
    // Folders to be walked add nothing to infos, so it has one entry for each other input, in
    // command line order. The main loop counts on that.
    if (walked(path)) continue;
    if (path == kStandardStream) {
      const auto info = ReadStreamInfo(streamHead, console);
      if (!info) return kExitUsage;
      infos.push_back(*info);
      continue;
    }
    if (!IsPlainFile(path, console)) return kExitUsage;
    File file;
    const auto info = ReadInfo(file, path, console);
    if (!info) return kExitUsage;
    infos.push_back(*info);
  }

  // Written onto, the WAV would be lost before it is read.
  if (toStandardOutput && o.Files[0] != kStandardStream && DescriptorIsFile(STDOUT_FILENO, o.Files[0])) {
    console.Error(FormatText(Text(CliMessageId::standardOutputIsInput), {o.Files[0]}));
    return kExitFileFailed;
  }
  // One buffer serves the whole run, since files are restored one after another.
  const CopyBuffer memory = AllocateCopyBuffer();
  if (!memory) {
    console.Error(sonalt::Text(MessageId::noCopyBuffer));
    return kExitFileFailed;
  }
  const std::span<std::uint8_t> buffer(memory.get(), kChunkBytes);
  ProgressBar bar = ProgressBar::ForTerminal(console);
  std::atomic<int> stop{0};
  // Signals reach the run through stop, which is tested for 1 before each file and after each span
  // written, so a stop takes effect between writes and not in the middle of one.
  StopSignals stops;
  stops.Follow(stop);

  // What this run has written (or, dry, would have): --on-exists overwrite
  // replaces files that were there before, never one of these.
  WrittenOutputs written;
  const bool dryRun = o.Script.DryRun;
  int status = kExitOk;
  // Builds the report for one input. An empty output means that no output file is to be named, and
  // an empty info leaves out the size and format, as for a path the walker passed over.
  const auto tell = [&](const std::string& input, std::optional<std::string> output, FileOutcome outcome,
                        bool serial, const std::optional<WaveFileInfo>& info) {
    FileReport report;
    report.Command = "restore";
    report.Input = input;
    report.Output = std::move(output);
    report.Outcome = outcome;
    report.SerialName = serial;
    report.DryRun = dryRun;
    if (info) {
      // The header gives a first value, for example 44 + 1000 = 1044 bytes, which the file's real
      // size replaces when its status can be read. For standard input the header's value is all
      // there is.
      report.InputBytes = info->DataOffset + info->DataDeclared;
      if (const std::optional<FileStatus> st = input == kStandardStream ? std::nullopt : GetFileStatus(input)) {
        report.InputBytes = st->size;
      }
      report.Format = FormatOfFile(*info);
    }
    Tell(console, std::move(report));
  };
  // Paths the walker passes over are reported here and not returned by Next. Only those that count
  // as failed change the exit status.
  TreeWalker walker(o.Files, {o.Script.Recursive, o.Script.Hidden},
                    [&](const std::string& path, PassedOver why, int error) {
                      const FileOutcome outcome = TellPassedOver(console, path, why, error);
                      if (outcome == FileOutcome::failed) status = kExitFileFailed;
                      tell(path, std::nullopt, outcome, false, std::nullopt);
                    });
  std::size_t named = 0;  // the next of infos
  std::string madeFolder;
  while (const std::optional<WalkedFile> entry = walker.Next()) {
    if (stop.load() == 1) {
      console.Info(sonalt::Text(MessageId::runAborted));
      return kExitFileFailed;
    }
    console.ForgetMessages();
    const std::string& path = entry->Path;
    std::optional<WaveFileInfo> info;
    if (entry->FromTree) {
      // A file of the tree that is no WAV is told and left; the rest go on.
      File probe;
      info = ReadInfo(probe, path, console);
      if (!info) {
        tell(path, std::nullopt, FileOutcome::failed, false, std::nullopt);
        status = kExitFileFailed;
        continue;
      }
    } else {
      // infos carries no paths, so this works only while the walker returns the named files in the
      // order they were checked. named must not move for files from a tree, which have no entry
      // there.
      info = infos[named++];
    }
    const std::string outFolder = entry->Subfolder.empty() ? folder : JoinPath(folder, entry->Subfolder);
    // Remembering the last folder avoids calling MakeFolders again for each file in it. A dry run
    // must leave the disk as it is, and without -r no folder is made here.
    if (!dryRun && !toStandardOutput && o.Script.Recursive && outFolder != madeFolder) {
      madeFolder = outFolder;
      if (const int error = MakeFolders(outFolder); error != 0) {
        console.Error(outFolder, std::strerror(error));
        tell(path, std::nullopt, FileOutcome::failed, false, info);
        status = kExitFileFailed;
        continue;
      }
    }
    NextFile next;
    std::string made;
    if (!toStandardOutput) {
      // A name given with -o FILE is taken as it is; otherwise the name is derived from the
      // input's path within outFolder.
      made = !outFile.empty() ? outFile
                              : RestoredOutputPath(outFolder, path == kStandardStream ? kStandardInputName : path);
      // The restored bytes need room as a converted file does (a stream's
      // size is not known before it ends).
      const std::optional<std::uint64_t> needed =
          info->SizeUnknown ? std::nullopt
                            : std::optional<std::uint64_t>(o.Length ? std::min(*o.Length, info->DataLength) : info->DataLength);
      // needed is the smaller of --length and the data's length: with --length 1000 and 44100
      // bytes of data it is 1000. A dry run creates no files, so written is passed a second time
      // to stand for the names already given out.
      next = DecideOutput(path, made, o.Exists, &written, needed, FreeDiskSpace, dryRun ? &written : nullptr);
      bool start = false;
      // A full disk ends the whole run. A skipped, unavailable or input-equal name gives up this
      // file only, while writtenBefore tells the user and goes on under next.Output.
      switch (next.Step) {
        case FileStep::diskFull:
          console.Error(sonalt::Text(MessageId::diskFull));
          tell(path, next.Output, FileOutcome::failed, false, info);
          console.Info(sonalt::Text(MessageId::runAborted));
          return kExitFileFailed;
        case FileStep::skippedExists:
          console.Info(FormatText(Text(CliMessageId::outputExistsSkipped), {next.Output, path}));
          break;
        case FileStep::noSerialName:
          console.Error(NoSerialNameText(next.Output));
          break;
        case FileStep::sameAsInput:
          console.Error(SameAsInputText(next.Output));
          break;
        case FileStep::writtenBefore:
          console.Error(FormatText(Text(CliMessageId::ownOutputKept), {next.Kept, next.Output}));
          start = true;
          break;
        case FileStep::runDone:
        case FileStep::askOverwrite:  // the command line never asks
        case FileStep::convert:
          start = true;
          break;
      }
      if (!start) {
        // A file skipped because its output exists also makes the run end with kExitFileFailed,
        // though its report says skipped.
        status = kExitFileFailed;
        tell(path, next.Output, next.Step == FileStep::skippedExists ? FileOutcome::skipped : FileOutcome::failed,
             false, info);
        continue;
      }
    }
    std::string output = next.Output;
    if (dryRun) {
      if (!toStandardOutput) {
        // Recorded as if written, so later inputs in the same dry run see this name as used.
        written.insert(output);
        console.Result(output);
      }
      tell(path, toStandardOutput ? std::nullopt : std::optional<std::string>(output), FileOutcome::written,
           output != made, info);
      continue;
    }
    bar.Start(ShownName(path) + std::string(sonalt::Text(MessageId::processingSuffix)));
    console.ForgetMessages();
    const WaveFileInfo& wave = *info;
    File file;
    ConversionOutput out;
    bool ok = false;
    bool writing = false;  // a failure from here on is the output's, midway
    try {
      FileException error;
      FileSource fileSource(file);
      DescriptorSource standardInput(STDIN_FILENO);
      const std::span<const std::uint8_t> held(streamHead);
      // Moves past the header to the first data byte: with 65536 bytes held and data at 44, 65492
      // are left to give. The min keeps subspan within its range when the data starts beyond the
      // held bytes.
      HeldThenStream stream(held.subspan(std::min<std::size_t>(held.size(), wave.DataOffset)), standardInput);
      const bool fromStream = path == kStandardStream;
      if (!fromStream) {
        if (!file.Open(path, File::modeRead | File::typeBinary, &error)) throw error;
        // A file is read from its data onwards by seeking, which a pipe cannot do; the stream has
        // its header cut off above instead.
        file.Seek(static_cast<std::int64_t>(wave.DataOffset), File::SeekFrom::begin);
      }
      // A failed read looks like the end of the data to the producer, so the loop ends normally
      // and the output is closed with what was read. The error is kept and has to be asked for
      // after Close, or a damaged input would pass for a complete one.
      ReadErrorEnds source(fromStream ? static_cast<ByteSource&>(stream) : fileSource);
      RestoreProducer producer(source, wave.DataLength, offset, o.Length, wave.CutShort);
      if (toStandardOutput) {
        out.UseDescriptor(STDOUT_FILENO);
      } else if (!out.OpenFile(output, error, ClashAnswer(next, o.Exists, &written))) {
        throw error;
      }
      // Set only once the output is open, so that the catch below can tell a failure to open,
      // reported with the file's name, from one in the middle of the work.
      writing = true;
      bar.Set(0);
      const std::span<std::uint8_t> span = buffer.first(out.SpanBytes(buffer.size()));
      for (std::size_t n = producer.Produce(span); n > 0; n = producer.Produce(span)) {
        out.Write(span.first(n));
        // The test for 0 prevents a division by zero. With 250 of 1000 bytes given, the bar shows
        // 25.
        if (producer.Total() != 0) bar.Set(static_cast<int>(producer.Given() * 100 / producer.Total()));
        // A stop leaves the loop but still passes through Close and the naming below, so the part
        // already written is handled like a finished output before the run ends.
        if (stop.load() == 1) break;
      }
      out.Close();
      bar.Finish();
      if (!toStandardOutput) {
        // The name was chosen before the copying began, and another program may have taken it
        // since. Whether the output got a name, and which one, is known only after Close.
        if (!out.Published()) {
          if (o.Exists == ClashMode::skip) {
            console.Info(FormatText(Text(CliMessageId::outputExistsSkipped), {output, path}));
          } else {
            console.Error(NoSerialNameText(output));
          }
          status = kExitFileFailed;
          tell(path, output, o.Exists == ClashMode::skip ? FileOutcome::skipped : FileOutcome::failed, false, info);
          continue;
        }
        // From here on output must be the name really used, as the set of written names, the
        // report and the printed result all take it from this variable.
        if (out.ClosedPath() != output) {
          console.Error(FormatText(Text(CliMessageId::outputNameTaken), {output, out.ClosedPath()}));
          output = out.ClosedPath();
        }
        written.insert(output);
      }
      if (const std::optional<FileException>& readError = source.Error()) {
        console.Error(FailedMidwayText(*readError));  // what came before it stays written
      } else {
        ok = true;
      }
      // A stream of unknown size was given UINT64_MAX as its length, so running out early is its
      // normal end and no shortfall. For other inputs the bytes restored are kept, but the run's
      // status becomes failed.
      if (ok && (wave.CutShort || (producer.ReadShort() && !(fromStream && wave.SizeUnknown)))) {
        console.Error(FormatText(Text(CliMessageId::restoreCutShort), {path, std::to_string(producer.Given())}));
        status = kExitFileFailed;
      }
      if (stop.load() == 1) {
        tell(path, toStandardOutput ? std::nullopt : std::optional<std::string>(output), FileOutcome::stopped,
             output != made, info);
        console.Info(sonalt::Text(MessageId::runAborted));
        return kExitFileFailed;
      }
    } catch (const FileException& e) {
      // The output is abandoned before the message is printed, and Finish ends the bar's line so
      // that the message starts on a new one.
      out.Abort();
      bar.Finish();
      console.Error(writing ? FailedMidwayText(e) : "[ " + e.fileName + " ]\n" + CauseText(e));
    }
    // Reached after a read error or an exception. Either ends the run here, unlike a file in a
    // tree that is no WAV, after which the loop goes on.
    if (!ok) {
      tell(path, toStandardOutput ? std::nullopt : std::optional<std::string>(output), FileOutcome::failed,
           output != made, info);
      console.Info(sonalt::Text(MessageId::runAborted));
      return kExitFileFailed;
    }
    if (!toStandardOutput) console.Result(output);
    tell(path, toStandardOutput ? std::nullopt : std::optional<std::string>(output), FileOutcome::written,
         !toStandardOutput && output != made, info);
  }
  TellRunEnd(console, status, dryRun);
  return status;
}

}  // namespace

// The options live in a shared_ptr because parsing happens after this function returns. The copy
// held by the final callback keeps them alive for the option callbacks, which hold only a plain
// pointer.
void AddRestoreCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<RestoreOptions>();
  CLI::App* cmd = app.add_subcommand(
      "restore", HelpText("WAV、RF64、AIFFのファイルを元のバイト列に戻します: dataチャンク（AIFFはSSNDチャンク）からビットの遅延を戻します"));
  cmd->add_option("--offset-bits", o->OffsetBits, HelpText("WAVを作ったときのビット単位の遅延、0..16"))->capture_default_str();
  // A callback is used so that Length stays unset when the option is not given.
  cmd->add_option_function<std::uint64_t>(
      "--length", [p = o.get()](const std::uint64_t& v) { p->Length = v; },
      HelpText("残す最大バイト数: 元の長さ。埋め草はデータと見分けられないため（既定値: dataチャンク全体）"))
      ->check(kByteCount);
  cmd->add_option("-o,--out-dir", o->OutDir,
                  HelpText("NAME.raw の出力フォルダ（既定値: カレントフォルダ）。- は標準出力に書きます（入力はひとつだけ）"));
  cmd->add_option_function<std::string>(
         "--on-exists",
         [p = o.get()](const std::string& v) {
           // IsMember below refuses other words, so the last branch stands for serial alone.
           p->Exists = v == "overwrite" ? ClashMode::overwrite : v == "skip" ? ClashMode::skip : ClashMode::serial;
         },
         HelpText("出力名のファイルがあるとき: serial（空いている最初の NAME(0).raw .. NAME(999).raw）、overwrite（上書き）、skip（そのファイルを飛ばす）"))
      ->check(CLI::IsMember({"serial", "overwrite", "skip"}))
      ->default_str("serial");
  AddVerbosityFlags(*cmd, o->Quiet);
  AddScriptOptions(*cmd, o->Script);
  // Not marked as required: an empty list gets past the parser, and RunRestore answers it with its
  // own message.
  cmd->add_option("FILE", o->Files, HelpText("WAVかRF64のファイル（指定した順に復元します）"));
  cmd->callback([o, &exitCode] { exitCode = RunRestore(*o); });
}

}  // namespace sonalt::cli
