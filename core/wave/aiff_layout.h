#pragma once
// The AIFF and AIFF-C header of one output, as pure functions: the format
// declared as it is, nothing encoded. Every field is big-endian.
//
//   AIFF    "FORM" size "AIFF", "COMM" 18 (channels, frames, bits, rate as
//           an 80-bit extended float), "SSND" size, offset 0, block size 0
//           the data; for big-endian PCM and signed 8-bit PCM
//   AIFF-C  "FORM" size "AIFC", "FVER" 4 (version 1), "COMM" with the
//           compression type and its name, "SSND" as above; for what plain
//           AIFF cannot say: 'sowt' little-endian PCM, 'fl32' and 'fl64'
//           big-endian float, 'ulaw', 'alaw'
//
// The lower-case types are those libsndfile, sox and ffmpeg all read
// (sox reads no 'ulaw' or 'alaw' at all). Data of odd size is followed by
// a zero pad byte that the SSND size leaves out and the FORM size counts,
// as IFF wants every chunk to start at an even offset. Sizes are 32 bits:
// a file beyond the FORM size's 4 GiB cannot be written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/wave/wave_format.h"

namespace sonalt {

inline constexpr std::uint64_t kFormSizeLimit = 0xFFFFFFFFu;
inline constexpr std::uint32_t kAifcVersion1 = 0xA2805140u;  // FVER's timestamp of AIFF-C version 1
inline constexpr std::size_t kExtendedBytes = 10;            // sign and exponent 16 bits, mantissa 64
// FORM head, FVER, COMM head and its 18 + 4 bytes, the longest name's
// pstring, SSND head with offset and block size.
inline constexpr std::size_t kMaxAiffHeaderBytes = 12 + 12 + 8 + 22 + 22 + 16;

// No compression type: plain AIFF.
struct AiffCompression {
  std::array<char, 4> Type{};
  std::string_view Name;  // the pstring after it
};

// Why an AIFF file cannot declare the format (ADPCM, unsigned 8-bit,
// little-endian float), or nothing when it can.
std::optional<std::string> AiffFormatProblem(const WaveFormat& format);

// The AIFF-C compression of the format; none for plain AIFF. The format
// must have no AiffFormatProblem.
std::optional<AiffCompression> AiffCompressionOf(const WaveFormat& format);

// Bytes before the data: 54 for plain AIFF, more for AIFF-C by the
// compression's name.
std::size_t AiffHeaderBytes(const WaveFormat& format);

// The pad byte after data of odd size.
constexpr std::uint32_t AiffPadBytes(std::uint64_t dataSize) { return static_cast<std::uint32_t>(dataSize & 1); }

// The FORM chunk's size for dataSize bytes of data: everything after its
// first 8 bytes, the pad byte included.
std::uint64_t FormSize(const WaveFormat& format, std::uint64_t dataSize);

// Whether dataSize bytes of data fit the FORM size's 32 bits.
bool FitsAiff(const WaveFormat& format, std::uint64_t dataSize);

// The data size a stream of unknown length declares: the most whole
// frames that fit, so that readers take the data to its end (libsndfile,
// and ffmpeg from a pipe; sox takes the declared size). Its FORM size is
// 0xFFFFFFFF, which tells the reader here to take the data to the end.
std::uint64_t AiffUnknownDataSize(const WaveFormat& format);

// The sample rate as an 80-bit extended float (exact for every 32-bit
// rate; 0 is all zeros), and back: the rate rounded down to an integer,
// none for a negative, infinite or out-of-range value.
void PutExtended(std::uint8_t* dest, std::uint32_t rate);
std::optional<std::uint32_t> ExtendedToRate(const std::uint8_t* extended);

// Renders the header for dataSize bytes of data (none: a stream of unknown
// length) into out and returns AiffHeaderBytes. The format must have no
// AiffFormatProblem and dataSize must fit.
std::size_t WriteAiffHeader(const WaveFormat& format, std::optional<std::uint64_t> dataSize,
                            std::span<std::uint8_t> out);

}  // namespace sonalt
