/*
 * Lists the chunks of a RIFF, RF64, BW64 or FORM file by hopping from head to head. The file's
 * first four bytes set the byte order of the sizes and whether a ds64 chunk can replace them. The
 * file's own head becomes the first entry and is corrected after the walk, once ds64 has been
 * read. A failed or short read ends the list and keeps what was found.
 */
#include "core/wave/chunk_list.h"

#include <cstring>

namespace sonalt {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
         static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
}
std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32; }

// The 8 bytes are the chunk's head, which its declared size leaves out.
ChunkEntry Entry(const std::uint8_t* id, std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  ChunkEntry e;
  std::memcpy(e.Id.data(), id, 4);
  e.Offset = offset;
  e.Size = size;
  e.PastEnd = offset + 8 + size > fileSize;
  return e;
}

}  // namespace

std::vector<ChunkEntry> ListChunks(std::uint64_t fileSize, const ReadAtFunction& readAt, std::size_t maxChunks) {
  std::vector<ChunkEntry> chunks;
  std::uint8_t head[12];
  if (fileSize < 12 || readAt(0, head) != 12) return chunks;
  const bool riff = std::memcmp(head, "RIFF", 4) == 0;
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
  const bool form = std::memcmp(head, "FORM", 4) == 0;
  if (!riff && !rf64 && !form) return chunks;
  const auto size32 = [form](const std::uint8_t* p) { return form ? Be32(p) : Le32(p); };
  // RF64's sizes of 0xFFFFFFFF are in ds64, the first chunk.
  std::uint64_t riffSize64 = 0;
  std::uint64_t dataSize64 = 0;
  bool haveDs64 = false;
  std::uint64_t at = 12;
  chunks.push_back(Entry(head, 0, size32(head + 4), fileSize));
  // The file's own head counts towards maxChunks, so 4096 leaves room for 4095 chunks.
  while (at + 8 <= fileSize && chunks.size() < maxChunks) {
    std::uint8_t chunk[8];
    if (readAt(at, chunk) != 8) break;
    std::uint64_t size = size32(chunk + 4);
    if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= 24) {
      std::uint8_t body[24];
      if (readAt(at + 8, body) == 24) {
        riffSize64 = Le64(body);
        dataSize64 = Le64(body + 8);
        haveDs64 = true;
      }
    }
    // Works only when ds64 came before data, as the walk does not go back. Without it the size
    // stays 0xFFFFFFFF.
    if (rf64 && haveDs64 && size == 0xFFFFFFFFu && std::memcmp(chunk, "data", 4) == 0) size = dataSize64;
    chunks.push_back(Entry(chunk, at, size, fileSize));
    // A size that runs past the end (a stream's 0xFFFFFFFF) ends the list.
    if (at + 8 + size >= fileSize) break;
    // The pad byte after an odd size is skipped but not listed: a 5-byte body moves at by 14.
    at += 8 + size + (size & 1);
  }
  if (rf64 && haveDs64 && chunks.front().Size == 0xFFFFFFFFu) {
    chunks.front().Size = riffSize64;
    // Entry judged the 32-bit placeholder, so the flag is worked out again from the real size.
    chunks.front().PastEnd = 8 + riffSize64 > fileSize;
  }
  return chunks;
}

}  // namespace sonalt
