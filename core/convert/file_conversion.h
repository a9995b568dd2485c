#pragma once
// The raw-file conversion engine: one object per run's owner (the dialog
// owns one, as it owns its TextDecoder; sonalt-cli convert makes one). It
// keeps what one file's conversion works on (the two files, their open
// flags, the copy job, the tail bytes, the worker's done flag) and the run's
// position in the input list, and starts one file at a time: opens the
// input, computes the sizes, renders and writes the header, opens the output
// and starts the copy worker. What to do with the next file of the list is
// the per-file step's (DecideNextFile in run_step.h); presenting it is the
// caller's. Messages go to the caller's ConvertSink: on the calling thread
// from StartFileConversion, on the worker's thread after.
//
// Only one worker runs at a time: a new file is started only while
// WorkerDone is 1. StartWorker is the one place a file is handed to a
// worker, so an owner may run it on its own threads (the dialog's host
// waits for it). Here one thread takes the files of the whole run, and the
// copy buffer is the owner's from file to file: with many small files a
// thread and a 4 MiB mapping per file cost more than the copy.
//
// The output is written under a temporary name beside it and renamed over
// its name when closed (File::modeReplace): an output name holds the old
// file, or a complete one, or after a stop the valid shorter one.

#include <array>
#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/convert/convert_job.h"
#include "core/convert/run_checks.h"
#include "core/convert/sizes.h"
#include "core/wave/panel_state.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"
#include "platform/sys/file.h"
#include "platform/sys/file_exception.h"

namespace sonalt {

// The closed sets of the wave panel, as core/ takes them. The radio
// indexes stay the dialog's (and the settings file's); these convert.
enum class DataFormat { pcm, adpcm };  // 44-byte or 78-byte header
enum class Resolution { bits4, bits8, bits16 };

DataFormat DataFormatOfRadio(int dataType);      // 0 PCM, otherwise ADPCM
ChannelMode ChannelModeOfRadio(int channelType);  // 0 stereo, otherwise mono
Resolution ResolutionOfRadio(int resolution);     // 0 4 bit, 1 8 bit, otherwise 16 bit

// Bytes per sample frame: channels x bits / 8, at least 1 (4-bit ADPCM).
std::uint32_t FrameBytes(ChannelMode channels, Resolution resolution);

// The base of the RIFF size: 36 for PCM, 70 for ADPCM.
constexpr int BaseSizeOf(DataFormat format) { return format == DataFormat::pcm ? kPcmBaseSize : kAdpcmBaseSize; }

// How one file is converted besides the header's format fields. New kinds
// of conversion (other containers, lengths, streams) add their fields here.
struct ConversionSettings {
  DataFormat Format = DataFormat::pcm;
  ChannelMode Channels = ChannelMode::stereo;  // ADPCM block align 1024 for stereo, else 512
  std::uint32_t BlockAlign = 1;     // 1, 2 or 4; see StartFileConversion's blockAlign
  std::uint32_t InsertOffSet = 0;   // 0..16, checked by the caller
  std::uint32_t TopDeleteSize = 0;  // leading input bytes not copied
  // never: an input whose WAV would pass the RIFF size is refused; otherwise
  // such an input is written as RF64 (the header's format fields kept).
  ContainerChoice Container = ContainerChoice::never;
};

// How the start of one file ended. settingsRefused is the caller's own (its
// panel check); the engine returns the others.
enum class StartResult { settingsRefused, inputNotOpened, sizeRefused, outputNotOpened, workerStarted };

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

class FileConversion {
 public:
  // cancelRequest, when given, is the owner's stop word for all its
  // background work; otherwise the engine keeps its own.
  explicit FileConversion(std::atomic<int>* cancelRequest = nullptr);
  virtual ~FileConversion();  // stops and waits for a running worker
  FileConversion(const FileConversion&) = delete;
  FileConversion& operator=(const FileConversion&) = delete;

  // One file's preparation, in order: open the input by its path (nothing
  // else is opened when that fails), take the block align (blockAlign, when
  // given, is asked now, after the open, else settings.BlockAlign stands),
  // check the length against the leading bytes to drop and the WAV limit,
  // fill the header's BlockAlign and DataSize, open the output, write the
  // header, fill the job and start the worker. The header's format fields
  // are the caller's. Every failure has been shown through sink when it
  // returns; a worker that cannot be started, a header that cannot be
  // written and an input that no longer fits leave both files closed and
  // WorkerDone 1.
  StartResult StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                  CWaveHeader& header, ConversionSettings settings, ConvertSink& sink,
                                  const std::function<std::uint32_t()>& blockAlign = {});

  // Waits for the file handed to the worker last (no time limit). The
  // dialog, whose worker may be waiting on it, waits through its host
  // instead.
  virtual void Join();

  // Closes what is still open without throwing (a run given up).
  void AbortFiles() noexcept;

  std::unique_ptr<File> InputFile;
  std::unique_ptr<File> OutputFile;
  FileException InputError;
  FileException OutputError;
  std::uint64_t InputLength = 0;
  std::atomic<int> InputOpen{0};
  std::atomic<int> OutputOpen{0};
  std::atomic<int> WorkerDone{1};
  std::atomic<int> WorkerStarted{0};
  std::thread ConvertThread;  // takes every file of the run, made with the first
  std::array<std::uint8_t, kStubBufBytes> StubBuf{};
  CopyBuffer Buffer;  // allocated with the first file, kept to the end
  ConvertJob Job;
  // The run's position in its input list: the next file to decide.
  int FileIndex = 0;
  // The file started last is written as RF64.
  bool WritesRf64 = false;
  // Where the per-file step asks for the output volume's free space.
  FreeSpaceQuery FreeSpace = FreeDiskSpace;
  // Copy each file on the thread that starts it, StartFileConversion
  // returning when the file is done: for an owner that waits for every file
  // anyway (the command line), where two thread switches a file cost more
  // than a small file's copy. Its stop word must then be set from elsewhere
  // (a signal handler).
  bool CopyOnCallingThread = false;

 private:
  void WorkerLoop();

  std::atomic<int> ownCancel_{0};
  std::mutex workMutex_;
  std::condition_variable workChanged_;
  bool workPosted_ = false;   // Job waits for the worker
  bool workRunning_ = false;  // the worker copies Job
  bool workerQuit_ = false;

 public:
  std::atomic<int>& CancelRequest;

 protected:
  // Runs ConvertThreadProc(&Job) on the run's thread, made the first time;
  // false when none could be made. The previous file's worker has set
  // WorkerDone as its last step.
  virtual bool StartWorker();
  // Stops the run's thread (the destructors call it before their members go).
  void EndWorker() noexcept;
};

}  // namespace sonalt
