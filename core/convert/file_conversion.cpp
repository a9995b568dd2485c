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

void CloseBoth(const ConversionParts& p) noexcept {
  if (p.InputOpen.exchange(0) == 1) p.InputFile.Abort();
  if (p.OutputOpen.exchange(0) == 1) p.OutputFile.Abort();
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
  CloseBoth(Parts());
}

void FileConversion::Join() {
  if (ConvertThread.joinable()) ConvertThread.join();
}

bool FileConversion::StartWorker() {
  try {
    ConvertThread = std::thread([this] { ConvertThreadProc(&Job); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

StartResult StartFileConversion(const ConversionParts& p, const std::string& inputPath,
                                const std::string& outputPath, CWaveHeader& header,
                                const ConversionSettings& settings, ConvertSink& sink,
                                const std::function<bool()>& startWorker) {
  assert(p.WorkerDone.load() == 1 && "a conversion starts only while no worker runs");
  if (!p.InputFile.Open(inputPath, File::modeRead | File::typeBinary, &p.InputError)) {
    sink.ShowMessage(ErrorText(p.InputError));
    return StartResult::inputNotOpened;
  }
  p.InputOpen.store(1);
  try {
    p.InputLength = p.InputFile.GetLength();
  } catch (const FileException& e) {
    CloseBoth(p);
    sink.ShowMessage(ErrorText(e));
    return StartResult::inputNotOpened;
  }
  // The list's sizes were checked at the start of the run; the file may
  // have changed since. Refuse rather than wrap.
  if (p.InputLength <= settings.TopDeleteSize) {
    CloseBoth(p);
    sink.ShowMessage(kTopDeleteTooLargeText);
    return StartResult::inputNotOpened;
  }
  const int baseSize = BaseSizeOf(settings.DataType);
  if (!FitsWavFile(p.InputLength, settings.TopDeleteSize, settings.InsertOffSet, settings.BlockAlign, baseSize)) {
    CloseBoth(p);
    sink.ShowMessage(kTooLargeForWavText);
    return StartResult::inputNotOpened;
  }

  const ConversionSizes sizes = PrepareConversionHeader(header, p.InputLength, settings, sink);

  if (!p.OutputFile.Open(outputPath, File::modeCreate | File::modeWrite | File::typeBinary, &p.OutputError)) {
    sink.ShowMessage(ErrorText(p.OutputError));
    CloseBoth(p);
    return StartResult::outputNotOpened;
  }
  p.OutputOpen.store(1);
  header.BuildHeader(baseSize);
  DumpHeader(header);
  try {
    WriteFileHeader(p.OutputFile, header, settings);
  } catch (const FileException& e) {
    // Nothing useful can follow in a file without its header: like an
    // output that cannot be opened.
    sink.ShowMessage(ErrorText(e));
    CloseBoth(p);
    return StartResult::outputNotOpened;
  }

  ConvertJob& job = p.Job;
  job.InputFile = &p.InputFile;
  job.OutputFile = &p.OutputFile;
  job.CancelRequest = &p.CancelRequest;
  job.ProgressBar = &sink;
  job.InputLength = p.InputLength;
  job.InputOpen = &p.InputOpen;
  job.OutputOpen = &p.OutputOpen;
  job.WorkerDone = &p.WorkerDone;
  job.StubBuf = p.StubBuf;
  job.OffsetBits = static_cast<std::uint8_t>(settings.InsertOffSet);
  job.ExtraBytes = sizes.ExtraBytes;
  job.TopDeleteSize = settings.TopDeleteSize;
  job.HeaderBytes = static_cast<std::uint32_t>(settings.DataType == 0 ? kPcmHeaderBytes : kAdpcmHeaderBytes);
  job.BaseSize = baseSize;
  job.BlockAlign = settings.BlockAlign;
  job.Outcome = ConvertOutcome::running;

  p.WorkerStarted.store(1);
  p.CancelRequest.store(0);
  p.WorkerDone.store(0);
  if (!startWorker()) {
    // Nobody may wait for a worker that does not exist.
    p.WorkerDone.store(1);
    p.WorkerStarted.store(0);
    CloseBoth(p);
    sink.ShowMessage(GenericErrorText());
    return StartResult::outputNotOpened;
  }
  return StartResult::workerStarted;
}

ConversionParts FileConversion::Parts() {
  return {*InputFile, *OutputFile, InputError,    OutputError,    InputLength,    InputOpen,
          OutputOpen, WorkerDone,  WorkerStarted, CancelRequest, StubBuf.data(), Job};
}

StartResult FileConversion::StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                                CWaveHeader& header, const ConversionSettings& settings,
                                                ConvertSink& sink) {
  Join();  // the previous worker has done its last step; let its thread go
  return sonalt::StartFileConversion(Parts(), inputPath, outputPath, header, settings, sink,
                                     [this] { return StartWorker(); });
}

}  // namespace sonalt
