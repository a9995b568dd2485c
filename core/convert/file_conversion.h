#pragma once
// One raw-file conversion without the window: opens the input, computes the
// sizes, renders and writes the header, opens the output and starts the
// copy worker on a std::thread. The dialog owns one instance and checks the
// panel (SetHeaderFromPanel) before each file; the command line does the
// same with its options. Messages go to the caller's ConvertSink: on the
// calling thread from StartFileConversion, on the worker's thread after.
//
// Only one worker runs at a time: a new file is started only while
// WorkerDone is 1.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/convert/convert_job.h"
#include "core/convert/sizes.h"
#include "core/wave/wave_header.h"
#include "platform/sys/file.h"
#include "platform/sys/file_exception.h"

namespace sonalt {

// The outcomes the run controller tells apart. settingsRefused is the
// caller's own (its panel check); this class returns the other three.
enum class StartResult { settingsRefused, inputNotOpened, outputNotOpened, workerStarted };

// The panel's choices one file needs besides the header's format fields.
struct ConversionSettings {
  int DataType = 0;             // 0 PCM (44-byte header), otherwise ADPCM (78)
  int ChannelType = 0;          // 0 stereo: ADPCM block align 1024, else 512
  std::uint32_t BlockAlign = 1; // GetBlockAlign(): 1, 2 or 4
  std::uint32_t InsertOffSet = 0;   // 0..16, checked by the caller
  std::uint32_t TopDeleteSize = 0;  // leading input bytes not copied
};

constexpr int BaseSizeOf(int dataType) { return dataType == 0 ? kPcmBaseSize : kAdpcmBaseSize; }

// "ブロックデータサイズが異常です（%ld）" with the value.
std::string AbnormalBlockSizeText(long blockAlign);

// Steps of the header preparation: the header's BlockAlign and DataSize
// from the input length, then BuildHeader. A block align other than 1, 2
// or 4 is reported and gives no tail. Returns the sizes.
ConversionSizes PrepareConversionHeader(CWaveHeader& header, std::uint64_t inputLength,
                                        const ConversionSettings& settings, ConvertSink& sink);

// Writes the rendered header to out as the file's first bytes: 44 bytes in
// one write for PCM; for ADPCM image bytes 0..31, the tail with its block
// align set for the channels, then "data" and DataSize (78 bytes). Throws
// FileException.
void WriteFileHeader(File& out, CWaveHeader& header, const ConversionSettings& settings);

// The objects one conversion works on, owned by the caller: the dialog
// keeps them as members of its own, FileConversion likewise.
struct ConversionParts {
  File& InputFile;
  File& OutputFile;
  FileException& InputError;
  FileException& OutputError;
  std::uint64_t& InputLength;
  std::atomic<int>& InputOpen;
  std::atomic<int>& OutputOpen;
  std::atomic<int>& WorkerDone;
  std::atomic<int>& WorkerStarted;
  std::atomic<int>& CancelRequest;
  std::uint8_t* StubBuf;  // kStubBufBytes
  ConvertJob& Job;
};

// One file's preparation, in order: open the input by its path (nothing
// else is opened when that fails), check its length against the leading
// bytes to drop and the WAV limit, fill the header's BlockAlign and
// DataSize, open the output, write the header, fill the job and start the
// worker with startWorker, which runs ConvertThreadProc(&parts.Job) on a
// thread of the caller's and returns false when none could be made. Every
// failure has been shown through sink when it returns; a worker that cannot
// be started, a header that cannot be written and an input that no longer
// fits leave both files closed and WorkerDone 1.
StartResult StartFileConversion(const ConversionParts& parts, const std::string& inputPath,
                                const std::string& outputPath, CWaveHeader& header,
                                const ConversionSettings& settings, ConvertSink& sink,
                                const std::function<bool()>& startWorker);

class FileConversion {
 public:
  FileConversion();
  virtual ~FileConversion();  // stops and waits for a running worker
  FileConversion(const FileConversion&) = delete;
  FileConversion& operator=(const FileConversion&) = delete;

  // The header's format fields are set by the caller; this fills BlockAlign
  // and DataSize, writes the header and starts the worker. Every failure
  // has been shown through sink when it returns. A worker that cannot be
  // started, a header that cannot be written and an input that no longer
  // fits the WAV limits leave both files closed and WorkerDone 1.
  StartResult StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                  CWaveHeader& header, const ConversionSettings& settings,
                                  ConvertSink& sink);

  // Waits for the worker started last (no time limit). The dialog, whose
  // worker may be waiting on it, waits through its host instead.
  void Join();

  std::unique_ptr<File> InputFile;
  std::unique_ptr<File> OutputFile;
  FileException InputError;
  FileException OutputError;
  std::uint64_t InputLength = 0;
  std::atomic<int> InputOpen{0};
  std::atomic<int> OutputOpen{0};
  std::atomic<int> WorkerDone{1};
  std::atomic<int> CancelRequest{0};
  std::atomic<int> WorkerStarted{0};
  std::thread ConvertThread;
  std::array<std::uint8_t, kStubBufBytes> StubBuf{};
  ConvertJob Job;

 protected:
  // Starts ConvertThreadProc(&Job) on ConvertThread; false when no thread
  // could be made.
  virtual bool StartWorker();

 private:
  ConversionParts Parts();
};

}  // namespace sonalt
