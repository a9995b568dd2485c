/*
 * Prepares one raw file at a time for conversion to a wave file and hands the copying to
 * ConvertThreadProc. StartFileConversion does its size checks before it opens the output, then
 * writes the header, fills Job and calls StartWorker. That either copies on the calling thread or
 * posts Job to WorkerLoop through flags guarded by workMutex_. Job holds raw pointers into the
 * FileConversion object, so the object and the sink must outlive the copy. InputOpen and
 * OutputOpen record what still has to be closed, which lets each failure path end with the same
 * AbortFiles call.
 */
#include "core/convert/file_conversion.h"

#include <array>
#include <cassert>
#include <system_error>

#include "core/text/file_error_text.h"
#include "core/text/messages.h"

namespace sonalt {

namespace {

// The ADPCM form is put together from three pieces of the image.
constexpr std::size_t kAdpcmHeadBytes = 32;   // image 0..31
constexpr std::size_t kDataChunkOffset = 36;  // image 36..43: "data", DataSize
constexpr std::size_t kDataChunkBytes = 8;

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

// The header's format fields as the layout takes them, with the 64-bit
// data size; its fmt chunk is byte for byte the panel's.
WaveLayout Rf64LayoutOf(const CWaveHeader& header, const ConversionSettings& settings, std::uint64_t dataSize) {
  WaveLayout layout;
  layout.Format.Encoding = settings.Format == DataFormat::pcm ? SampleEncoding::pcm : SampleEncoding::adpcm;
  layout.Format.Bits = header.BitsPerSample;
  layout.Format.Channels = header.Channels;
  layout.Format.SampleRate = header.SampleRate;
  layout.Format.ByteRate = header.ByteRate;
  layout.Form = Container::rf64;
  layout.DataSize = dataSize;
  return layout;
}

}  // namespace

DataFormat DataFormatOfRadio(int dataType) { return dataType == kDataTypePcm ? DataFormat::pcm : DataFormat::adpcm; }

ChannelMode ChannelModeOfRadio(int channelType) {
  return channelType == kChannelStereo ? ChannelMode::stereo : ChannelMode::mono;
}

Resolution ResolutionOfRadio(int resolution) {
  if (resolution == kResolution4) return Resolution::bits4;
  if (resolution == kResolution8) return Resolution::bits8;
  return Resolution::bits16;
}

std::uint32_t FrameBytes(ChannelMode channels, Resolution resolution) {
  std::uint32_t count = 1;
  switch (channels) {
    case ChannelMode::stereo: count = 2; break;
    case ChannelMode::mono: count = 1; break;
  }
  // Zero stands for less than one byte per sample; the return below turns it into a frame of 1,
  // whatever the channel count.
  std::uint32_t bytes = 0;
  switch (resolution) {
    case Resolution::bits4: bytes = 0; break;
    case Resolution::bits8: bytes = 1; break;
    case Resolution::bits16: bytes = 2; break;
  }
  // Stereo at 16 bits gives 2 * 2 = 4, mono at 8 bits 1 * 1 = 1, and stereo at 4 bits 1 rather
  // than 0.
  return bytes == 0 ? 1 : count * bytes;
}

ConversionSizes PrepareConversionHeader(CWaveHeader& header, std::uint64_t inputLength,
                                        const ConversionSettings& settings, ConvertSink& sink) {
  const ConversionSizes sizes =
      ComputeSizes(inputLength, settings.TopDeleteSize, settings.InsertOffSet, settings.BlockAlign);
  const std::uint32_t align = settings.BlockAlign;
  // The message does not stop the conversion: the odd value still goes into the header below.
  if (align != 1 && align != 2 && align != 4) {
    sink.ShowMessage(TextWith(MessageId::abnormalBlockSize, std::to_string(static_cast<long>(align))));
  }
  header.BlockAlign = static_cast<std::uint16_t>(align);
  // For an RF64 output this cast may drop the high bits. That does no harm there, because
  // StartFileConversion writes such a header from the 64-bit layout and not from this image.
  header.DataSize = static_cast<std::uint32_t>(sizes.DataSize);  // callers check FitsRiffSize first
  header.BuildHeader(BaseSizeOf(settings.Format));
  return sizes;
}

void WriteFileHeader(File& out, CWaveHeader& header, const ConversionSettings& settings) {
  const std::uint8_t* img = header.HeaderImage.data();
  switch (settings.Format) {
    case DataFormat::pcm:
      out.Write(img, kPcmHeaderBytes);
      return;
    case DataFormat::adpcm:
      // The head ends before image bytes 32..35, the block align and bit depth of a PCM header.
      // The tail takes their place, so these four bytes are never written for ADPCM.
      out.Write(img, kAdpcmHeadBytes);
      // Must come before the tail is written, as it sets the block align the tail carries. It
      // changes the caller's header object too.
      header.SetAdpcmBlockAlign(settings.Channels == ChannelMode::stereo);
      out.Write(img + kAdpcmTailOffset, kAdpcmTailBytes);
      out.Write(img + kDataChunkOffset, kDataChunkBytes);
      return;
  }
}

FileConversion::FileConversion(std::atomic<int>* cancelRequest)
    : InputFile(std::make_unique<File>()),
      OutputFile(std::make_unique<File>()),
      CancelRequest(cancelRequest != nullptr ? *cancelRequest : ownCancel_) {}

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
    // Setting the flag under the mutex keeps the worker from missing the notification between
    // testing its condition and going to sleep.
    std::lock_guard lock(workMutex_);
    workerQuit_ = true;
  }
  workChanged_.notify_all();
  // The joinable test makes a second call harmless, as when a derived destructor has already ended
  // the thread, and covers a run that never made one.
  if (ConvertThread.joinable()) ConvertThread.join();
}

void FileConversion::Join() {
  std::unique_lock lock(workMutex_);
  // Both flags are needed: a posted job may not have been picked up yet. WorkerLoop switches from
  // one to the other under a single lock, so no moment in between looks idle.
  workChanged_.wait(lock, [this] { return !workPosted_ && !workRunning_; });
}

void FileConversion::WorkerLoop() {
  std::unique_lock lock(workMutex_);
  for (;;) {
    workChanged_.wait(lock, [this] { return workPosted_ || workerQuit_; });
    // Woken without a job means quit. A job posted before the quit is still run first, and the
    // loop returns on its next round.
    if (!workPosted_) return;
    workPosted_ = false;
    workRunning_ = true;
    // The copy runs unlocked, so that EndWorker can set its flag and Join can wait meanwhile.
    lock.unlock();
    ConvertThreadProc(&Job);
    lock.lock();
    workRunning_ = false;
    workChanged_.notify_all();
  }
}

void FileConversion::AbortFiles() noexcept {
  // The exchange reads and clears the flag in one step, so a repeated call finds 0 and does not
  // abort the same file twice.
  if (InputOpen.exchange(0) == 1) InputFile->Abort();
  if (OutputOpen.exchange(0) == 1) OutputFile->Abort();
}

bool FileConversion::StartWorker() {
  if (CopyOnCallingThread) {
    ConvertThreadProc(&Job);
    return true;
  }
  // WorkerDone turns 1 inside ConvertThreadProc, slightly before WorkerLoop clears workRunning_,
  // so a caller that saw it may still arrive here early.
  Join();  // the previous file's worker has done its last step
  if (!ConvertThread.joinable()) {
    try {
      ConvertThread = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard lock(workMutex_);
    workPosted_ = true;
  }
  workChanged_.notify_all();
  return true;
}

StartResult FileConversion::StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                                CWaveHeader& header, ConversionSettings settings,
                                                ConvertSink& sink,
                                                const std::function<std::uint32_t()>& blockAlign) {
  assert(WorkerDone.load() == 1 && "a conversion starts only while no worker runs");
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
  if (blockAlign) settings.BlockAlign = blockAlign();
  // The list's sizes were checked at the start of the run; the file may
  // have changed since. Refuse rather than wrap.
  if (InputLength <= settings.TopDeleteSize) {
    AbortFiles();
    sink.ShowMessage(Text(MessageId::topDeleteTooLarge));
    return StartResult::sizeRefused;
  }
  const int baseSize = BaseSizeOf(settings.Format);
  WritesRf64 = !FitsWavFile(InputLength, settings.TopDeleteSize, settings.InsertOffSet, settings.BlockAlign, baseSize);
  // The header's fields as the RF64 layout takes them (the format fields
  // are the caller's and set by now).
  const WaveLayout rf64 = Rf64LayoutOf(header, settings,
                                       ComputeSizes(InputLength, settings.TopDeleteSize, settings.InsertOffSet,
                                                    settings.BlockAlign).DataSize);
  // An input too long for a plain WAV is refused if RF64 is not allowed, if the layout rejects the
  // format, or if even RF64 cannot hold it with the largest header.
  if (WritesRf64 && (settings.Container == ContainerChoice::never || FormatProblem(rf64.Format) ||
                     !FitsRf64File(InputLength, settings.TopDeleteSize, settings.InsertOffSet, kMaxWaveHeaderBytes))) {
    WritesRf64 = false;
    AbortFiles();
    sink.ShowMessage(Text(MessageId::tooLargeForWav));
    return StartResult::sizeRefused;
  }

  const ConversionSizes sizes = PrepareConversionHeader(header, InputLength, settings, sink);

  if (!Buffer) Buffer = AllocateCopyBuffer();  // none: the worker says so and stops
  // Opened only after the size checks, so a refused input leaves an existing file of that name
  // alone.
  if (!OutputFile->Open(outputPath, File::modeCreate | File::modeWrite | File::modeReplace | File::typeBinary,
                        &OutputError)) {
    sink.ShowMessage(ErrorText(OutputError));
    // OutputOpen is still 0 here, so this closes the input only.
    AbortFiles();
    return StartResult::outputNotOpened;
  }
  OutputOpen.store(1);
  header.BuildHeader(baseSize);
  if (!WritesRf64) DumpHeader(header);
  try {
    if (WritesRf64) {
      std::array<std::uint8_t, kMaxWaveHeaderBytes> bytes{};
      // WriteWaveHeader fills the array and returns the length used while the arguments are
      // evaluated, so Write sees the finished bytes.
      OutputFile->Write(bytes.data(), WriteWaveHeader(rf64, bytes));
    } else {
      WriteFileHeader(*OutputFile, header, settings);
    }
  } catch (const FileException& e) {
    // Nothing useful can follow in a file without its header: like an
    // output that cannot be opened.
    sink.ShowMessage(ErrorText(e));
    AbortFiles();
    return StartResult::outputNotOpened;
  }

  Job.InputFile = InputFile.get();
  Job.OutputFile = OutputFile.get();
  Job.CancelRequest = &CancelRequest;
  Job.ProgressBar = &sink;
  Job.InputLength = InputLength;
  Job.InputOpen = &InputOpen;
  Job.OutputOpen = &OutputOpen;
  Job.WorkerDone = &WorkerDone;
  Job.StubBuf = StubBuf.data();
  Job.Buffer = Buffer.get();
  // The narrowing loses nothing as long as the caller keeps the offset within 0..16.
  Job.OffsetBits = static_cast<std::uint8_t>(settings.InsertOffSet);
  Job.ExtraBytes = sizes.ExtraBytes;
  Job.TopDeleteSize = settings.TopDeleteSize;
  Job.HeaderBytes = static_cast<std::uint32_t>(WritesRf64 ? HeaderBytes(rf64)
                                               : settings.Format == DataFormat::pcm ? kPcmHeaderBytes
                                                                                    : kAdpcmHeaderBytes);
  Job.Rf64 = WritesRf64;
  Job.Layout = rf64;
  Job.BaseSize = baseSize;
  Job.BlockAlign = settings.BlockAlign;
  Job.Outcome = ConvertOutcome::running;

  WorkerStarted.store(1);
  CancelRequest.store(0);
  // Must precede StartWorker: a short file may be finished before that call returns, and a 0
  // stored afterwards would overwrite the worker's 1 and leave waiters stuck.
  WorkerDone.store(0);
  if (!StartWorker()) {
    // Nobody may wait for a worker that does not exist.
    WorkerDone.store(1);
    WorkerStarted.store(0);
    AbortFiles();
    sink.ShowMessage(GenericErrorText());
    return StartResult::outputNotOpened;
  }
  // With CopyOnCallingThread the copy has already ended here, and Job.Outcome tells how.
  return StartResult::workerStarted;
}

}  // namespace sonalt
