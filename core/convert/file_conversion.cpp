#include "core/convert/file_conversion.h"

#include <cassert>
#include <system_error>

#include "core/convert/run_step.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::uint64_t kProgressHeaderBytes = 44;  // also for the longer headers

// An error of a cause without a text of its own (0) shows the generic one,
// so a failed open is never silent.
std::string ErrorText(const FileException& error) {
  std::string text;
  if (FileErrorText(text, error) != 0) FileErrorText(text, FileException::generic);
  return text;
}

// Like an output that cannot be opened, for failures without a file cause.
std::string GenericErrorText() {
  std::string text;
  FileErrorText(text, FileException::generic);
  return text;
}

}  // namespace

int ProgressPosition(std::uint64_t position, std::uint64_t inputLength, std::uint64_t topDeleteSize) {
  const std::uint64_t divisor = inputLength + topDeleteSize + kProgressHeaderBytes;
  return static_cast<int>(position * 100u / divisor);
}

FileConversion::FileConversion(std::atomic<int>* cancelRequest)
    : InputFile(std::make_unique<File>()),
      CancelRequest(cancelRequest != nullptr ? *cancelRequest : ownCancel) {}

FileConversion::~FileConversion() {
  // The order matters: the stop word lets a running copy end early, EndWorker then waits for the
  // thread, and only after that may the files be closed, since the worker uses them until it
  // returns.
  CancelRequest.store(1);
  EndWorker();
  AbortFiles();
}

void FileConversion::EndWorker() noexcept {
  {
    std::lock_guard lock(workMutex);
    workerQuit = true;
  }
  workChanged.notify_all();
  if (ConvertThread.joinable()) ConvertThread.join();
}

void FileConversion::Join() {
  std::unique_lock lock(workMutex);
  workChanged.wait(lock, [this] { return !workPosted && !workRunning; });
}

void FileConversion::WorkerLoop() {
  std::unique_lock lock(workMutex);
  for (;;) {
    workChanged.wait(lock, [this] { return workPosted || workerQuit; });
    if (!workPosted) return;
    workPosted = false;
    workRunning = true;
    lock.unlock();
    CopyFile();
    lock.lock();
    workRunning = false;
    workChanged.notify_all();
  }
}

void FileConversion::AbortFiles() noexcept {
  if (InputOpen.exchange(0) == 1) InputFile->Abort();
  if (OutputOpen.exchange(0) == 1) OutputFile.Abort();
}

bool FileConversion::StartWorker() {
  if (CopyOnCallingThread) {
    CopyFile();
    return true;
  }
  Join();  // the previous file's worker has done its last step
  if (!ConvertThread.joinable()) {
    try {
      ConvertThread = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard lock(workMutex);
    workPosted = true;
  }
  workChanged.notify_all();
  return true;
}

StartResult FileConversion::StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                                const Conversion& conversion, ConvertSink& sink) {
  assert(WorkerDone.load() == 1 && "a conversion starts only while no worker runs");
  WritesRf64 = false;
  if (!InputFile->Open(inputPath, File::modeRead | File::typeBinary, &InputError)) {
    sink.ShowMessage(ErrorText(InputError));
    return StartResult::inputNotOpened;
  }
  InputOpen.store(1);
  try {
    InputLength = InputFile->GetLength();
  } catch (const FileException& e) {
    AbortFiles();
    sink.ShowMessage(ErrorText(e));
    return StartResult::inputNotOpened;
  }
  // The list's sizes were checked at the start of the run; the file may
  // have changed since. Refuse rather than wrap; past the RIFF limit RF64.
  const ConversionPlan plan = PlanConversion(conversion, InputLength);
  switch (plan.Refusal) {
    case ConversionRefusal::none:
      break;
    case ConversionRefusal::skipBeyondInput:
      AbortFiles();
      sink.ShowMessage(Text(MessageId::topDeleteTooLarge));
      return StartResult::sizeRefused;
    case ConversionRefusal::tooLargeForRiff:
      AbortFiles();
      sink.ShowMessage(Text(MessageId::tooLargeForWav));
      return StartResult::sizeRefused;
    case ConversionRefusal::format:  // none of the panel's five states
    case ConversionRefusal::offsetBits:
    case ConversionRefusal::tooLargeForAiff:  // the dialog writes WAV
      AbortFiles();
      sink.ShowMessage(plan.Reason);
      return StartResult::sizeRefused;
  }
  if (!writer.Ready()) {
    // Shown as the worker would, and the run goes on with the next file.
    AbortFiles();
    sink.ShowMessage(Text(MessageId::noCopyBuffer));
    Outcome = ConvertOutcome::noBuffer;
    return StartResult::workerStarted;
  }
  WritesRf64 = plan.Wave.Layout.Form == Container::rf64;
  skip = conversion.Skip;
  fileSink = &sink;
  fileSource.emplace(*InputFile);
  reading.emplace(*fileSource);
  producer.emplace(conversion, plan, *reading);
  try {
    if (!writer.Start(*producer)) {  // the file shrank to within the skip
      AbortFiles();
      sink.ShowMessage(Text(MessageId::topDeleteTooLarge));
      return StartResult::sizeRefused;
    }
  } catch (const FileException& e) {
    AbortFiles();
    sink.ShowMessage(ErrorText(e));
    return StartResult::inputNotOpened;
  }

  if (!OutputFile.OpenFile(outputPath, OutputError, NameClash)) {
    sink.ShowMessage(ErrorText(OutputError));
    AbortFiles();
    return StartResult::outputNotOpened;
  }
  OutputOpen.store(1);
  if (!WritesRf64) DumpHeader(producer->FirstHeader());
  try {
    writer.PutHeader(*producer, OutputFile);
  } catch (const FileException& e) {
    // Nothing useful can follow in a file without its header: like an
    // output that cannot be opened.
    sink.ShowMessage(ErrorText(e));
    AbortFiles();
    return StartResult::outputNotOpened;
  }

  Outcome = ConvertOutcome::running;
  WorkerStarted.store(1);
  CancelRequest.store(0);
  WorkerDone.store(0);
  if (!StartWorker()) {
    // Nobody may wait for a worker that does not exist.
    WorkerDone.store(1);
    WorkerStarted.store(0);
    AbortFiles();
    sink.ShowMessage(GenericErrorText());
    return StartResult::outputNotOpened;
  }
  return StartResult::workerStarted;
}

void FileConversion::CopyFile() {
  ConvertSink& sink = *fileSink;
  sink.SetProgress(0);
  WriteHooks hooks;
  hooks.Progress = [&](std::uint64_t produced) { sink.SetProgress(ProgressPosition(produced, InputLength, skip)); };
  hooks.Stop = &CancelRequest;
  // The dialog's promise: a file that failed midway stays, made valid.
  hooks.KeepShorterOnWriteFailure = true;
  const WriteResult result =
      writer.PutRest(*producer, OutputFile, DirectInput{*InputFile, InputLength}, *reading, hooks);
  OutputOpen.store(0);  // closed or discarded by the writer
  if (InputOpen.exchange(0) == 1) InputFile->Abort();
  switch (result.End) {
    case WriteEnd::written:
      if (!OutputFile.Published()) sink.ShowMessage(NoSerialNameText(OutputFile.ClosedPath()));
      sink.SetProgress(100);
      Outcome = ConvertOutcome::completed;
      break;
    case WriteEnd::stopped:
      Outcome = ConvertOutcome::cancelled;
      break;
    case WriteEnd::cutShort:
      sink.ShowMessage(Text(MessageId::readFailed));
      Outcome = ConvertOutcome::shortRead;
      break;
    case WriteEnd::readFailed:
    case WriteEnd::writeFailed:
      if (CancelRequest.load() != 1 && result.Error->cause != FileException::none) sink.ShowMessage(std::string(Text(MessageId::unexpectedError)).append(FileCauseText(result.Error->cause)));
      Outcome = ConvertOutcome::fileError;
      break;
  }
  producer.reset();
  reading.reset();
  fileSource.reset();
  WorkerDone.store(1);
}

}  // namespace sonalt
