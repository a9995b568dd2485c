#pragma once
// The dialog's raw run, one file at a time, on the one description and the
// one writer (conversion_writer.h): one object per run's owner (the dialog
// owns one, as it owns its TextDecoder). It keeps the two files of the
// file at hand, their open flags, the worker's done flag and the run's
// position in the input list. StartFileConversion opens the input, plans
// the conversion, opens the output and puts out the header on the calling
// thread, then hands the rest to the copy worker. What to do with the next
// file of the list is the per-file step's (DecideNextFile in run_step.h);
// presenting it is the caller's. Messages go to the caller's ConvertSink:
// on the calling thread from StartFileConversion, on the worker's after.
//
// Only one worker runs at a time: a new file is started only while
// WorkerDone is 1. StartWorker is the one place a file is handed to a
// worker, so an owner may run it on its own threads (the dialog's host
// waits for it). Here one thread takes the files of the whole run, and the
// writer (its copy buffer) is the owner's from file to file.
//
// The output is written as an unnamed file where nothing stands at its
// name and the folder's file system has them, else under a hidden
// temporary name beside it, and is put under its name when closed
// (File::modeReplace): a name that was free is taken only if it still is
// (NameClash answers another run that took it meanwhile), one that held a
// file is replaced in one rename. So an output name holds the old file, or
// a complete one, or after a stop, a cut or a failed write, the valid
// shorter one.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/convert/conversion_stream.h"
#include "core/convert/conversion_writer.h"
#include "core/convert/run_checks.h"
#include "platform/sys/file.h"
#include "platform/sys/file_exception.h"

namespace sonalt {

struct ConvertSink {
  virtual ~ConvertSink() = default;
  // The progress bar's position; values above 100 show as full.
  virtual void SetProgress(int position) = 0;
  // A message for the user (the dialog's OK-only message box).
  virtual void ShowMessage(std::string_view text) = 0;
};

// How one file's start ended. settingsRefused is the caller's own (its
// panel check); the engine returns the others.
enum class StartResult { settingsRefused, inputNotOpened, sizeRefused, outputNotOpened, workerStarted };

// How the worker ended; read after WorkerDone is 1 (or the thread joined).
enum class ConvertOutcome { running, completed, noBuffer, shortRead, fileError, cancelled };

// The progress position after position bytes of output: position x 100 /
// (InputLength + TopDeleteSize + 44), truncated; the divisor is 64-bit.
int ProgressPosition(std::uint64_t position, std::uint64_t inputLength, std::uint64_t topDeleteSize);

class FileConversion {
 public:
  // cancelRequest, when given, is the owner's stop word for all its
  // background work; otherwise the engine keeps its own.
  explicit FileConversion(std::atomic<int>* cancelRequest = nullptr);
  virtual ~FileConversion();  // stops and waits for a running worker
  FileConversion(const FileConversion&) = delete;
  FileConversion& operator=(const FileConversion&) = delete;

  // One file's preparation, in order: open the input by its path (nothing
  // else is opened when that fails), plan the conversion for its length
  // (leading bytes that leave nothing, a file no WAV can hold), open the
  // output, put out the header and start the worker. Every failure has
  // been shown through sink when it returns, and leaves both files closed
  // and WorkerDone 1.
  StartResult StartFileConversion(const std::string& inputPath, const std::string& outputPath,
                                  const Conversion& conversion, ConvertSink& sink);

  // Waits for the file handed to the worker last (no time limit). The
  // dialog, whose worker may be waiting on it, waits through its host
  // instead.
  virtual void Join();

  // Closes what is still open without throwing (a run given up).
  void AbortFiles() noexcept;

  std::unique_ptr<File> InputFile;
  ConversionOutput OutputFile;
  FileException InputError;
  FileException OutputError;
  std::uint64_t InputLength = 0;
  std::atomic<int> InputOpen{0};
  std::atomic<int> OutputOpen{0};
  std::atomic<int> WorkerDone{1};
  std::atomic<int> WorkerStarted{0};
  std::thread ConvertThread;  // takes every file of the run, made with the first
  // The run's position in its input list: the next file to decide.
  int FileIndex = 0;
  // The file started last is written as RF64.
  bool WritesRf64 = false;
  // How the file started last ended.
  ConvertOutcome Outcome = ConvertOutcome::running;
  // Answers a name another run takes while the file is written (set for
  // each file; File::SetNameClashHandler).
  File::NameClashHandler NameClash;
  // Where the per-file step asks for the output volume's free space.
  FreeSpaceQuery FreeSpace = FreeDiskSpace;
  // Copy each file on the thread that starts it, StartFileConversion
  // returning when the file is done: for an owner that waits for every file
  // anyway, where two thread switches a file cost more than a small file's
  // copy. Its stop word must then be set from elsewhere.
  bool CopyOnCallingThread = false;

 private:
  void WorkerLoop();

  std::atomic<int> ownCancel{0};
  std::mutex workMutex;
  std::condition_variable workChanged;
  bool workPosted = false;   // a file waits for the worker
  bool workRunning = false;  // the worker copies it
  bool workerQuit = false;

  // The file at hand, between its start and its worker's end.
  ConversionWriter writer;
  std::optional<ConversionProducer> producer;
  std::optional<FileSource> fileSource;
  std::optional<ReadErrorEnds> reading;
  ConvertSink* fileSink = nullptr;
  std::uint64_t skip = 0;

 public:
  std::atomic<int>& CancelRequest;

 protected:
  // The worker's part of one file: the rest of the data, the final header,
  // the close and the messages; sets WorkerDone as its very last step.
  void CopyFile();
  // Runs CopyFile on the run's thread, made the first time; false when
  // none could be made. The previous file's worker has set WorkerDone as
  // its last step.
  virtual bool StartWorker();
  // Stops the run's thread (the destructors call it before their members go).
  void EndWorker() noexcept;
};

}  // namespace sonalt
