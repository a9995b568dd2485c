#include "core/textdecode/text_decoder.h"

// The output writer: samples gathered in blocks, a full block written on a
// thread of its own while parsing goes on (with read-ahead), the samples
// counted once written, the WAV kept within kMaxWavFileLength.

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

#include "core/text/trace.h"
#include "core/textdecode/text_header.h"

namespace sonalt {

int TextDecoder::AppendSamples(const std::uint8_t* data, std::size_t len) {
  // As the samples' own writes would: up to the output's limit, in blocks.
  while (len > 0) {
    if (outLen + width > outRoom && RoomForSample() == 0) return 0;
    const std::size_t take = std::min(len, (outRoom - outLen) / width * width);
    std::memcpy(outBuff.get() + outLen, data, take);
    outLen += take;
    data += take;
    len -= take;
  }
  return 1;
}

int TextDecoder::WriteDataToFile(std::int32_t value) {
  width = TextResolution == 8 ? 1 : 2;
  return PutSample(value);
}

int TextDecoder::RoomForSample() {
  if (outLength + outLen + width > kMaxWavFileLength) {
    TraceOut("※　WAVファイルの大きさが上限を超えます。WriteDataToFile()\n");
    return 0;
  }
  if (outLen + width > outBuffSize && !SendOutput()) return 0;
  return 1;
}

int TextDecoder::PutSampleSlow(std::int32_t value) {
  if (RoomForSample() == 0) return 0;
  outBuff[outLen] = static_cast<std::uint8_t>(value);
  outBuff[outLen + 1] = static_cast<std::uint8_t>(value >> 8);
  outLen += width;
  return 1;
}

void TextDecoder::ResetOutput(std::uint64_t length) {
  outLength = length;
  outLen = 0;
  outRoom = length >= kMaxWavFileLength ? 0 : std::min<std::uint64_t>(outBuffSize, kMaxWavFileLength - length);
}

int TextDecoder::SendOutput() {
  if (!outSpare) return FlushOutput();
  if (!WaitForWrite()) return 0;
  if (outLen == 0) return 1;
  const std::size_t len = outLen;
  std::swap(outBuff, outSpare);
  writingLen = len;
  ResetOutput(outLength + len);
  try {
    writing = writer.Run([file = OutFile, data = outSpare.get(), len] {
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
      if (ok) OutFile->Write(outSpare.get(), len);
    } catch (const FileException&) {
      ok = false;
    }
    done.set_value(ok);
    writing = done.get_future();
  }
  return 1;
}

int TextDecoder::WaitForWrite() {
  if (!writing.valid()) return 1;
  const bool ok = writing.get();
  const std::size_t len = writingLen;
  writingLen = 0;
  if (!ok) {
    // The block being filled goes with the failed one.
    ResetOutput(outLength - len);
    TraceOut("※　ファイルの書き込みに失敗。WriteDataToFile()\n");
    return 0;
  }
  SampleCount += len / width;
  return 1;
}

int TextDecoder::FlushOutput() {
  if (!WaitForWrite()) return 0;
  if (outLen == 0) return 1;
  const std::size_t len = outLen;
  ResetOutput(outLength);
  try {
    if (OutFile == nullptr) throw FileException(FileException::invalidFile, 0, {});
    OutFile->Write(outBuff.get(), len);
  } catch (const FileException&) {
    TraceOut("※　ファイルの書き込みに失敗。WriteDataToFile()\n");
    return 0;
  }
  SampleCount += len / width;
  ResetOutput(outLength + len);
  return 1;
}

}  // namespace sonalt
