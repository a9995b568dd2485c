#pragma once
// The copy worker of one raw-file conversion: ConvertJob is its parameter
// block, ConvertThreadProc the thread's function. The worker copies the
// data in 4 MiB chunks with the bit delay, writes the tail from StubBuf,
// closes both files and sets WorkerDone as its very last step. An early
// stop (cancel, short read, a failed write) makes the header describe what
// was written and closes the output, which puts that shorter file under its
// name; only an output without a header to mend is discarded.
//
// Progress and messages leave through a ConvertSink: the dialog posts them
// to its window, the command line prints them. The worker never waits for
// anything but the sink's calls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/convert/conversion_writer.h"
#include "core/wave/wave_layout.h"
#include "platform/sys/file.h"

namespace sonalt {

struct ConvertSink {
  virtual ~ConvertSink() = default;
  // The progress bar's position; values above 100 show as full.
  virtual void SetProgress(int position) = 0;
  // A message for the user (the dialog's OK-only message box).
  virtual void ShowMessage(std::string_view text) = 0;
};

inline constexpr std::size_t kStubBufBytes = 10;

// How the worker ended; read after WorkerDone is 1 (or the thread joined).
enum class ConvertOutcome { running, completed, noBuffer, shortRead, fileError, cancelled };

struct ConvertJob {
  File* InputFile = nullptr;
  File* OutputFile = nullptr;
  std::atomic<int>* CancelRequest = nullptr;
  ConvertSink* ProgressBar = nullptr;  // progress and the worker's messages
  std::uint64_t InputLength = 0;       // the whole input, not reduced by TopDeleteSize
  std::atomic<int>* InputOpen = nullptr;
  std::atomic<int>* OutputOpen = nullptr;
  std::atomic<int>* WorkerDone = nullptr;
  std::uint8_t* StubBuf = nullptr;  // 10 bytes: carry in 0..1, zeros after
  // The copy buffer (kCopyBufferBytes, page-aligned), kept by the owner from
  // file to file; null makes the worker allocate one for this file.
  std::uint8_t* Buffer = nullptr;
  std::uint8_t OffsetBits = 0;
  std::uint32_t ExtraBytes = 0;
  std::uint32_t TopDeleteSize = 0;

  // What an early stop needs to make the header describe the bytes written.
  std::uint32_t HeaderBytes = 44;  // 44 PCM, 78 ADPCM
  int BaseSize = 36;               // RiffSize - DataSize: 36 PCM, 70 ADPCM
  std::uint32_t BlockAlign = 1;
  // An RF64 output: its header is made again from Layout for the bytes written.
  bool Rf64 = false;
  WaveLayout Layout;

  ConvertOutcome Outcome = ConvertOutcome::running;
};

// The worker. Returns 0 on every way out but one: a file exception without
// a cause, which shows no message and returns 1.
std::uint32_t ConvertThreadProc(ConvertJob* job);

// The progress position after position bytes of output: position x 100 /
// (InputLength + TopDeleteSize + 44), truncated; the divisor is 64-bit.
int ProgressPosition(std::uint64_t position, std::uint64_t inputLength, std::uint32_t topDeleteSize);

}  // namespace sonalt
