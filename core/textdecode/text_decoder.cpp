#include "core/textdecode/text_decoder.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <optional>
#include <system_error>

#include "core/convert/naming.h"
#include "core/convert/run_step.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "core/textdecode/text_header.h"
#include "platform/sys/fs.h"
#include "platform/sys/memory.h"

namespace sonalt {

namespace {

constexpr bool IsDigitByte(std::uint8_t c) { return static_cast<std::uint8_t>(c - '0') < 10; }

void TraceFileError(const FileException& error) {
  std::string text;
  FileErrorText(text, error);
  TraceOut(text);
}

}  // namespace

void TextRunWindow::OutputIsInput(const std::string& outPath) { DispStrToStatus(SameAsInputText(outPath)); }

TextDecoder::TextDecoder(TextRunWindow* window, std::uint32_t readBuffSize)
    : ReadBuffSize(readBuffSize), window_(window) {
  ReadBuff.reset(new (std::nothrow) std::uint8_t[kHeadroom + std::size_t{ReadBuffSize} + 1]);
  // Small buffers (tests, fuzzing) read in line: a thread per chunk of a
  // few bytes would cost more than the read.
  if (ReadBuffSize >= kReadAheadFrom) {
    aheadBuff_.reset(new (std::nothrow) std::uint8_t[kHeadroom + std::size_t{ReadBuffSize} + 1]);
    outSpare_.reset(new (std::nothrow) std::uint8_t[kAheadOutBuffSize + 2]);
    if (outSpare_) outBuffSize_ = kAheadOutBuffSize;
  }
  outBuff_.reset(new (std::nothrow) std::uint8_t[outBuffSize_ + 2]);  // a 16-bit store may pass the end by one
  if (!ReadBuff || !outBuff_) {
    TraceOut("※　メモリを確保できません。TextDecoder\n");
    return;
  }
  ReadBuff[kHeadroom + ReadBuffSize] = 0;
}

int TextDecoder::TextDecodeRun(std::span<const std::string> inputPaths, std::string_view folder,
                               bool AutoSerialName, const CWaveHeader& header) {
  if (window_) window_->EnableControls(false);
  const int result = DecodeAllFiles(inputPaths, folder, AutoSerialName, header);
  if (window_) window_->EnableControls(true);
  return result;
}

int TextDecoder::DecodeAllFiles(std::span<const std::string> inputPaths, std::string_view folder,
                                bool AutoSerialName, const CWaveHeader& header) {
  Failures = 0;
  Skipped = 0;
  Stopped = false;
  written_.clear();
  const int n = static_cast<int>(inputPaths.size());
  if (n <= 0) return 0;
  if (window_) window_->SetPos(0);
  ProgSpan = 100.0 / n;

  for (const std::string& inputPath : inputPaths) {
    if (CancelRequest.load() != 0) Stopped = true;
    if (Stopped) break;
    std::string outPath = TextOutputPath(folder, inputPath);
    NextFile step;  // what settles a clash at the close
    step.Base = outPath;
    step.Free = !FileExists(outPath);
    if (!step.Free) {
      if (AutoSerialName) {
        // No free name among (0)..(999): nothing was written for this input,
        // which the summary must not hide.
        if (!MakeFileNameSerialize(outPath, 0, 1000)) {
          const std::string line = NoSerialNameText(outPath);
          TraceOut(line);
          if (window_) window_->DispStrToStatus(line);
          ++Skipped;
          ++Failures;
          continue;
        }
        step.Free = true;
      } else if (SameFile(inputPath, outPath)) {
        TraceOut(SameAsInputText(outPath) + "\n");
        if (window_) window_->OutputIsInput(outPath);
        ++Failures;
        continue;
      } else if (SerialForOwnOutputs && written_.contains(outPath)) {
        std::string serial = outPath;
        if (!MakeFileNameSerialize(serial, 0, 1000)) {
          const std::string line = NoSerialNameText(serial);
          TraceOut(line);
          if (window_) window_->DispStrToStatus(line);
          ++Skipped;
          ++Failures;
          continue;
        }
        if (window_) window_->OwnOutputKept(outPath, serial);
        outPath = std::move(serial);
        step.Free = true;
      } else {
        const std::string question = TextWith(MessageId::overwriteQuestion, outPath);
        if (window_ == nullptr || !window_->AskOverwrite(question, outPath)) {
          ++Skipped;
          continue;
        }
      }
    }

    // The input first, by its full path: an output is created (or emptied)
    // only for an input that could be read.
    FileException error;
    std::unique_ptr<File> input = NewFile();
    if (!input->Open(inputPath, File::modeRead | File::shareDenyWrite | File::typeBinary, &error)) {
      if (window_) window_->OpenFailed(inputPath, error);
      ++Failures;
      continue;
    }
    std::unique_ptr<File> output = NewFile();
    output->SetNameClashHandler(ClashAnswer(step, AutoSerialName ? ClashMode::serial : ClashAtClose, &written_));
    // Written beside its name and renamed over it when closed: the name
    // never holds a half-written file, and a link there is replaced, not
    // written through.
    if (!output->Open(outPath, File::modeCreate | File::modeWrite | File::modeReplace | File::shareDenyWrite | File::typeBinary,
                      &error)) {
      if (window_) window_->OpenFailed(outPath, error);
      input->Abort();
      ++Failures;
      continue;
    }
    bool ok = DecodeToOutput(*input, *output, header, inputPath) != 0 && !Stopped;
    if (!output->Published()) {
      TraceOut(NoSerialNameText(outPath));
      if (window_) window_->NameTakenMeanwhile(outPath, {});
      ++Skipped;
      ok = false;
    } else {
      written_.insert(output->GetFilePath());
      if (window_ && output->GetFilePath() != outPath) window_->NameTakenMeanwhile(outPath, output->GetFilePath());
    }
    if (!ok && !Stopped) ++Failures;
    if (window_) window_->FileDone(output->GetFilePath(), ok);
  }

  if (Stopped) {
    if (window_) window_->DispStrToStatus(Text(MessageId::decodeStopped));
    TraceOut(std::string(Text(MessageId::decodeStopped)) + "\n");
    return 0;
  }
  if (Failures > 0) {
    const std::string summary = FailedSummaryText(Failures);
    if (window_) window_->DispStrToStatus(summary);
    TraceOut(summary + "\n");
    return 0;
  }
  if (window_) window_->DispStrToStatus(DecodedSummaryText(n));
  return 1;
}

int TextDecoder::DecodeToOutput(File& input, File& output, const CWaveHeader& header,
                                const std::string& inputPath) {
  const std::string& outPath = output.GetFilePath();
  try {
    if (window_) window_->DispDoingFileTitle(NamePart(inputPath), outPath);
    output.Write(header.HeaderImage.data(), kPcmHeaderBytes);
    OutFile = &output;
    const int decoded = DecodeOneFile(&input);
    OutFile = nullptr;
    if (decoded == 0) {
      const std::string line = TextWith(MessageId::decodeFailed, inputPath);
      TraceOut(line);
      if (window_) window_->DispStrToStatus(line);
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
    if (window_) window_->DispStrToStatus(line);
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

int TextDecoder::DecodeOneFile(File* input) {
  if (input == nullptr || !ReadBuff || !outBuff_) {
    TraceOut("※　引数が無効。DecodeOneFile()\n");
    return 0;
  }
  width_ = TextResolution == 8 ? 1 : 2;
  std::uint64_t length = 0;
  try {
    length = input->GetLength();
    ResetOutput(OutFile != nullptr ? OutFile->GetPosition() : 0);
  } catch (const FileException& error) {
    TraceFileError(error);
    return 0;
  }
  ProgBase = static_cast<double>(window_ ? window_->GetPos() : 0);
  ReadTotal = 0;
  readFailed_ = false;
  FileLength = length;

  // Chunk k is the digits carried from chunk k-1, then the next up to
  // ReadBuffSize - carry bytes of the input. The input is read in blocks
  // into the space behind a headroom: the bytes of a block that did not fit
  // its chunk (at most the carry) and the carried digits go in front of the
  // next block. With two buffers the next block is read on another thread
  // while this chunk is parsed; the chunks are the same either way.
  std::uint64_t remaining = length;
  std::uint8_t* blocks[2] = {ReadBuff.get(), aheadBuff_ ? aheadBuff_.get() : ReadBuff.get()};
  int at = 0;
  std::uint8_t pending[kHeadroom / 2];  // bytes read but in no chunk yet
  std::uint32_t pendingLen = 0;
  std::uint8_t carried[kHeadroom / 2];
  std::uint32_t CarryCount = 0;
  bool SkipDigits = false;
  int result = 1;
  const auto request = [&]() {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadBuffSize - pendingLen, remaining));
    remaining -= n;
    return n;
  };
  std::uint32_t wanted = request();
  PopulateBuffers(wanted, length);
  BlockRead block = ReadBlock(input, blocks[at] + kHeadroom, wanted);
  std::future<BlockRead> next;
  for (;;) {
    if (block.failed || block.got < wanted) {
      TraceOut("※　ファイル読みとりエラー LoadToBuff()\n");
      readFailed_ = true;
      // A failed read loses the chunk it was for.
      if (block.failed) break;
    }
    const std::uint32_t avail = pendingLen + static_cast<std::uint32_t>(block.got);
    if (avail == 0) break;
    std::uint8_t* const chunk = blocks[at] + kHeadroom - pendingLen - CarryCount;
    std::memcpy(chunk, carried, CarryCount);
    std::memcpy(chunk + CarryCount, pending, pendingLen);
    const std::uint32_t take = std::min(ReadBuffSize - CarryCount, avail);
    const std::uint32_t end = CarryCount + take;
    pendingLen = avail - take;
    std::memcpy(pending, chunk + end, pendingLen);
    chunk[end] = 0;  // the byte the parser may look at behind the chunk
    chunk_ = chunk;

    wanted = request();
    const int other = blocks[1] != blocks[0] ? 1 - at : at;
    if (other != at && wanted > 0) {
      try {
        next = reader_.Run([input, dst = blocks[other] + kHeadroom, wanted] {
          return ReadBlock(input, dst, wanted);
        });
      } catch (const std::system_error&) {
        next = {};  // no thread to spare: read after the parse
      }
    }

    result = ParseTextBuff(CarryCount, end, SkipDigits);
    ReadTotal += take;
    if (result == 0) break;
    std::memcpy(carried, chunk + end - CarryCount, CarryCount);
    if (CancelRequest.load() != 0) {
      Stopped = true;
      break;
    }
    if (next.valid()) {
      block = next.get();
    } else {
      block = ReadBlock(input, blocks[other] + kHeadroom, wanted);
    }
    at = other;
  }
  if (next.valid()) next.wait();
  // An input that could not be read to its end fails: the samples of what
  // was read stay, a number cut by the failure is not one of them.
  if (readFailed_) {
    result = 0;
    CarryCount = 0;
  }
  // The input ended inside a number: it is the last sample, as if a
  // separator followed (files that end without a line break keep it).
  // Not so at a stop, where the carry is only the number's start.
  if (result != 0 && CarryCount != 0 && !SkipDigits && !Stopped) {
    chunk_ = carried;
    result = ConvAndWriteTextData(0, CarryCount, MinusFlag);
    MinusFlag = false;
  }
  if (!FlushOutput()) result = 0;

  const double end = std::min(ProgBase + ProgSpan, 100.0);
  if (window_) window_->SetPos(static_cast<int>(end));
  return result;
}

void TextDecoder::PopulateBuffers(std::uint32_t firstRead, std::uint64_t length) {
  if (populated_ || !aheadBuff_ || !outSpare_) return;
  populated_ = true;
  // The first block is read before anything else can go on: its pages are
  // made ready in three parts at once (faults on different threads run side
  // by side), this thread's part first, so that its read mostly copies. The
  // other buffers get theirs on the helper threads meanwhile, and only as
  // much as this input can use: a number and its separator take two bytes
  // at least, so the samples take no more bytes than the text.
  // The addresses are taken here: the parse swaps the output buffers.
  std::uint8_t* const first = ReadBuff.get() + kHeadroom;
  const std::size_t third = firstRead / 3;
  std::uint8_t* const ahead = length > firstRead ? aheadBuff_.get() : nullptr;
  const std::size_t blockBytes = kHeadroom + std::size_t{ReadBuffSize} + 1;
  const std::size_t outBytes = kAheadOutBuffSize + 2;
  const std::size_t outUse = static_cast<std::size_t>(std::min<std::uint64_t>(length + 2, 2 * outBytes));
  std::uint8_t* const out = outBuff_.get();
  std::uint8_t* const spare = outSpare_.get();
  try {
    (void)reader_.Run([first, third, ahead, blockBytes] {
      PopulatePages(first + third, third);
      if (ahead != nullptr) PopulatePages(ahead, blockBytes);
    });
    (void)writer_.Run([first, third, firstRead, out, spare, outBytes, outUse] {
      PopulatePages(first + 2 * third, firstRead - 2 * third);
      PopulatePages(out, std::min(outUse, outBytes));
      if (outUse > outBytes) PopulatePages(spare, outUse - outBytes);
    });
    // The parts' threads start while the first block is read.
    if (PartsOnThreads && length > kThreadedPartsFrom) {
      for (JobThread& parser : parsers_) (void)parser.Run([] {});
    }
  } catch (const std::system_error&) {
    // No thread to spare: the pages come as they are first written.
  }
  PopulatePages(first, third);
}

TextDecoder::BlockRead TextDecoder::ReadBlock(File* input, std::uint8_t* dst, std::uint32_t n) {
  BlockRead r;
  if (n == 0) return r;
  try {
    r.got = input->Read(dst, n);
  } catch (const FileException&) {
    r.failed = true;
  }
  return r;
}

void TextDecoder::Progress(std::uint32_t i) {
  if (FileLength == 0) return;
  const double position =
      ProgBase + static_cast<double>(ReadTotal + i + 1) * ProgSpan / static_cast<double>(FileLength);
  const auto pos = static_cast<std::uint32_t>(std::clamp(position, 0.0, 4294967295.0));
  if (pos == ProgPos) return;
  if (window_) window_->SetPos(static_cast<int>(std::min<std::uint32_t>(pos, 0x7FFFFFFF)));
  ProgPos = pos;
  char line[48];
  std::snprintf(line, sizeof line, "●　ProgPos=[%u]\n", pos);
  TraceOut(line);
}

int TextDecoder::ParseTextBuff(std::uint32_t& CarryCount, std::uint32_t end, bool& SkipDigits) {
  const std::uint8_t* const buf = chunk_;
  width_ = TextResolution == 8 ? 1 : 2;
  const std::uint32_t limit = TextResolution == 8 ? 3 : 5;
  SpanState state;
  state.digits = CarryCount;  // carried digits count as collected
  for (std::uint32_t k = 0; k < CarryCount; ++k) state.value = state.value * 10 + (buf[k] - '0');
  state.minus = MinusFlag;
  state.skipDigits = SkipDigits;

  // The chunk is cut into parts at numbers' ends (SplitChunk); every part
  // after the first is parsed on its own, on a thread of its own for large
  // chunks, and its samples follow the first part's.
  // Small chunks (tests, fuzzing) are cut too, and parsed here in turn, so
  // that the cuts meet every kind of input.
  const bool threads = PartsOnThreads && aheadBuff_ != nullptr && end - CarryCount >= kThreadedPartsFrom;
  bool cut = threads || aheadBuff_ == nullptr;
  // A part's samples and marks fit the room made here once (so a part
  // cannot fail for memory).
  for (unsigned n = 1; cut && n < kParseParts; ++n) {
    if (!partOut_[n]) {
      try {
        partMarks_[n].reserve(ReadBuffSize / kMarkSteps + 2);
      } catch (const std::bad_alloc&) {
        cut = false;
        break;
      }
      partOut_[n].reset(new (std::nothrow) std::uint8_t[std::size_t{ReadBuffSize} + kPartSlack]);
    }
    cut = partOut_[n] != nullptr;
  }
  ChunkPart parts[kParseParts];
  const unsigned count = cut ? SplitChunk(buf, CarryCount, end, parts) : 1;
  if (count == 1) parts[0] = {CarryCount, end, false};
  std::future<void> later[kParseParts];
  // A later part cannot show its progress steps while it is parsed (where
  // they fall depends on the steps before it): it marks every kMarkSteps-th
  // of its own steps, from which they are found once the steps before are
  // known (PartProgress).
  const auto parsePart = [this, buf, &parts, count](unsigned n) {
    SpanState& part = partState_[n];
    part = SpanState{};
    part.minus = parts[n].minus;
    partMarks_[n].clear();
    partK_[n] = kMarkSteps - 1;
    SpanOut out{partOut_[n].get(), 0, std::size_t{ReadBuffSize} + kPartSlack, true};
    partOk_[n] = ParseSpan(buf, parts[n].begin, parts[n].end, part, out, n + 1 < count, kMarkSteps - 1, partK_[n],
                           &partMarks_[n]);
    partLen_[n] = out.len;
  };
  if (threads) {
    for (unsigned n = 1; n < count; ++n) {
      try {
        later[n] = parsers_[n - 1].Run([&parsePart, n] { parsePart(n); });
      } catch (const std::system_error&) {
        break;  // no thread to spare: parsed here below
      }
    }
  }

  // The first part writes into the output block and shows its progress
  // steps, every (T+1)-th from the chunk's start; the later parts' follow.
  SpanOut out{outBuff_.get(), outLen_, outRoom_, false};
  const std::uint64_t T = std::min<std::uint64_t>(FileLength, end) / 10;
  std::uint64_t k = T;
  int ok = ParseSpan(buf, CarryCount, parts[0].end, state, out, count > 1, T, k, nullptr);
  outLen_ = out.len;
  for (unsigned n = 1; n < count; ++n) {
    if (later[n].valid()) {
      later[n].get();
    } else {
      parsePart(n);
    }
    if (ok != 0) ok = partOk_[n] != 0 ? AppendSamples(partOut_[n].get(), partLen_[n]) : 0;
    if (ok == 0) break;
    // The step of the byte that ended the part before, then the part's.
    if (k == 0) {
      Progress(parts[n - 1].end);
      k = T;
    } else {
      --k;
    }
    k = PartProgress(buf, parts[n].begin, partMarks_[n], partK_[n], T, k);
    state = partState_[n];
  }
  MinusFlag = state.minus;
  SkipDigits = state.skipDigits;

  if (ok == 0) {
    CarryCount = 0;
    SkipDigits = false;
    return 0;
  }
  if (SkipDigits) {
    // The chunk held nothing but the over-long number's continuation: it
    // was written once already; keep dropping its digits.
    CarryCount = 0;
    return 1;
  }
  if (state.digits > limit) {
    CarryCount = 0;
    SkipDigits = true;
    return ConvAndWriteTextData(MinusFlag);
  }
  CarryCount = state.digits;
  return 1;
}

unsigned TextDecoder::SplitChunk(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end,
                                 ChunkPart* parts) {
  // A part ends at the byte r that ends a number which began behind a
  // non-digit within the part (so it is a number of its own: neither
  // carried nor an over-long one's continuation, whatever came before),
  // and that number is the part's last sample. The byte loop reaches r, and
  // the byte behind it, from any state (no digit belongs to a double-byte
  // character): r resets the sign, to minus if it is a '-', and takes the
  // byte behind it along when the two make a double-byte character. The
  // next part starts behind them, with that sign and nothing else carried.
  unsigned count = 0;
  std::uint32_t begin = from;
  bool minus = false;  // the first part's start state is the chunk's
  for (unsigned n = 1; n < kParseParts; ++n) {
    const auto target = from + static_cast<std::uint32_t>((std::uint64_t{end - from} * n) / kParseParts);
    std::uint32_t j = std::max(begin, target);
    while (j + 1 < end && (IsDigitByte(buf[j]) || !IsDigitByte(buf[j + 1]))) ++j;
    std::uint32_t r = j + 1;
    while (r < end && IsDigitByte(buf[r])) ++r;
    if (r >= end) break;
    const bool pair = IsSjisLeadByte(buf[r]) && IsSjisTrailByte(buf[r + 1]);
    const std::uint32_t next = r + (pair ? 2 : 1);
    if (next >= end) break;
    parts[count++] = {begin, r, minus};
    begin = next;
    minus = buf[r] == '-';
  }
  parts[count++] = {begin, end, minus};
  return count;
}

int TextDecoder::AppendSamples(const std::uint8_t* data, std::size_t len) {
  // As the samples' own writes would: up to the output's limit, in blocks.
  while (len > 0) {
    if (outLen_ + width_ > outRoom_ && RoomForSample() == 0) return 0;
    const std::size_t take = std::min(len, (outRoom_ - outLen_) / width_ * width_);
    std::memcpy(outBuff_.get() + outLen_, data, take);
    outLen_ += take;
    data += take;
    len -= take;
  }
  return 1;
}

int TextDecoder::ParseSpan(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end, SpanState& span,
                           SpanOut& sink, bool closed, std::uint64_t T, std::uint64_t& stepsLeft,
                           std::vector<std::uint32_t>* marks) {
  const bool eight = TextResolution == 8;
  const std::uint32_t limit = eight ? 3 : 5;
  std::uint32_t i = from;
  std::uint32_t digits = span.digits;
  // The number's value is built while its digits are scanned; only numbers
  // of at most limit digits use it, so wrapping beyond that is harmless.
  std::uint32_t value = span.value;
  bool minus = span.minus;
  bool SkipDigits = span.skipDigits;
  int ok = 1;
  // Progress is recomputed on every (T+1)-th step; k counts the steps left
  // before the next such step. Marks are taken in its place.
  std::uint64_t k = stepsLeft;
  const auto step = [this, marks](std::uint32_t at) {
    if (marks != nullptr) {
      marks->push_back(at);
    } else {
      Progress(at);
    }
  };

  // The output block is kept in locals here: stores through a byte pointer
  // would otherwise force the members to be reloaded after every sample.
  std::uint8_t* out = sink.data;  // another one after a block was sent
  std::size_t outLen = sink.len;
  std::size_t outRoom = sink.room;
  const std::size_t width = eight ? 1 : 2;
  const auto emit = [&]() __attribute__((always_inline)) -> int {
    std::int32_t sample;
    if (digits > limit) {
      sample = eight ? (minus ? 0 : 255) : (minus ? -32768 : 32767);
    } else if (eight) {
      sample = minus ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(value, 255));
    } else {
      const auto v = static_cast<std::int32_t>(value);
      sample = std::clamp(minus ? -v : v, -32768, 32767);
    }
    if (outLen + 2 > outRoom) [[unlikely]] {
      // A part's own buffer holds a chunk's samples (they take no more
      // bytes than the text); it is never full.
      if (sink.own) return 0;
      outLen_ = outLen;
      const int r = PutSampleSlow(sample);
      out = outBuff_.get();
      outLen = outLen_;
      outRoom = outRoom_;
      return r;
    }
    out[outLen] = static_cast<std::uint8_t>(sample);
    out[outLen + 1] = static_cast<std::uint8_t>(sample >> 8);
    outLen += width;
    return 1;
  };
  const TextScanKernel kernel = ScanKernel;
  while (i < end) {
    if (kernel != nullptr && digits == 0 && !SkipDigits) {
      ScanState state{i, k, outLen, minus};
      kernel(buf, end, out, outRoom, eight, state);
      if (state.i != i) {
        i = state.i;
        k = state.k;
        outLen = state.outLen;
        minus = state.minus;
        continue;
      }
    }
    const std::uint8_t c = buf[i];
    if (IsDigitByte(c)) {
      if (digits == 0) value = 0;
      std::uint32_t j = i;
      do {
        value = value * 10 + (buf[j] - '0');
        ++j;
      } while (j < end && IsDigitByte(buf[j]));
      // Each digit is one step.
      std::uint64_t steps = j - i;
      std::uint32_t at = i;
      while (steps > k) {
        at += static_cast<std::uint32_t>(k);
        step(at);
        steps -= k + 1;
        ++at;
        k = T;
      }
      k -= steps;
      digits += j - i;
      i = j;
      continue;
    }
    if (k == 0) {
      step(i);
      k = T;
    } else {
      --k;
    }
    if (SkipDigits) {
      // The first non-digit after an over-long number's continuation ends it
      // and has no effect of its own.
      SkipDigits = false;
      minus = false;
      digits = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      if (digits > 0) {
        ok = emit();
        minus = true;
        digits = 0;
      } else {
        minus = !minus;
      }
      ++i;
    } else if (IsSjisLeadByte(c) && IsSjisTrailByte(buf[i + 1])) {
      if (digits > 0) ok = emit();
      minus = false;
      digits = 0;
      i += 2;
    } else {
      if (digits > 0) {
        ok = emit();
        digits = 0;
        minus = false;
      }
      ++i;
    }
    if (ok == 0) break;
  }
  // A part that ends at a number's end writes that number as its last.
  if (ok != 0 && closed && digits > 0) ok = emit();
  if (closed) digits = 0;
  sink.data = out;
  sink.len = outLen;
  sink.room = outRoom;
  span = {digits, value, minus, SkipDigits};
  stepsLeft = k;
  return ok;
}

std::uint64_t TextDecoder::PartProgress(const std::uint8_t* buf, std::uint32_t begin,
                                        const std::vector<std::uint32_t>& marks, std::uint64_t partLeft,
                                        std::uint64_t T, std::uint64_t k) {
  // The part took marks.size() * kMarkSteps steps and kMarkSteps - 1 -
  // partLeft more. Its step s (from 0) is a progress step when s = k + j (T + 1);
  // mark m is its step (m + 1) kMarkSteps - 1, and the steps between two
  // marks are found by the byte loop's own stepping (a part starts no
  // over-long number's continuation, so every step is a digit, a '-', a
  // double-byte character or another byte).
  const std::uint64_t steps = marks.size() * kMarkSteps + (kMarkSteps - 1 - partLeft);
  for (std::uint64_t s = k; s < steps; s += T + 1) {
    const std::uint64_t m = (s + 1) / kMarkSteps;  // marks at or before s
    std::uint32_t at = begin;
    std::uint64_t from = 0;
    if (m > 0) {
      at = marks[m - 1];
      from = m * kMarkSteps - 1;
    }
    for (; from < s; ++from) {
      at += (IsSjisLeadByte(buf[at]) && IsSjisTrailByte(buf[at + 1])) ? 2 : 1;
    }
    Progress(at);
  }
  // The steps left after the part.
  if (steps <= k) return k - steps;
  return T - (steps - k - 1) % (T + 1);
}

int TextDecoder::ConvAndWriteTextData(std::uint32_t start, std::uint32_t digits, bool negative) {
  const std::uint32_t limit = TextResolution == 8 ? 3 : 5;
  if (digits > limit) return ConvAndWriteTextData(negative);
  std::int32_t value = 0;
  for (std::uint32_t k = 0; k < digits; ++k) value = value * 10 + (chunk_[start + k] - '0');
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : std::min(value, 255));
  if (negative) value = -value;
  return WriteDataToFile(std::clamp(value, -32768, 32767));
}

int TextDecoder::ConvAndWriteTextData(bool negative) {
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : 255);
  return WriteDataToFile(negative ? -32768 : 32767);
}

int TextDecoder::WriteDataToFile(std::int32_t value) {
  width_ = TextResolution == 8 ? 1 : 2;
  return PutSample(value);
}

int TextDecoder::RoomForSample() {
  if (outLength_ + outLen_ + width_ > kMaxWavFileLength) {
    TraceOut("※　WAVファイルの大きさが上限を超えます。WriteDataToFile()\n");
    return 0;
  }
  if (outLen_ + width_ > outBuffSize_ && !SendOutput()) return 0;
  return 1;
}

int TextDecoder::PutSampleSlow(std::int32_t value) {
  if (RoomForSample() == 0) return 0;
  outBuff_[outLen_] = static_cast<std::uint8_t>(value);
  outBuff_[outLen_ + 1] = static_cast<std::uint8_t>(value >> 8);
  outLen_ += width_;
  return 1;
}

void TextDecoder::ResetOutput(std::uint64_t length) {
  outLength_ = length;
  outLen_ = 0;
  outRoom_ = length >= kMaxWavFileLength ? 0 : std::min<std::uint64_t>(outBuffSize_, kMaxWavFileLength - length);
}

int TextDecoder::SendOutput() {
  if (!outSpare_) return FlushOutput();
  if (!WaitForWrite()) return 0;
  if (outLen_ == 0) return 1;
  const std::size_t len = outLen_;
  std::swap(outBuff_, outSpare_);
  writingLen_ = len;
  ResetOutput(outLength_ + len);
  try {
    writing_ = writer_.Run([file = OutFile, data = outSpare_.get(), len] {
      try {
        if (file == nullptr) return false;
        file->Write(data, len);
        return true;
      } catch (const FileException&) {
        return false;
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the block is written here.
    std::promise<bool> done;
    bool ok = OutFile != nullptr;
    try {
      if (ok) OutFile->Write(outSpare_.get(), len);
    } catch (const FileException&) {
      ok = false;
    }
    done.set_value(ok);
    writing_ = done.get_future();
  }
  return 1;
}

int TextDecoder::WaitForWrite() {
  if (!writing_.valid()) return 1;
  const bool ok = writing_.get();
  const std::size_t len = writingLen_;
  writingLen_ = 0;
  if (!ok) {
    // The block being filled goes with the failed one.
    ResetOutput(outLength_ - len);
    TraceOut("※　ファイルの書き込みに失敗。WriteDataToFile()\n");
    return 0;
  }
  SampleCount += len / width_;
  return 1;
}

int TextDecoder::FlushOutput() {
  if (!WaitForWrite()) return 0;
  if (outLen_ == 0) return 1;
  const std::size_t len = outLen_;
  ResetOutput(outLength_);
  try {
    if (OutFile == nullptr) throw FileException(FileException::invalidFile, 0, {});
    OutFile->Write(outBuff_.get(), len);
  } catch (const FileException&) {
    TraceOut("※　ファイルの書き込みに失敗。WriteDataToFile()\n");
    return 0;
  }
  SampleCount += len / width_;
  ResetOutput(outLength_ + len);
  return 1;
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
