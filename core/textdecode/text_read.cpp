#include "core/textdecode/text_decoder.h"

// One input decoded: read in chunks of up to ReadBuffSize bytes (the next
// block read on a thread while a chunk is parsed), a number cut by a chunk
// end carried into the next.

#include <algorithm>
#include <cstring>
#include <future>
#include <new>
#include <system_error>

#include "core/text/trace.h"
#include "platform/sys/memory.h"

namespace sonalt {

TextDecoder::TextDecoder(TextRunWindow* runWindow, std::uint32_t readBuffSize)
    : ReadBuffSize(readBuffSize), window(runWindow) {
  ReadBuff.reset(new (std::nothrow) std::uint8_t[kHeadroom + std::size_t{ReadBuffSize} + 1]);
  // Small buffers (tests, fuzzing) read in line: a thread per chunk of a
  // few bytes would cost more than the read.
  if (ReadBuffSize >= kReadAheadFrom) {
    aheadBuff.reset(new (std::nothrow) std::uint8_t[kHeadroom + std::size_t{ReadBuffSize} + 1]);
    outSpare.reset(new (std::nothrow) std::uint8_t[kAheadOutBuffSize + 2]);
    if (outSpare) outBuffSize = kAheadOutBuffSize;
  }
  outBuff.reset(new (std::nothrow) std::uint8_t[outBuffSize + 2]);  // a 16-bit store may pass the end by one
  if (!ReadBuff || !outBuff) {
    TraceOut("※　メモリを確保できません。TextDecoder\n");
    return;
  }
  ReadBuff[kHeadroom + ReadBuffSize] = 0;
}

int TextDecoder::DecodeOneFile(File* input) {
  if (input == nullptr || !ReadBuff || !outBuff) {
    TraceOut("※　引数が無効。DecodeOneFile()\n");
    return 0;
  }
  width = TextResolution == 8 ? 1 : 2;
  std::uint64_t length = 0;
  try {
    length = input->GetLength();
    ResetOutput(OutFile != nullptr ? OutFile->GetPosition() : 0);
  } catch (const FileException& error) {
    TraceFileError(error);
    return 0;
  }
  ProgBase = static_cast<double>(window ? window->GetPos() : 0);
  ReadTotal = 0;
  readFailed = false;
  FileLength = length;

  // Chunk k is the digits carried from chunk k-1, then the next up to
  // ReadBuffSize - carry bytes of the input. The input is read in blocks
  // into the space behind a headroom: the bytes of a block that did not fit
  // its chunk (at most the carry) and the carried digits go in front of the
  // next block. With two buffers the next block is read on another thread
  // while this chunk is parsed; the chunks are the same either way.
  std::uint64_t remaining = length;
  std::uint8_t* blocks[2] = {ReadBuff.get(), aheadBuff ? aheadBuff.get() : ReadBuff.get()};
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
      readFailed = true;
      // A failed read loses the chunk it was for.
      if (block.failed) break;
    }
    const std::uint32_t avail = pendingLen + static_cast<std::uint32_t>(block.got);
    if (avail == 0) break;
    std::uint8_t* const chunkAt = blocks[at] + kHeadroom - pendingLen - CarryCount;
    std::memcpy(chunkAt, carried, CarryCount);
    std::memcpy(chunkAt + CarryCount, pending, pendingLen);
    const std::uint32_t take = std::min(ReadBuffSize - CarryCount, avail);
    const std::uint32_t end = CarryCount + take;
    pendingLen = avail - take;
    std::memcpy(pending, chunkAt + end, pendingLen);
    chunkAt[end] = 0;  // the byte the parser may look at behind the chunk
    chunk = chunkAt;

    wanted = request();
    const int other = blocks[1] != blocks[0] ? 1 - at : at;
    if (other != at && wanted > 0) {
      try {
        next = reader.Run([input, dst = blocks[other] + kHeadroom, wanted] {
          return ReadBlock(input, dst, wanted);
        });
      } catch (const std::system_error&) {
        next = {};  // no thread to spare: read after the parse
      }
    }

    result = ParseTextBuff(CarryCount, end, SkipDigits);
    ReadTotal += take;
    if (result == 0) break;
    std::memcpy(carried, chunkAt + end - CarryCount, CarryCount);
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
  if (readFailed) {
    result = 0;
    CarryCount = 0;
  }
  // The input ended inside a number: it is the last sample, as if a
  // separator followed (files that end without a line break keep it).
  // Not so at a stop, where the carry is only the number's start.
  if (result != 0 && CarryCount != 0 && !SkipDigits && !Stopped) {
    chunk = carried;
    result = ConvAndWriteTextData(0, CarryCount, MinusFlag);
    MinusFlag = false;
  }
  if (!FlushOutput()) result = 0;

  const double end = std::min(ProgBase + ProgSpan, 100.0);
  if (window) window->SetPos(static_cast<int>(end));
  return result;
}

void TextDecoder::PopulateBuffers(std::uint32_t firstRead, std::uint64_t length) {
  if (populated || !aheadBuff || !outSpare) return;
  populated = true;
  // The first block is read before anything else can go on: its pages are
  // made ready in three parts at once (faults on different threads run side
  // by side), this thread's part first, so that its read mostly copies. The
  // other buffers get theirs on the helper threads meanwhile, and only as
  // much as this input can use: a number and its separator take two bytes
  // at least, so the samples take no more bytes than the text.
  // The addresses are taken here: the parse swaps the output buffers.
  std::uint8_t* const first = ReadBuff.get() + kHeadroom;
  const std::size_t third = firstRead / 3;
  std::uint8_t* const ahead = length > firstRead ? aheadBuff.get() : nullptr;
  const std::size_t blockBytes = kHeadroom + std::size_t{ReadBuffSize} + 1;
  const std::size_t outBytes = kAheadOutBuffSize + 2;
  const std::size_t outUse = static_cast<std::size_t>(std::min<std::uint64_t>(length + 2, 2 * outBytes));
  std::uint8_t* const out = outBuff.get();
  std::uint8_t* const spare = outSpare.get();
  try {
    reader.Post([first, third, ahead, blockBytes] {
      PopulatePages(first + third, third);
      if (ahead != nullptr) PopulatePages(ahead, blockBytes);
    });
    writer.Post([first, third, firstRead, out, spare, outBytes, outUse] {
      PopulatePages(first + 2 * third, firstRead - 2 * third);
      PopulatePages(out, std::min(outUse, outBytes));
      if (outUse > outBytes) PopulatePages(spare, outUse - outBytes);
    });
    // The parts' threads start while the first block is read.
    if (PartsOnThreads && length > kThreadedPartsFrom) {
      for (JobQueue& parser : parsers) parser.Post([] {});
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

}  // namespace sonalt
