#include "core/convert/convert_job.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/convert/bit_delay.h"
#include "core/convert/run_step.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::uint32_t kProgressHeaderBytes = 44;  // also for the 78-byte form
constexpr std::uint64_t kRiffSizeOffset = 4;

void CloseInput(ConvertJob& j) {
  if (j.InputOpen->load() == 1) {
    j.InputOpen->store(0);
    j.InputFile->Close();
  }
}

void CloseOutput(ConvertJob& j) {
  if (j.OutputOpen->load() == 1) {
    j.OutputOpen->store(0);
    j.OutputFile->Close();
  }
}

void AbortFiles(ConvertJob& j) noexcept {
  if (j.InputOpen->exchange(0) == 1) j.InputFile->Abort();
  if (j.OutputOpen->exchange(0) == 1) j.OutputFile->Abort();
}

// After an early stop the header still declares the full sizes. Make it
// describe the whole sample frames actually in the file, dropping a partial
// frame, so that readers see a valid, shorter WAV. False when the file has
// no header that could be made to tell the truth.
bool DescribeWrittenData(ConvertJob& j) noexcept {
  if (j.OutputOpen->load() != 1 || !j.OutputFile->IsOpen()) return false;
  try {
    File& out = *j.OutputFile;
    const std::uint64_t length = out.GetLength();
    if (length < j.HeaderBytes) return false;  // no complete header to mend
    std::uint64_t data = length - j.HeaderBytes;
    if (j.BlockAlign > 1) data -= data % j.BlockAlign;
    if (j.HeaderBytes + data < length) out.SetLength(j.HeaderBytes + data);
    if (j.Rf64) {
      std::array<std::uint8_t, kMaxWaveHeaderBytes> header{};
      const std::size_t n = WriteWaveHeader(DescribeWritten(j.Layout, data), header);
      out.Seek(0, File::SeekFrom::begin);
      out.Write(header.data(), n);
      return true;
    }
    std::uint8_t field[4];
    PutDwordLE(field, static_cast<std::uint32_t>(data + static_cast<std::uint64_t>(j.BaseSize)));
    out.Seek(static_cast<std::int64_t>(kRiffSizeOffset), File::SeekFrom::begin);
    out.Write(field, sizeof field);
    PutDwordLE(field, static_cast<std::uint32_t>(data));
    out.Seek(static_cast<std::int64_t>(j.HeaderBytes - 4), File::SeekFrom::begin);
    out.Write(field, sizeof field);
    return true;
  } catch (const FileException&) {
    TraceOut("※　ヘッダのサイズを書き直せませんでした。\n");
    return false;
  }
}

// Every way out but completion: mend the header and put the shorter file
// under its name; one that cannot be mended is discarded. Never throws.
void StopEarly(ConvertJob& j, ConvertOutcome outcome) noexcept {
  if (DescribeWrittenData(j) && j.OutputOpen->exchange(0) == 1) {
    try {
      j.OutputFile->Close();
    } catch (const FileException&) {
      j.OutputFile->Abort();
      TraceOut("※　途中までのファイルを出力名に置けませんでした。\n");
    }
  }
  AbortFiles(j);
  j.Outcome = outcome;
}

}  // namespace

int ProgressPosition(std::uint64_t position, std::uint64_t inputLength, std::uint32_t topDeleteSize) {
  const std::uint64_t divisor = inputLength + topDeleteSize + kProgressHeaderBytes;
  return static_cast<int>(position * 100u / divisor);
}

std::uint32_t ConvertThreadProc(ConvertJob* job) {
  ConvertJob& j = *job;
  ConvertSink& sink = *j.ProgressBar;
  std::uint32_t exitCode = 0;
  {
    // The owner's buffer when it keeps one for the run, else this file's.
    CopyBuffer own;
    if (j.Buffer == nullptr) own = AllocateCopyBuffer();
    std::uint8_t* const buffer = j.Buffer != nullptr ? j.Buffer : own.get();
    if (buffer == nullptr) {
      sink.ShowMessage(Text(MessageId::noCopyBuffer));
      StopEarly(j, ConvertOutcome::noBuffer);
      j.WorkerDone->store(1);
      return 0;
    }

    std::uint64_t remaining = j.InputLength - j.TopDeleteSize;
    sink.SetProgress(0);
    std::memset(j.StubBuf, 0, kStubBufBytes);
    std::uint16_t carry = 0;
    std::uint64_t written = j.HeaderBytes;  // the output's position, counted, not asked
    const unsigned bits = j.OffsetBits;

    // One span of data: read all of it, delay it, write it, report.
    // False when the input delivered fewer bytes. Without a delay too: the
    // kernel's own copy (copy_file_range) measured slower than reading and
    // writing, as our data does not start on a page of the output.
    auto copy = [&](std::size_t count) {
      if (j.InputFile->Read(buffer, count) < count) return false;
      if (bits != 0) {
        carry = DelayBits(std::span<std::uint8_t>(buffer, count), bits, carry);
        PutWordLE(j.StubBuf, carry);
      }
      j.OutputFile->Write(buffer, count);
      written += count;
      sink.SetProgress(ProgressPosition(written, j.InputLength, j.TopDeleteSize));
      return true;
    };

    try {
      if (j.TopDeleteSize != 0) j.InputFile->Seek(j.TopDeleteSize, File::SeekFrom::begin);  // a new file is at 0
      bool whole = true;
      for (; remaining >= kChunkBytes; remaining -= kChunkBytes) {
        if (!copy(kChunkBytes)) {
          whole = false;
          break;
        }
        if (j.CancelRequest->load() == 1) {
          own.reset();
          StopEarly(j, ConvertOutcome::cancelled);
          j.WorkerDone->store(1);
          return 0;
        }
      }
      if (whole && remaining > 0) whole = copy(static_cast<std::size_t>(remaining));
      if (!whole) {
        sink.ShowMessage(Text(MessageId::readFailed));
        own.reset();
        StopEarly(j, ConvertOutcome::shortRead);
        j.WorkerDone->store(1);
        return 0;
      }
      j.OutputFile->Write(j.StubBuf, std::min<std::size_t>(j.ExtraBytes, kStubBufBytes));
      CloseInput(j);
      CloseOutput(j);
      if (!j.OutputFile->Published()) sink.ShowMessage(NoSerialNameText(j.OutputFile->GetFilePath()));
      sink.SetProgress(100);
      j.Outcome = ConvertOutcome::completed;
    } catch (const FileException& e) {
      own.reset();
      if (j.CancelRequest->load() != 1 && e.cause != FileException::none) {
        std::string text(Text(MessageId::unexpectedError));
        text.append(FileCauseText(e.cause));
        sink.ShowMessage(text);
      }
      if (e.cause == FileException::none) exitCode = 1;
      StopEarly(j, ConvertOutcome::fileError);
    }
  }
  j.WorkerDone->store(1);
  return exitCode;
}

}  // namespace sonalt
