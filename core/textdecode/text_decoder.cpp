#include "core/textdecode/text_decoder.h"

// The run over the input list: for each input its output name, the
// question or the serial name, the two files opened, and the run's
// summary.

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "core/convert/naming.h"
#include "core/convert/run_step.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "core/textdecode/text_header.h"
#include "platform/sys/fs.h"

namespace sonalt {

void TextDecoder::TraceFileError(const FileException& error) {
  std::string text;
  FileErrorText(text, error);
  TraceOut(text);
}

void TextRunWindow::OutputIsInput(const std::string& outPath) { DispStrToStatus(SameAsInputText(outPath)); }

int TextDecoder::TextDecodeRun(std::span<const std::string> inputPaths, std::string_view folder,
                               bool AutoSerialName, const CWaveHeader& header) {
  if (window) window->EnableControls(false);
  const int result = DecodeAllFiles(inputPaths, folder, AutoSerialName, header);
  if (window) window->EnableControls(true);
  return result;
}

int TextDecoder::DecodeAllFiles(std::span<const std::string> inputPaths, std::string_view folder,
                                bool AutoSerialName, const CWaveHeader& header) {
  const int n = static_cast<int>(inputPaths.size());
  BeginRun(n);
  if (n <= 0) return 0;
  for (const std::string& inputPath : inputPaths) {
    if (DecodeNextFile(inputPath, folder, AutoSerialName, header).Outcome == FileOutcome::stopped) break;
  }
  return EndRun(n);
}

void TextDecoder::BeginRun(std::optional<int> count) {
  Failures = 0;
  Skipped = 0;
  Stopped = false;
  written.clear();
  keepWritten = SerialForOwnOutputs || DryRun || ClashAtClose == ClashMode::overwrite;
  wholeBarEach = !count;
  if (!count) {
    ProgSpan = 100.0;
  } else if (*count > 0) {
    if (window) window->SetPos(0);
    ProgSpan = 100.0 / *count;
  }
}

TextDecoder::FileResult TextDecoder::DecodeNextFile(const std::string& inputPath, std::string_view folder,
                                                    bool AutoSerialName, const CWaveHeader& header) {
  if (CancelRequest.load() != 0) Stopped = true;
  if (Stopped) return {FileOutcome::stopped, {}};
  // The raw run's per-file step, presented in the text run's words.
  const ClashMode clash = AutoSerialName ? ClashMode::serial : ClashAtClose;
  const NextFile step = DecideOutput(inputPath, TextOutputPath(folder, inputPath), clash,
                                     SerialForOwnOutputs ? &written : nullptr, std::nullopt, FreeDiskSpace,
                                     DryRun ? &written : nullptr);
  std::string outPath = step.Output;
  switch (step.Step) {
    case FileStep::convert:
    case FileStep::runDone:   // not an answer for one output
    case FileStep::diskFull:  // not asked: a text's output size is known only once it is decoded
      break;
    case FileStep::askOverwrite:
    case FileStep::skippedExists: {  // the window says it, as for an answer No
      const std::string question = TextWith(MessageId::overwriteQuestion, outPath);
      if (window == nullptr || !window->AskOverwrite(question, outPath)) {
        ++Skipped;
        return {FileOutcome::skipped, outPath};
      }
      break;
    }
    case FileStep::noSerialName: {
      // No free name among (0)..(999): nothing was written for this input,
      // which the summary must not hide. The line names the last one tried.
      const std::string line = NoSerialNameText(SerialPath(step.Base, kSerialNumberEnd - 1));
      TraceOut(line);
      if (window) window->DispStrToStatus(line);
      ++Skipped;
      ++Failures;
      return {FileOutcome::failed, outPath};
    }
    case FileStep::sameAsInput:
      TraceOut(SameAsInputText(outPath) + "\n");
      if (window) window->OutputIsInput(outPath);
      ++Failures;
      return {FileOutcome::failed, outPath};
    case FileStep::writtenBefore:
      if (window) window->OwnOutputKept(step.Kept, outPath);
      break;
  }
  if (DryRun) {
    written.insert(outPath);
    return {FileOutcome::written, outPath};
  }
  if (wholeBarEach && window) window->SetPos(0);

  // The input first, by its full path: an output is created (or emptied)
  // only for an input that could be read.
  FileException error;
  std::unique_ptr<File> input = NewFile();
  if (!input->Open(inputPath, File::modeRead | File::shareDenyWrite | File::typeBinary, &error)) {
    if (window) window->OpenFailed(inputPath, error);
    ++Failures;
    return {FileOutcome::failed, {}};
  }
  std::unique_ptr<File> output = NewFile();
  output->SetNameClashHandler(ClashAnswer(step, clash, &written));
  // Written beside its name and renamed over it when closed: the name
  // never holds a half-written file, and a link there is replaced, not
  // written through.
  if (!output->Open(outPath, File::modeCreate | File::modeWrite | File::modeReplace | File::shareDenyWrite | File::typeBinary,
                    &error)) {
    if (window) window->OpenFailed(outPath, error);
    input->Abort();
    ++Failures;
    return {FileOutcome::failed, outPath};
  }
  bool ok = DecodeToOutput(*input, *output, header, inputPath) != 0 && !Stopped;
  FileOutcome outcome = ok ? FileOutcome::written : Stopped ? FileOutcome::stopped : FileOutcome::failed;
  if (!output->Published()) {
    TraceOut(NoSerialNameText(outPath));
    if (window) window->NameTakenMeanwhile(outPath, {});
    ++Skipped;
    ok = false;
    if (!Stopped) outcome = clash == ClashMode::skip ? FileOutcome::skipped : FileOutcome::failed;
  } else {
    if (keepWritten) written.insert(output->GetFilePath());
    if (window && output->GetFilePath() != outPath) window->NameTakenMeanwhile(outPath, output->GetFilePath());
  }
  if (!ok && !Stopped) ++Failures;
  if (window) window->FileDone(output->GetFilePath(), ok);
  return {outcome, output->Published() ? output->GetFilePath() : outPath};
}

int TextDecoder::EndRun(int files) {
  if (Stopped) {
    if (window) window->DispStrToStatus(Text(MessageId::decodeStopped));
    TraceOut(std::string(Text(MessageId::decodeStopped)) + "\n");
    return 0;
  }
  if (Failures > 0) {
    const std::string summary = FailedSummaryText(Failures);
    if (window) window->DispStrToStatus(summary);
    TraceOut(summary + "\n");
    return 0;
  }
  if (window) window->DispStrToStatus(DecodedSummaryText(files));
  return 1;
}

int TextDecoder::DecodeToOutput(File& input, File& output, const CWaveHeader& header,
                                const std::string& inputPath) {
  const std::string& outPath = output.GetFilePath();
  try {
    if (window) window->DispDoingFileTitle(NamePart(inputPath), outPath);
    output.Write(header.HeaderImage.data(), kPcmHeaderBytes);
    OutFile = &output;
    const int decoded = DecodeOneFile(&input);
    OutFile = nullptr;
    if (decoded == 0) {
      const std::string line = TextWith(MessageId::decodeFailed, inputPath);
      TraceOut(line);
      if (window) window->DispStrToStatus(line);
    }
    const int patched = AdjustHeadder(&output);
    input.Close();
    output.Close();
    return decoded != 0 && patched != 0;
  } catch (const FileException& error) {
    OutFile = nullptr;
    TraceFileError(error);
    const std::string line = TextWith(MessageId::outputWriteFailed, outPath);
    TraceOut(line);
    if (window) window->DispStrToStatus(line);
    input.Abort();
    // A file with its whole header tells no more than it holds (the sizes
    // are those of the start or of AdjustHeadder): it takes its name like a
    // stopped one. One without is discarded.
    try {
      if (output.IsOpen() && output.GetLength() >= kPcmHeaderBytes) output.Close();
    } catch (const FileException&) {
    }
    output.Abort();
    return 0;
  }
}

std::string TextDecoder::TextOutputPath(std::string_view folder, std::string_view inputPath) {
  return sonalt::TextOutputPath(folder, inputPath);
}

int TextDecoder::MakeFileNameSerialize(std::string& path, int StartNum, int MaxNum) {
  char line[512];
  if (StartNum > MaxNum) {
    std::snprintf(line, sizeof line,
                  "※　引数が無効。MakeFileNameSerialize()\n\tPath[ %08" PRIXPTR " ], iStartNum= %d, iMaxNum= %d\n",
                  reinterpret_cast<std::uintptr_t>(&path), StartNum, MaxNum);
    TraceOut(line);
    return 0;
  }
  // A name right below the root ("/New_a.wav") has its '/' at 0.
  if (FindLastChar(path, '/') < 0) {
    TraceOut("※　フルパス情報が異常です。MakeFileNameSerialize()\n\tStrFullPath[ " + path +
             " ], StartNum= " + std::to_string(StartNum) + ", MaxNum= " + std::to_string(MaxNum) + "\n");
    return 0;
  }
  std::string last = path;
  std::optional<std::string> serial = FirstFreeSerialPath(path, StartNum, MaxNum, &last);
  path = serial ? std::move(*serial) : std::move(last);
  return serial ? 1 : 0;
}

std::string TextDecoder::DecodedSummaryText(int files) {
  return TextWith(MessageId::textDecoded, std::to_string(files));
}

std::string TextDecoder::FailedSummaryText(int failures) {
  return TextWith(MessageId::textFailed, std::to_string(failures));
}

std::string TextDecoder::FinishedText() const {
  return TextWith(MessageId::textFinished, std::to_string(SampleCount));
}

}  // namespace sonalt
