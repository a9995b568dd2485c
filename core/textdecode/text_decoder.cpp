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
    if (FileExists(outPath)) {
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
    written_.insert(outPath);
    const bool ok = DecodeToOutput(*input, *output, header, inputPath) != 0 && !Stopped;
    if (!ok && !Stopped) ++Failures;
    if (window_) window_->FileDone(outPath, ok);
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
  PopulateBuffers(wanted);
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

void TextDecoder::PopulateBuffers(std::uint32_t firstRead) {
  if (populated_ || !aheadBuff_ || !outSpare_) return;
  populated_ = true;
  // The first block is read before anything else can go on; its second
  // half gets its pages on the reader's thread meanwhile, and the buffers
  // used later on the threads that wait now.
  // The addresses are taken here: the parse swaps the output buffers.
  std::uint8_t* const first = ReadBuff.get() + kHeadroom;
  const std::size_t half = firstRead / 2;
  std::uint8_t* const ahead = aheadBuff_.get();
  const std::size_t blockBytes = kHeadroom + std::size_t{ReadBuffSize} + 1;
  std::uint8_t* const out = outBuff_.get();
  std::uint8_t* const spare = outSpare_.get();
  const std::size_t outBytes = kAheadOutBuffSize + 2;
  try {
    (void)reader_.Run([first, half, firstRead, ahead, blockBytes] {
      PopulatePages(first + half, firstRead - half);
      PopulatePages(ahead, blockBytes);
    });
    (void)writer_.Run([out, spare, outBytes] {
      PopulatePages(out, outBytes);
      PopulatePages(spare, outBytes);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the pages come as they are first written.
  }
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
  const bool eight = TextResolution == 8;
  const std::uint32_t limit = eight ? 3 : 5;
  std::uint32_t i = CarryCount;
  std::uint32_t digits = CarryCount;  // carried digits count as collected
  // The number's value is built while its digits are scanned; only numbers
  // of at most limit digits use it, so wrapping beyond that is harmless.
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < CarryCount; ++k) value = value * 10 + (buf[k] - '0');
  bool minus = MinusFlag;
  int ok = 1;
  // Progress is recomputed on every (T+1)-th step; k counts the steps left
  // before the next such step.
  const std::uint64_t T = std::min<std::uint64_t>(FileLength, end) / 10;
  std::uint64_t k = T;

  // The output block is kept in locals here: stores through a byte pointer
  // would otherwise force the members to be reloaded after every sample.
  std::uint8_t* out = outBuff_.get();  // another one after a block was sent
  std::size_t outLen = outLen_;
  std::size_t outRoom = outRoom_;
  const std::size_t width = width_;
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
        Progress(at);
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
      Progress(i);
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
  MinusFlag = minus;
  outLen_ = outLen;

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
  if (digits > limit) {
    CarryCount = 0;
    SkipDigits = true;
    return ConvAndWriteTextData(MinusFlag);
  }
  CarryCount = digits;
  return 1;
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

int TextDecoder::PutSampleSlow(std::int32_t value) {
  if (outLength_ + outLen_ + width_ > kMaxWavFileLength) {
    TraceOut("※　WAVファイルの大きさが上限を超えます。WriteDataToFile()\n");
    return 0;
  }
  if (outLen_ + width_ > outBuffSize_ && !SendOutput()) return 0;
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
