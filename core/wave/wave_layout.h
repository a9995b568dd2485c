#pragma once
// The layout of one WAV output: the container, the data chunk's exact size
// (the copied bytes, the bytes the bit delay pushes out, the padding) and
// the header's bytes, as pure functions. Writers of files and of standard
// output and the preview take the header and the sizes from here; the copy
// itself, names and messages are core/convert's.
//
//   riff   "RIFF" size "WAVE", fmt, "data" size: the panel's 44- and 78-byte
//          headers for its five states
//   rf64   "RF64" 0xFFFFFFFF "WAVE", "ds64" (64-bit RIFF size, data size,
//          sample count, no table), fmt, "data" 0xFFFFFFFF (EBU Tech 3306)
//
//   aiff   AIFF or AIFF-C (aiff_layout.h), for what a WAV file cannot
//          declare: big-endian and signed 8-bit samples
//
// A data chunk of odd size is the last chunk and gets no pad byte, as the
// five states have always been written; AIFF's SSND gets one.
//
// A stream of unknown length is a riff that declares 0xFFFFFFFF for the
// RIFF and the data size, as ffmpeg writes into pipes (sox writes sizes
// near 2 GiB); libsndfile and ffmpeg then read the data to its end, sox
// takes the declared size. It is a riff whatever the container choice:
// an RF64 without its sizes is refused by ffmpeg (ds64 all ones) or read
// as empty (ds64 zeros). Unless the choice is never, it keeps a JUNK chunk
// where ds64 goes, so that a seekable output can have its header made exact
// at the end, as RF64 if need be or if asked for, without moving the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/wave/aiff_layout.h"
#include "core/wave/wave_format.h"

namespace sonalt {

enum class Container { riff, rf64, aiff };

// The family of file asked for; a wav becomes riff or rf64.
enum class FileType { wav, aiff };

// "wav", "aiff": the names the command line takes.
std::string_view FileTypeName(FileType type);

// auto: RF64 only when the RIFF size would not fit 32 bits.
enum class ContainerChoice { automatic, always, never };

// The largest bit delay: the offset field's 0..16.
inline constexpr std::uint32_t kMaxOffsetBits = 16;

inline constexpr std::uint32_t kUnknownSize32 = 0xFFFFFFFFu;
inline constexpr std::uint64_t kRiffSizeLimit = 0xFFFFFFFFu;
inline constexpr std::size_t kDs64ChunkBytes = 36;  // id, size 28, three 64-bit sizes, table length 0
inline constexpr std::size_t kMaxWaveHeaderBytes = 12 + kDs64ChunkBytes + kMaxFmtChunkBytes + 8;
static_assert(kMaxAiffHeaderBytes <= kMaxWaveHeaderBytes, "one buffer holds either header");

// The bytes to copy from an input of inputSize: from skip on, at most
// length of them (all when none). Nothing when skip is at or beyond the end.
std::optional<std::uint64_t> CopiedLength(std::uint64_t inputSize, std::uint64_t skip,
                                          std::optional<std::uint64_t> length);

// The data chunk of dataLength copied bytes: the delay's 0, 1 or 2 bytes,
// then zeros up to a whole PadAlign of the format.
struct DataSizes {
  std::uint64_t DataLength = 0;
  std::uint32_t OffsetBytes = 0;
  std::uint32_t PadBytes = 0;
  std::uint64_t DataSize = 0;  // DataLength + OffsetBytes + PadBytes

  bool operator==(const DataSizes&) const = default;
};
DataSizes DataSizesOf(const WaveFormat& format, std::uint64_t dataLength, unsigned offsetBits);

struct WaveLayout {
  WaveFormat Format;
  Container Form = Container::riff;
  bool Ds64Room = false;                  // riff with a JUNK chunk in ds64's place
  std::optional<std::uint64_t> DataSize;  // none: unknown, a stream (riff or aiff)

  bool operator==(const WaveLayout&) const = default;
};

// Bytes before the data: 44 (plain PCM) or 78 (ADPCM) for a riff; 36 more
// for RF64 or the room kept for its ds64; AiffHeaderBytes for aiff.
std::size_t HeaderBytes(const WaveLayout& layout);

// The RIFF (or FORM) chunk's size: everything after its first 8 bytes.
std::uint64_t RiffSize(const WaveLayout& layout);

// The bytes after a data chunk of dataSize: AIFF's pad byte after odd data.
std::uint32_t TrailingBytes(const WaveLayout& layout, std::uint64_t dataSize);

// Renders the header into out and returns HeaderBytes. The layout comes
// from PlanWave or DescribeWritten.
std::size_t WriteWaveHeader(const WaveLayout& layout, std::span<std::uint8_t, kMaxWaveHeaderBytes> out);

// One conversion's output as the writers see it.
struct WaveRequest {
  WaveFormat Format;
  unsigned OffsetBits = 0;  // 0..16
  ContainerChoice Choice = ContainerChoice::automatic;  // wav only
  std::optional<std::uint64_t> DataLength;  // input bytes to copy; none: read to the end of a stream
  FileType Type = FileType::wav;
};

enum class PlanRefusal { none, format, offsetBits, tooLargeForRiff, tooLargeForAiff };

struct WavePlan {
  WaveLayout Layout;
  // None for a stream of unknown length: DataSizesOf at its end gives the
  // tail and padding to write.
  std::optional<DataSizes> Sizes;
  PlanRefusal Refusal = PlanRefusal::none;
  std::string Reason;  // the refusal in words, empty when there is none
};

WavePlan PlanWave(const WaveRequest& request);

// The layout that describes dataBytesWritten bytes of data (whole PadAlign
// units; a partial frame is dropped): after an early stop, or at the end of
// a stream into a seekable file. Its header has the same length as the one
// written first, so it goes over it; the file is then cut to HeaderBytes +
// DataSize. A riff with room for ds64 becomes RF64 when the size no longer
// fits or the choice is always; a riff without room that would not fit
// stays of unknown size, and so does an aiff beyond 4 GiB.
WaveLayout DescribeWritten(const WaveLayout& written, std::uint64_t dataBytesWritten,
                           ContainerChoice choice = ContainerChoice::automatic);

}  // namespace sonalt
