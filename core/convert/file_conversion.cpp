#include "core/convert/file_conversion.h"

#include <cassert>
#include <cstdio>
#include <system_error>

#include "core/text/file_error_text.h"

namespace sonalt {

namespace {

// The ADPCM form is put together from three pieces of the image.
constexpr std::size_t kAdpcmHeadBytes = 32;   // image 0..31
constexpr std::size_t kDataChunkOffset = 36;  // image 36..43: "data", DataSize
constexpr std::size_t kDataChunkBytes = 8;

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

std::string AbnormalBlockSizeText(long blockAlign) {
  char text[96];
  std::snprintf(text, sizeof text, "ブロックデータサイズが異常です（%ld）", blockAlign);
  return text;
}

ConversionSizes PrepareConversionHeader(CWaveHeader& header, std::uint64_t inputLength,
                                        const ConversionSettings& settings, ConvertSink& sink) {
  const ConversionSizes sizes =
      ComputeSizes(inputLength, settings.TopDeleteSize, settings.InsertOffSet, settings.BlockAlign);
  const std::uint32_t align = settings.BlockAlign;
  if (align != 1 && align != 2 && align != 4) sink.ShowMessage(AbnormalBlockSizeText(static_cast<long>(align)));
  header.BlockAlign = static_cast<std::uint16_t>(align);
  header.DataSize = static_cast<std::uint32_t>(sizes.DataSize);  // callers check FitsRiffSize first
  header.BuildHeader(BaseSizeOf(settings.DataType));
  return sizes;
}

void WriteFileHeader(File& out, CWaveHeader& header, const ConversionSettings& settings) {
  const std::uint8_t* img = header.HeaderImage.data();
  if (settings.DataType == 0) {
    out.Write(img, kPcmHeaderBytes);
    return;
  }
  out.Write(img, kAdpcmHeadBytes);
  header.SetAdpcmBlockAlign(settings.ChannelType == 0);
  out.Write(img + kAdpcmTailOffset, kAdpcmTailBytes);
  out.Write(img + kDataChunkOffset, kDataChunkBytes);
}

FileConversion::FileConversion()
    : InputFile(std::make_unique<File>()), OutputFile(std::make_unique<File>()) {}

FileConversion::~FileConversion() {
  CancelRequest.store(1);
  Join();
  CloseBoth();
}

void FileConversion::Join() {
  if (ConvertThread.joinable()) ConvertThread.join();
}

void FileConversion::CloseBoth() noexcept {
  if (InputOpen.exchange(0) == 1) InputFile->Abort();
  if (OutputOpen.exchange(0) == 1) OutputFile->Abort();
}

bool FileConversion::StartWorker() {
  try {
    ConvertThread = std::thread([this] { ConvertThreadProc(&Job); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

StartResult FileConversion::StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                                CWaveHeader& header, const ConversionSettings& settings,
                                                ConvertSink& sink) {
  assert(WorkerDone.load() == 1 && "a conversion starts only while no worker runs");
  Join();  // the previous worker has done its last step; let its thread go

  if (!InputFile->Open(inputPath, File::modeRead | File::typeBinary, &InputError)) {
    sink.ShowMessage(ErrorText(InputError));
    return StartResult::inputNotOpened;
  }
  InputOpen.store(1);
  try {
    InputLength = InputFile->GetLength();
  } catch (const FileException& e) {
    CloseBoth();
    sink.ShowMessage(ErrorText(e));
    return StartResult::inputNotOpened;
  }
  // The list's sizes were checked at the start of the run; the file may
  // have changed since. Refuse rather than wrap.
  if (InputLength <= settings.TopDeleteSize) {
    CloseBoth();
    sink.ShowMessage(kTopDeleteTooLargeText);
    return StartResult::inputNotOpened;
  }
  const int baseSize = BaseSizeOf(settings.DataType);
  if (!FitsWavFile(InputLength, settings.TopDeleteSize, settings.InsertOffSet, settings.BlockAlign, baseSize)) {
    CloseBoth();
    sink.ShowMessage(kTooLargeForWavText);
    return StartResult::inputNotOpened;
  }

  const ConversionSizes sizes = PrepareConversionHeader(header, InputLength, settings, sink);

  if (!OutputFile->Open(outputPath, File::modeCreate | File::modeWrite | File::typeBinary, &OutputError)) {
    sink.ShowMessage(ErrorText(OutputError));
    CloseBoth();
    return StartResult::outputNotOpened;
  }
  OutputOpen.store(1);
  header.BuildHeader(baseSize);
  DumpHeader(header);
  try {
    WriteFileHeader(*OutputFile, header, settings);
  } catch (const FileException& e) {
    sink.ShowMessage(ErrorText(e));
    CloseBoth();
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
  Job.OffsetBits = static_cast<std::uint8_t>(settings.InsertOffSet);
  Job.ExtraBytes = sizes.ExtraBytes;
  Job.TopDeleteSize = settings.TopDeleteSize;
  Job.HeaderBytes = static_cast<std::uint32_t>(settings.DataType == 0 ? kPcmHeaderBytes : kAdpcmHeaderBytes);
  Job.BaseSize = baseSize;
  Job.BlockAlign = settings.BlockAlign;
  Job.Outcome = ConvertOutcome::running;

  WorkerStarted.store(1);
  CancelRequest.store(0);
  WorkerDone.store(0);
  if (!StartWorker()) {
    // Nobody may wait for a worker that does not exist.
    WorkerDone.store(1);
    WorkerStarted.store(0);
    CloseBoth();
    sink.ShowMessage(GenericErrorText());
    return StartResult::outputNotOpened;
  }
  return StartResult::workerStarted;
}

}  // namespace sonalt
