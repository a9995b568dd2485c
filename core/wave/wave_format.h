#pragma once
// The sample formats a conversion can declare, and the `fmt ` chunk of each.
// Nothing is encoded: the format only tells readers how to take the bytes.
// Containers (plain RIFF, RF64) are wave_layout.h's; the panel's five states
// keep their own record, CWaveHeader, whose bytes the chunks here repeat.
//
//   pcm        8 | 16 | 24 | 32 bits
//   ieeeFloat  32 | 64 bits
//   ulaw, alaw 8 bits
//   adpcm      4 bits, stereo (the Microsoft ADPCM layout of the panel);
//              mono or stereo with a block align of its own
//   channels   1..16, any rate that fits 32 bits
//
// Plain chunks where every reader takes them (PCM up to 16 bits and two
// channels, float, u-law and A-law up to two channels); more than two
// channels, or PCM beyond 16 bits, use WAVE_FORMAT_EXTENSIBLE with the
// sub-format's GUID and a channel mask.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonalt {

enum class SampleEncoding { pcm, adpcm, ulaw, alaw, ieeeFloat };

// The order of a sample's bytes, for PCM of 16 bits and more and float.
enum class ByteOrder { little, big };

inline constexpr std::uint16_t kMaxWaveChannels = 16;

// Format tags (mmreg.h); the sub-format GUIDs of the extensible form carry
// the same numbers in their first two bytes.
inline constexpr std::uint16_t kTagPcm = 0x0001;
inline constexpr std::uint16_t kTagAdpcm = 0x0002;
inline constexpr std::uint16_t kTagIeeeFloat = 0x0003;
inline constexpr std::uint16_t kTagAlaw = 0x0006;
inline constexpr std::uint16_t kTagUlaw = 0x0007;
inline constexpr std::uint16_t kTagExtensible = 0xFFFE;

// KSDATAFORMAT_SUBTYPE_*: the format tag's two bytes, then these 14
// ({xxxxxxxx-0000-0010-8000-00AA00389B71} as stored).
inline constexpr std::array<std::uint8_t, 14> kSubFormatGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WaveFormat {
  SampleEncoding Encoding = SampleEncoding::pcm;
  std::uint16_t Bits = 16;
  std::uint16_t Channels = 2;
  std::uint32_t SampleRate = 44100;
  // Bytes per second as declared; none takes DerivedByteRate.
  std::optional<std::uint32_t> ByteRate;
  // WAV declares little-endian samples only; AIFF big-endian ones, AIFF-C
  // little-endian PCM too ('sowt').
  ByteOrder Order = ByteOrder::little;
  // 8-bit PCM: two's complement, -128..127 (AIFF's), not WAV's 0..255
  // around 128.
  bool SignedBytes = false;
  // MS-ADPCM's block, all channels' bytes; 0: the panel's (1024 stereo).
  // Data that other encoders wrote comes in blocks of their own size.
  std::uint16_t AdpcmBlockAlign = 0;

  bool operator==(const WaveFormat&) const = default;
};

// The fmt chunk's format tag of an encoding (the plain form's).
std::uint16_t TagOf(SampleEncoding encoding);

// "pcm", "adpcm", "ulaw", "alaw", "float": the names the command line takes.
std::string_view EncodingName(SampleEncoding encoding);
std::optional<SampleEncoding> EncodingOfName(std::string_view name);

// Why the samples are no format at all ("u-law samples are 8 bits, not 16"),
// whatever the container; nothing when they are one.
std::optional<std::string> EncodingProblem(const WaveFormat& format);

// Why a WAV file cannot declare the format (an EncodingProblem, big-endian
// or signed 8-bit samples, a byte rate beyond 32 bits), or nothing when it
// can.
std::optional<std::string> FormatProblem(const WaveFormat& format);

// The block align of the fmt chunk: channels x bits / 8; for ADPCM its
// AdpcmBlockAlign, else the block of 1024 bytes (stereo) or 512 (mono).
std::uint32_t FmtBlockAlign(const WaveFormat& format);

// MS-ADPCM: each channel's block head (predictor, delta, two samples), and
// the samples per channel of a block of blockAlign bytes: the head's two,
// then two per byte of mono nibbles or one per byte of stereo ones.
inline constexpr std::uint32_t kAdpcmBlockHeadPerChannel = 7;
constexpr std::uint32_t AdpcmSamplesPerBlock(std::uint32_t blockAlign, std::uint32_t channels) {
  const std::uint32_t head = kAdpcmBlockHeadPerChannel * channels;
  return channels == 0 || blockAlign < head ? 0 : (blockAlign - head) * 2 / channels + 2;
}
// The largest block align the fmt chunk's 16-bit samples per block allow
// for one channel.
inline constexpr std::uint16_t kMaxAdpcmBlockAlign = 32768;

// The unit the data is padded to: one sample frame, as for the five states;
// 1 for ADPCM (the panel's "1byte"), whose data ends where it ends.
std::uint32_t PadAlign(const WaveFormat& format);

// Bytes per second when none is given: block align x rate; for ADPCM the
// rate itself, as the panel derives it, or with a block align of its own
// the blocks' bytes per second. 64-bit: FormatProblem refuses a
// result beyond 32 bits.
std::uint64_t DerivedByteRate(const WaveFormat& format);
std::uint32_t EffectiveByteRate(const WaveFormat& format);

// Samples per channel in a data chunk of that size (the ds64 sample count):
// whole frames; for ADPCM whole blocks (1012 samples in the panel's) and the
// samples of a last, shorter block.
std::uint64_t SampleFrames(const WaveFormat& format, std::uint64_t dataSize);

enum class FmtForm { plain, extensible, adpcm };
FmtForm FmtFormOf(const WaveFormat& format);

// The extensible form's speaker mask: the usual layouts up to 7.1, then one
// more speaker position per channel.
std::uint32_t ChannelMask(std::uint16_t channels);

// The whole chunk, id and size included: 24 bytes for plain PCM, 26 for
// plain float / u-law / A-law (cbSize 0), 48 extensible, 58 ADPCM.
std::size_t FmtChunkBytes(const WaveFormat& format);
inline constexpr std::size_t kMaxFmtChunkBytes = 58;

// Writes the chunk at the start of out (at least FmtChunkBytes bytes) and
// returns its length. The format must have no FormatProblem.
std::size_t WriteFmtChunk(const WaveFormat& format, std::span<std::uint8_t> out);

}  // namespace sonalt
