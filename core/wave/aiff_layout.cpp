/*
 * Builds the bytes that stand before the sound data in an AIFF or AIFF-C file and works out the
 * sizes they declare. AiffCompressionOf decides between the two forms, and the length of COMM, the
 * header and the FORM chunk all follow from its answer. WriteAiffHeader takes its sizes from the
 * same functions, so what callers reserve and what it writes agree. Nothing is kept between calls,
 * but a format has to pass AiffFormatProblem before the other functions see it.
 */
#include "core/wave/aiff_layout.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::size_t kFormHeadBytes = 12;   // "FORM", size, "AIFF"/"AIFC"
constexpr std::size_t kChunkHeadBytes = 8;   // id, size
constexpr std::uint32_t kFverBody = 4;       // the timestamp
constexpr std::uint32_t kCommBody = 18;      // channels 2, frames 4, bits 2, rate 10
constexpr std::uint32_t kSsndFields = 8;     // offset, block size
// An 80-bit extended float stores its exponent plus this, so 2^0 is stored as 16383.
constexpr std::uint16_t kExtendedBias = 16383;

constexpr AiffCompression kSowt{{'s', 'o', 'w', 't'}, "little-endian"};
constexpr AiffCompression kFl32{{'f', 'l', '3', '2'}, "32-bit floating point"};
constexpr AiffCompression kFl64{{'f', 'l', '6', '4'}, "64-bit floating point"};
constexpr AiffCompression kUlaw{{'u', 'l', 'a', 'w'}, "ulaw 2:1"};
constexpr AiffCompression kAlaw{{'a', 'l', 'a', 'w'}, "alaw 2:1"};

// A count byte, the text, and a zero to an even length.
std::size_t PstringBytes(std::string_view text) { return (1 + text.size() + 1) & ~std::size_t{1}; }

// The type's 4 bytes and the padded name follow the 18 fixed ones. "little-endian" has 13
// characters and takes 14 bytes with its count, which gives 18 + 4 + 14 = 36.
std::uint32_t CommBodyBytes(const WaveFormat& f) {
  const auto compression = AiffCompressionOf(f);
  return compression ? kCommBody + 4 + static_cast<std::uint32_t>(PstringBytes(compression->Name)) : kCommBody;
}

// Bytes per frame: every sample in whole bytes, u-law and A-law one.
std::uint32_t FrameBytes(const WaveFormat& f) { return static_cast<std::uint32_t>(f.Channels) * f.Bits / 8; }

}  // namespace

std::optional<std::string> AiffFormatProblem(const WaveFormat& f) {
  // Bits and channels are settled here, so the switch refuses only what AIFF itself cannot say.
  if (auto problem = EncodingProblem(f)) return problem;
  switch (f.Encoding) {
    case SampleEncoding::adpcm:
      return std::string("an AIFF file cannot declare MS-ADPCM; a WAV file can");
    case SampleEncoding::ieeeFloat:
      if (f.Order == ByteOrder::little) {
        return std::string("an AIFF file declares big-endian float samples only; a WAV file declares little-endian ones");
      }
      break;
    case SampleEncoding::pcm:
      if (f.Bits == 8 && !f.SignedBytes) {
        return std::string("an AIFF file declares signed 8-bit samples only; a WAV file declares unsigned ones");
      }
      break;
    case SampleEncoding::ulaw:
    case SampleEncoding::alaw: break;
  }
  return std::nullopt;
}

std::optional<AiffCompression> AiffCompressionOf(const WaveFormat& f) {
  switch (f.Encoding) {
    case SampleEncoding::pcm:
      // Samples of 8 bits have no byte order, so they stay plain AIFF whatever Order says.
      if (f.Bits > 8 && f.Order == ByteOrder::little) return kSowt;
      return std::nullopt;
    // The bits are not checked again: a checked format has 32 or 64, so whatever is not 64 is
    // taken as 32.
    case SampleEncoding::ieeeFloat: return f.Bits == 64 ? kFl64 : kFl32;
    case SampleEncoding::ulaw: return kUlaw;
    case SampleEncoding::alaw: return kAlaw;
    case SampleEncoding::adpcm: break;
  }
  assert(false && "AiffCompressionOf takes checked formats only");
  return std::nullopt;
}

// Little-endian PCM gives 12 + 12 + 8 + 36 + 16 = 84 bytes.
std::size_t AiffHeaderBytes(const WaveFormat& f) {
  const bool aifc = AiffCompressionOf(f).has_value();
  return kFormHeadBytes + (aifc ? kChunkHeadBytes + kFverBody : 0) + kChunkHeadBytes + CommBodyBytes(f) +
         kChunkHeadBytes + kSsndFields;
}

// Plain AIFF with 101 bytes of data gives 54 - 8 + 101 + 1 = 148.
std::uint64_t FormSize(const WaveFormat& f, std::uint64_t dataSize) {
  return AiffHeaderBytes(f) - 8 + dataSize + AiffPadBytes(dataSize);
}

bool FitsAiff(const WaveFormat& f, std::uint64_t dataSize) {
  // The first comparison keeps the 64-bit sum in FormSize from wrapping: a dataSize near 2^64
  // could otherwise come out small and seem to fit.
  return dataSize <= kFormSizeLimit && FormSize(f, dataSize) <= kFormSizeLimit;
}

// Plain 8-bit mono leaves room for 4294967295 - 46 = 4294967249 bytes. That is odd and its pad
// byte goes one over the limit, so the loop steps back to 4294967248. One step is enough: an odd
// size means an odd frame, and taking that away leaves an even size without a pad byte.
std::uint64_t AiffUnknownDataSize(const WaveFormat& f) {
  const std::uint64_t room = kFormSizeLimit - (AiffHeaderBytes(f) - 8);
  const std::uint64_t frame = std::max<std::uint32_t>(FrameBytes(f), 1);
  std::uint64_t size = room - room % frame;
  while (!FitsAiff(f, size)) size -= frame;  // an odd size's pad byte may not fit
  return size;
}

// Stores rate as a mantissa shifted up until its highest set bit is bit 63, and an exponent that
// undoes the shift. 44100 has 16 bits, so top is 15, the exponent word 16383 + 15 = 0x400E and the
// mantissa starts with 0xAC44.
void PutExtended(std::uint8_t* dest, std::uint32_t rate) {
  std::memset(dest, 0, kExtendedBytes);
  // Zero has no highest bit: top would be -1 and the shift below 64, which is undefined.
  if (rate == 0) return;
  const int top = std::bit_width(rate) - 1;  // the integer bit of the mantissa goes there
  PutWordBE(dest, static_cast<std::uint16_t>(kExtendedBias + top));
  const std::uint64_t mantissa = static_cast<std::uint64_t>(rate) << (63 - top);
  PutDwordBE(dest + 2, static_cast<std::uint32_t>(mantissa >> 32));
  PutDwordBE(dest + 6, static_cast<std::uint32_t>(mantissa));
}

// Undoes PutExtended: 0x400E gives exponent 15, and the mantissa shifted right by 63 - 15 = 48 is
// 0xAC44, or 44100. The bits shifted out are the fraction, which is how the rate is rounded down.
std::optional<std::uint32_t> ExtendedToRate(const std::uint8_t* e) {
  const unsigned signExponent = static_cast<unsigned>(e[0]) << 8 | e[1];
  std::uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | e[i];
  // Tested before the sign, so a negative zero reads as 0 and not as none.
  if (mantissa == 0) return 0u;
  if (signExponent & 0x8000) return std::nullopt;
  const int exponent = static_cast<int>(signExponent) - kExtendedBias;
  if (exponent < 0) return 0u;  // below 1 Hz
  // Together with the test above, this keeps the shift below between 32 and 63.
  if (exponent > 31) return std::nullopt;
  const std::uint64_t value = mantissa >> (63 - exponent);
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Writes the chunks front to back, with at as the offset of the next chunk's head. The offsets
// inside a chunk are counted from that head, so its body starts at 8.
std::size_t WriteAiffHeader(const WaveFormat& f, std::optional<std::uint64_t> dataSize, std::span<std::uint8_t> out) {
  assert(!AiffFormatProblem(f) && "WriteAiffHeader takes checked formats only");
  [[maybe_unused]] const std::size_t total = AiffHeaderBytes(f);
  assert(out.size() >= total && "room for the whole header");
  const std::uint64_t data = dataSize.value_or(AiffUnknownDataSize(f));
  assert(FitsAiff(f, data) && "data that fits 32-bit sizes");
  const auto compression = AiffCompressionOf(f);
  std::uint8_t* p = out.data();
  std::memcpy(p, "FORM", 4);
  // A stream's FORM size is the marker 0xFFFFFFFF, while COMM and SSND below still carry the
  // finite size from AiffUnknownDataSize.
  PutDwordBE(p + 4, dataSize ? static_cast<std::uint32_t>(FormSize(f, data)) : 0xFFFFFFFFu);
  std::memcpy(p + 8, compression ? "AIFC" : "AIFF", 4);
  std::size_t at = kFormHeadBytes;
  if (compression) {
    std::memcpy(p + at, "FVER", 4);
    PutDwordBE(p + at + 4, kFverBody);
    PutDwordBE(p + at + 8, kAifcVersion1);
    at += kChunkHeadBytes + kFverBody;
  }
  const std::uint32_t comm = CommBodyBytes(f);
  std::memcpy(p + at, "COMM", 4);
  PutDwordBE(p + at + 4, comm);
  PutWordBE(p + at + 8, f.Channels);
  const std::uint32_t frame = std::max<std::uint32_t>(FrameBytes(f), 1);
  PutDwordBE(p + at + 10, static_cast<std::uint32_t>(data / frame));
  PutWordBE(p + at + 14, f.Bits);
  PutExtended(p + at + 16, f.SampleRate);
  if (compression) {
    std::uint8_t* c = p + at + 8 + kCommBody;
    std::memcpy(c, compression->Type.data(), 4);
    const std::size_t pstring = PstringBytes(compression->Name);
    // Clears the pad byte too: "ulaw 2:1" takes 9 bytes with its count, and the tenth has to be
    // zero.
    std::memset(c + 4, 0, pstring);
    c[4] = static_cast<std::uint8_t>(compression->Name.size());
    std::memcpy(c + 5, compression->Name.data(), compression->Name.size());
  }
  at += kChunkHeadBytes + comm;
  std::memcpy(p + at, "SSND", 4);
  // The sum fits 32 bits because the FORM size, already checked, counts these 8 bytes as well.
  PutDwordBE(p + at + 4, static_cast<std::uint32_t>(kSsndFields + data));
  PutDwordBE(p + at + 8, 0);   // offset: the data starts right after the block size
  PutDwordBE(p + at + 12, 0);  // block size: no alignment asked
  at += kChunkHeadBytes + kSsndFields;
  assert(at == total);
  return at;
}

}  // namespace sonalt
