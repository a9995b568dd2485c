#pragma once
// Finds the data chunk of a WAV or RF64 file (or an AIFF's SSND: aiff_reader.h) for the way back from a WAV to
// the bytes it was made of. Chunks are walked, never a 44-byte header
// assumed: RIFF/RF64/BW64, ds64 (and its table), fmt (plain or extensible),
// data; every other chunk is skipped with its pad byte. Nothing is decoded
// and any format tag is taken; what the caller does with it is its own.
//
// The reader only reads chunk heads and the ds64 and fmt bodies, through a
// read-at function, so a file of any size costs a few small reads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/wave/wave_layout.h"

namespace sonalt {

struct WaveFmtFields {
  std::uint16_t FormatTag = 0;  // kTagExtensible stays; SubFormatTag says more
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t ByteRate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  // Extensible form only: the valid bits, the speaker mask and the tag in
  // the sub-format GUID (0 for a GUID outside the usual family).
  std::uint16_t ValidBits = 0;
  std::uint32_t ChannelMask = 0;
  std::uint16_t SubFormatTag = 0;

  bool operator==(const WaveFmtFields&) const = default;
};

struct WaveFileInfo {
  Container Form = Container::riff;
  WaveFmtFields Fmt;
  std::uint64_t DataOffset = 0;    // of the data's first byte
  std::uint64_t DataDeclared = 0;  // the data chunk's size as the header says
  std::uint64_t DataLength = 0;    // the bytes to take: declared, or what the file holds
  // The size field is 0xFFFFFFFF (a stream): the data runs to the end.
  bool SizeUnknown = false;
  // The header declares more data than the file holds: DataLength is what
  // is there, and the caller warns.
  bool CutShort = false;
};

enum class WaveReadError {
  none,
  readFailed,      // the read-at function gave fewer bytes than the file has
  notWav,          // no RIFF, RF64 or BW64 with WAVE, no FORM with AIFF or AIFC
  noDs64,          // RF64 whose 0xFFFFFFFF sizes no ds64 resolves
  badFmt,          // fmt shorter than 16 bytes or cut off by the file's end
  noFmt,           // data came before any fmt
  noData,          // the chunks end without data
  badComm,         // AIFF: COMM shorter than its fields or cut off
  noComm,          // AIFF: the chunks end without COMM
  badSsnd,         // AIFF: SSND shorter than its offset and block size, or its offset beyond it
  noSsnd,          // AIFF: the chunks end without SSND
};

// One text per error, for messages ("not a WAV file: no RIFF/WAVE header").
std::string_view WaveReadErrorText(WaveReadError error);

struct WaveReadResult {
  WaveReadError Error = WaveReadError::none;
  WaveFileInfo Info;  // valid when Error is none
};

// Reads count bytes at offset into dest; returns how many it read.
using ReadAtFunction = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> dest)>;

// A file that starts with "FORM" is read as AIFF (ReadAiffInfo).
// Reads of a chunk walk: n bytes at an offset when the file has them.
// Read is false when the file has not (a short file, no error) or when the
// read gives fewer (then ReadFailed() says so, and the caller reports it).
class BoundedReads {
 public:
  BoundedReads(std::uint64_t size, const ReadAtFunction& reader) : fileSize(size), readAt(reader) {}
  bool Read(std::uint64_t offset, std::uint8_t* dest, std::size_t n) {
    if (offset > fileSize || fileSize - offset < n) return false;
    if (readAt(offset, std::span<std::uint8_t>(dest, n)) == n) return true;
    readFailed = true;
    return false;
  }
  bool ReadFailed() const { return readFailed; }

 private:
  std::uint64_t fileSize;
  const ReadAtFunction& readAt;
  bool readFailed = false;
};

WaveReadResult ReadWaveInfo(std::uint64_t fileSize, const ReadAtFunction& readAt);

// The same over a file held in memory.
WaveReadResult ReadWaveInfo(std::span<const std::uint8_t> file);

}  // namespace sonalt
