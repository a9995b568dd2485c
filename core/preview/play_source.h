#pragma once
// What one raw-file conversion sounds like: the frames a player gets from
// the WAV file 実行 or convert writes, from any frame on, without writing
// it. Formats a sound server takes as they are (PCM of 8 to 32 bits, 32-bit
// float, in either byte order, u-law, A-law, up to 16 channels) are the data
// chunk's bytes (DataView); the rest (MS ADPCM, 64-bit float, AIFF's signed
// 8-bit) is the exact header and data decoded by libsndfile from memory, as
// players decode it: to 16-bit (ADPCM to every frame, the last, shorter
// block's too), 64-bit float to 32-bit float. The sound output, the window and
// the command line are the callers'; this only produces frames. One object
// serves one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/convert/conversion_stream.h"
#include "core/preview/data_view.h"
#include "core/wave/wave_layout.h"

namespace sonalt::preview {

// How a player takes the samples: as in WAV files, 8-bit PCM is unsigned
// and wider PCM signed.
enum class PlayEncoding { pcm, ieeeFloat, ulaw, alaw };

// What a player is fed: interleaved frames, little-endian unless Order
// says big (AIFF's PCM and float, which sound servers take as they are).
struct PlayFormat {
  std::uint32_t Rate = 0;
  std::uint32_t Channels = 0;
  std::uint32_t Bits = 16;  // pcm 8, 16, 24 or 32; float 32; u-law and A-law 8
  PlayEncoding Encoding = PlayEncoding::pcm;
  // The WAV header's speakers for more than two channels; 0 for one or two
  // (mono, front left and right), which need none.
  std::uint32_t ChannelMask = 0;
  ByteOrder Order = ByteOrder::little;
  std::uint32_t FrameBytes() const { return Channels * Bits / 8; }
  bool operator==(const PlayFormat&) const = default;
};

enum class PlayOpenError {
  emptyData,   // the leading-delete count leaves no bytes
  tooLarge,    // no WAV file can hold it
  undecodable, // libsndfile refused the header and data (its words in the detail)
};

class PlaySource {
 public:
  // Any conversion 実行 and convert write, planned for input's length (RF64
  // where they do). A skip that leaves nothing is emptyData; a format or
  // offset the header refuses is undecodable with the layout's words.
  // input must outlive the source. MS ADPCM is decoded in windows of
  // adpcmWindowBlocks blocks (a RIFF file each, to libsndfile), whatever
  // the container written, and to its last frame.
  // 1 GiB of stereo blocks: the RIFF size and libsndfile's int counts of
  // blocks and samples stay far from their limits.
  static constexpr std::uint64_t kAdpcmWindowBlocks = 1 << 20;
  static std::unique_ptr<PlaySource> Open(const ByteSource& input, const Conversion& conversion,
                                          PlayOpenError& error, std::string& detail,
                                          std::uint64_t adpcmWindowBlocks = kAdpcmWindowBlocks);
  virtual ~PlaySource() = default;

  const PlayFormat& Format() const { return format; }
  std::uint64_t Frames() const { return frames; }
  // The WAV file's header bytes as 実行 writes them.
  std::span<const std::uint8_t> HeaderBytes() const { return {header, headerBytes}; }
  const DataView& Data() const { return *data; }

  // The next frame Read gives; Seek clamps to Frames().
  std::uint64_t Position() const { return position; }
  virtual bool Seek(std::uint64_t frame) = 0;
  // Whole frames from Position() on into out; the bytes given, 0 at the
  // end or when the input could not be read.
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;

 protected:
  PlaySource() = default;

  std::unique_ptr<DataView> data;
  PlayFormat format;
  std::uint64_t frames = 0;
  std::uint64_t position = 0;
  std::uint8_t header[kMaxWaveHeaderBytes] = {};
  std::size_t headerBytes = 0;
};

}  // namespace sonalt::preview
