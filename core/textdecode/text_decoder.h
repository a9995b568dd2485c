#pragma once
// The text-to-WAV decoder: runs of ASCII digits in any byte stream, made
// negative by '-', become 8-bit unsigned or 16-bit signed samples. The input
// is read in chunks of up to 5,000,000 bytes into one buffer allocated once
// per owner; a number cut by a chunk end is carried into the next chunk.
//
// The dialog owns one TextDecoder and calls DecodeAllFiles from its worker
// thread (the command line calls it directly). The window parts it touches
// (progress bar, status line, overwrite question, button enabling) sit
// behind TextRunWindow; starting the thread and the final message box stay
// with the caller.
//
// One class, four files: the run over the input list (text_decoder.cpp),
// one input read in chunks (text_read.cpp), the parser (text_parse.cpp)
// and the output writer (text_output.cpp).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/convert/run_step.h"
#include "core/jobs/job_queue.h"
#include "core/textdecode/scan_kernel.h"
#include "core/wave/wave_header.h"
#include "platform/sys/file.h"

namespace sonalt {

// What a text run shows and asks. Called on the run's thread; the dialog
// marshals each call to its window thread.
class TextRunWindow {
 public:
  virtual ~TextRunWindow() = default;
  // The progress bar (range 0..100).
  virtual int GetPos() = 0;
  virtual void SetPos(int position) = 0;
  // The status line.
  virtual void DispStrToStatus(std::string_view text) = 0;
  virtual void DispDoingFileTitle(std::string_view name, std::string_view outPath) = 0;
  // An output of that path exists and serial names are off: true overwrites
  // it. question is the text to put to the user.
  virtual bool AskOverwrite(std::string_view question, const std::string& path) = 0;
  // The five command buttons.
  virtual void EnableControls(bool enable) = 0;
  // An output was opened and has been closed again: ok when it was written
  // in full. The dialog has nothing to show here; the command line names
  // the files written.
  virtual void FileDone(const std::string& outPath, bool ok) {
    (void)outPath;
    (void)ok;
  }
  // An input or output could not be opened (the file counts as failed). The
  // dialog shows nothing for it; the command line says which and why.
  virtual void OpenFailed(const std::string& path, const FileException& error) {
    (void)path;
    (void)error;
  }
  // The output name leads to the input itself (a hard link, a link to it):
  // the input is left out, nothing opened. The status line says so.
  virtual void OutputIsInput(const std::string& outPath);
  // SerialForOwnOutputs: outPath was written earlier in this run and stays;
  // the file goes to serialPath.
  virtual void OwnOutputKept(const std::string& outPath, const std::string& serialPath) {
    (void)outPath;
    (void)serialPath;
  }
  // Another run took outPath while this file was written; it went to
  // writtenPath instead, or nowhere when writtenPath is empty (the clash
  // answer gave it up).
  virtual void NameTakenMeanwhile(const std::string& outPath, const std::string& writtenPath) {
    (void)outPath;
    (void)writtenPath;
  }
};

inline constexpr std::uint32_t kReadBuffSize = 5'000'000;

class TextDecoder {
 public:
  // window may be null (nothing shown, every question answered No).
  // readBuffSize other than 5,000,000 is for tests and fuzzing, which want
  // chunk ends within a few bytes.
  explicit TextDecoder(TextRunWindow* runWindow = nullptr, std::uint32_t readBuffSize = kReadBuffSize);
  virtual ~TextDecoder() = default;
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // The whole run over the input list: EnableControls(false), DecodeAllFiles,
  // EnableControls(true). Returns DecodeAllFiles' result.
  int TextDecodeRun(std::span<const std::string> inputPaths, std::string_view folder, bool AutoSerialName,
                    const CWaveHeader& header);

  // Decodes each input (a full path) into its own WAV file in folder behind
  // the prepared header. 1 when every file was written; 0 when a file
  // failed or the list is empty. Failures and Skipped tell the two apart.
  // It is BeginRun, DecodeNextFile for each input and EndRun.
  int DecodeAllFiles(std::span<const std::string> inputPaths, std::string_view folder, bool AutoSerialName,
                     const CWaveHeader& header);

  // A run over inputs that come one at a time (the command line's walk of
  // a tree, whose length is not known before its end): one run, so that
  // its own outputs are known to every file and the sign carries on.
  // count: the inputs to come, each taking its share of the bar; none:
  // each file takes the whole bar.
  void BeginRun(std::optional<int> count);
  enum class FileOutcome { written, skipped, failed, stopped };
  struct FileResult {
    FileOutcome Outcome = FileOutcome::failed;
    std::string Output;  // the path written (or, DryRun, to write), asked about or left; empty: none decided
  };
  // The next input of the run into folder: its output decided, asked
  // about, opened, decoded. Stopped (before it starts) decides nothing.
  FileResult DecodeNextFile(const std::string& inputPath, std::string_view folder, bool AutoSerialName,
                            const CWaveHeader& header);
  // The run's summary after files inputs: as DecodeAllFiles returns.
  int EndRun(int files);

  // Decodes the whole open input into OutFile. 1 on success, 0 when a
  // sample could not be written, the input could not be read to the length
  // it had at the start (a read error, or it shrank), or for a null input.
  // What was decoded before a failure stays in OutFile.
  int DecodeOneFile(File* input);
  // Parses the current chunk [CarryCount, end) and writes every complete
  // number; on
  // return CarryCount and SkipDigits say what goes into the next chunk.
  int ParseTextBuff(std::uint32_t& CarryCount, std::uint32_t end, bool& SkipDigits);
  // The parts ParseTextBuff parses apart: more than one when the chunk has
  // numbers in its later parts.
  static constexpr unsigned kParseParts = 3;
  // Converts the digit count digits at the chunk's start and writes the
  // sample.
  int ConvAndWriteTextData(std::uint32_t start, std::uint32_t digits, bool negative);
  // Writes the saturated extreme (an over-long number).
  int ConvAndWriteTextData(bool negative);
  // Writes the low byte (8-bit) or the low two bytes, least significant
  // first. The bytes are buffered: they reach OutFile, and are counted in
  // SampleCount, when the buffer fills and at the end of DecodeOneFile
  // (FlushOutput). 0 when a write failed or the WAV would grow beyond
  // kMaxWavFileLength.
  int WriteDataToFile(std::int32_t value);
  // Writes the buffered samples and counts them; samples whose write failed
  // are not counted. Every block handed to the writer thread is written
  // when it returns.
  int FlushOutput();

  // The output name of an input (naming.h's TextOutputPath).
  static std::string TextOutputPath(std::string_view folder, std::string_view inputPath);
  // Replaces path by the first free of its serial names (naming.h's
  // SerialPath), n = StartNum..MaxNum-1: 1; 0 when none is free (path then
  // holds the last one tried) or the path has no folder.
  static int MakeFileNameSerialize(std::string& path, int StartNum, int MaxNum);

  // The run's summary lines and the final message.
  static std::string DecodedSummaryText(int files);
  static std::string FailedSummaryText(int failures);
  std::string FinishedText() const;

  // State that a run shares with the window; set before the run, read after.
  int TextResolution = 8;            // 8 or 16 bits per written sample
  std::uint64_t SampleCount = 0;     // samples written in this run
  bool MinusFlag = false;            // survives from chunk to chunk and file to file
  std::uint32_t ProgPos = 0;         // last position sent; never reset
  double ProgSpan = 100.0;           // a file's share of the bar
  double ProgBase = 0.0;             // where the current file's share begins
  std::uint64_t ReadTotal = 0;       // bytes of the file before the current chunk
  std::uint64_t FileLength = 0;      // of the current input
  File* OutFile = nullptr;
  int Failures = 0;                  // of the last DecodeAllFiles
  int Skipped = 0;                   // outputs left alone (declined, no free serial name)
  // A stop request, read before each chunk and each file: the file being
  // decoded ends with the samples of the chunks before (a number cut by the
  // chunk end is dropped), gets its header and counts as not written; no
  // file starts after it. Stopped tells that the last run ended so.
  std::atomic<int> CancelRequest{0};
  bool Stopped = false;
  // The command line's: an output this run wrote is never asked about or
  // overwritten, it takes the next free serial name (the dialog asks, and
  // the user's Yes is consent).
  bool SerialForOwnOutputs = false;
  // What a name free at the open and taken at the close gets without
  // AutoSerialName (ClashAnswer): the command line's --on-exists; the
  // dialog, which cannot ask then, a serial name.
  ClashMode ClashAtClose = ClashMode::ask;
  // The command line's --dry-run: every output decided and told as the
  // run would (the names decided count as written), nothing opened.
  bool DryRun = false;

  const std::uint32_t ReadBuffSize;
  std::unique_ptr<std::uint8_t[]> ReadBuff;  // a headroom, ReadBuffSize + 1 bytes

  // The parser's vector kernel (null: the byte loop alone); tests and
  // benchmarks set another one of TextScanKernelsToTest().
  TextScanKernel ScanKernel = ChosenTextScanKernel();
  // The later parts of large chunks are parsed on threads of their own
  // where there are cores to run them beside the reader and the writer;
  // tests set it.
  bool PartsOnThreads = std::thread::hardware_concurrency() > 2;

  // Makes the Files a run opens (tests hand in failing ones).
  std::function<std::unique_ptr<File>()> NewFile = [] { return std::make_unique<File>(); };

 private:
  void Progress(std::uint32_t i);

  // The byte rules' state between two bytes of a chunk.
  struct SpanState {
    std::uint32_t digits = 0;  // of the number being read
    std::uint32_t value = 0;   // its value (of at most limit digits)
    bool minus = false;        // the sign the next number gets
    bool skipDigits = false;   // an over-long number's continuation is dropped
  };
  // Where a span's samples go: the output block, or a part's own buffer.
  struct SpanOut {
    std::uint8_t* data;
    std::size_t len;
    std::size_t room;  // before the slow path
    bool own;
  };
  // A part of a chunk: the bytes [begin, end), parsed from minus with
  // nothing else carried (the first part: from the chunk's state).
  struct ChunkPart {
    std::uint32_t begin;
    std::uint32_t end;
    bool minus;
  };
  // Parses [from, end) of buf from state into sink, a progress step every
  // T + 1 steps (stepsLeft: before the next one, in and out), or a mark of
  // its position when marks is given; a closed span ends right behind a
  // number, which it writes. 0 when a sample could not be written.
  int ParseSpan(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end, SpanState& state, SpanOut& sink,
                bool closed, std::uint64_t T, std::uint64_t& stepsLeft, std::vector<std::uint32_t>* marks);
  // Shows the progress steps of a later part that starts k steps before a
  // progress step, from its marks and the steps it left (partLeft); the
  // steps left after it.
  std::uint64_t PartProgress(const std::uint8_t* buf, std::uint32_t begin, const std::vector<std::uint32_t>& marks,
                             std::uint64_t partLeft, std::uint64_t T, std::uint64_t k);
  static constexpr std::uint64_t kMarkSteps = 4096;
  // Cuts [from, end) into at most kParseParts parts; their count.
  static unsigned SplitChunk(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end, ChunkPart* parts);
  // Writes a part's samples behind the ones before, as PutSample would.
  int AppendSamples(const std::uint8_t* data, std::size_t len);
  int PutSample(std::int32_t value) {
    if (outLen + 2 > outRoom) return PutSampleSlow(value);
    outBuff[outLen] = static_cast<std::uint8_t>(value);
    outBuff[outLen + 1] = static_cast<std::uint8_t>(value >> 8);
    outLen += width;
    return 1;
  }
  int PutSampleSlow(std::int32_t value);
  // Room for one more sample in the block: 0 when the WAV would grow
  // beyond kMaxWavFileLength or the full block's write failed.
  int RoomForSample();
  // A full block: handed to a thread of its own when there is a spare
  // buffer (the previous block's write is waited for first), else written
  // here. 0 when this or the previous write failed.
  int SendOutput();
  // Waits for the block on the writer thread and counts its samples.
  int WaitForWrite();
  void ResetOutput(std::uint64_t length);
  int DecodeToOutput(File& input, File& output, const CWaveHeader& header, const std::string& inputPath);
  static void TraceFileError(const FileException& error);

  struct BlockRead {
    std::size_t got = 0;
    bool failed = false;  // the read threw
  };
  static BlockRead ReadBlock(File* input, std::uint8_t* dst, std::uint32_t n);
  // Once per decoder, before its first read of firstRead bytes of an input
  // of length bytes: the pages of the buffers it can use put in place.
  void PopulateBuffers(std::uint32_t firstRead, std::uint64_t length);

  // Room in front of a block for the carried digits and the bytes of the
  // previous block that its chunk did not take (at most 5 each).
  static constexpr std::uint32_t kHeadroom = 16;
  // From this buffer size on, the next block is read while a chunk is parsed.
  static constexpr std::uint32_t kReadAheadFrom = 1 << 20;

  TextRunWindow* window;
  bool readFailed = false;  // the current input failed to read or ended early
  // The outputs of this run, kept only where a decision reads them
  // (SerialForOwnOutputs, DryRun, overwrite at the close), so that a run
  // over any number of files stays flat otherwise.
  std::set<std::string> written;
  bool keepWritten = false;
  bool wholeBarEach = false;  // BeginRun without a count
  std::unique_ptr<std::uint8_t[]> aheadBuff;  // the second block buffer (large buffers only)
  bool populated = false;                      // PopulateBuffers has run
  const std::uint8_t* chunk = nullptr;        // the chunk being parsed
  // Samples go out in blocks, not one write per sample; with read-ahead,
  // larger blocks written on a thread of their own while parsing goes on.
  static constexpr std::size_t kOutBuffSize = 64 * 1024;
  static constexpr std::size_t kAheadOutBuffSize = 1 << 20;
  std::size_t outBuffSize = kOutBuffSize;
  std::unique_ptr<std::uint8_t[]> outBuff;
  std::unique_ptr<std::uint8_t[]> outSpare;  // the block being written (with read-ahead)
  std::future<bool> writing;
  std::size_t writingLen = 0;
  // The samples of a chunk's later parts (part 0 writes to the output).
  static constexpr std::size_t kPartSlack = 64;
  // From this chunk size on, the later parts are parsed on threads.
  static constexpr std::uint32_t kThreadedPartsFrom = 256 * 1024;
  std::unique_ptr<std::uint8_t[]> partOut[kParseParts];
  std::size_t partLen[kParseParts] = {};
  int partOk[kParseParts] = {};
  SpanState partState[kParseParts];
  std::vector<std::uint32_t> partMarks[kParseParts];
  std::uint64_t partK[kParseParts] = {};
  // Last, so they end before the buffers their jobs use.
  JobQueue reader;
  JobQueue writer;
  JobQueue parsers[kParseParts - 1];
  std::size_t outLen = 0;
  std::size_t outRoom = 0;       // bytes outBuff may take before the slow path
  std::size_t width = 1;         // bytes per sample
  std::uint64_t outLength = 0;   // the output's length before outBuff
};

}  // namespace sonalt
