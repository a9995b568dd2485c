#pragma once
// The chunks of a WAV, RF64 or AIFF file in the order they stand, with
// where each starts and the size it declares: what `sonalt-cli info` shows.
// The readers (wave_reader.h, aiff_reader.h) find the data; this only lists,
// so a file whose chunks run past its end is listed as far as it goes.

#include <array>
#include <cstdint>
#include <vector>

#include "core/wave/wave_reader.h"

namespace sonalt {

struct ChunkEntry {
  std::array<char, 4> Id{};
  std::uint64_t Offset = 0;  // of its 8-byte head (0 for the file's own RIFF/RF64/FORM head)
  std::uint64_t Size = 0;    // as declared; an RF64 0xFFFFFFFF resolved through ds64
  bool PastEnd = false;      // its body runs past the file's end
};

// At most maxChunks entries: a file of a million tiny chunks is cut there.
std::vector<ChunkEntry> ListChunks(std::uint64_t fileSize, const ReadAtFunction& readAt,
                                   std::size_t maxChunks = 4096);

}  // namespace sonalt
