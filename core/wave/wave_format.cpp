/*
 * Checks a WaveFormat, derives the numbers a WAV header needs from it and writes the fmt chunk.
 * EncodingProblem holds the rules that do not depend on the container, and FormatProblem adds
 * those of WAV. FmtFormOf then picks one of three chunk layouts, which sets both the size from
 * FmtChunkBytes and what WriteFmtChunk writes. ADPCM runs through all of it as a special case,
 * with an AdpcmBlockAlign of 0 standing for the panel's own kind. The writer only asserts its
 * format, so FormatProblem has to be asked first.
 */
#include "core/wave/wave_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::size_t kChunkHeadBytes = 8;         // id, size
constexpr std::uint32_t kPlainPcmBody = 16;        // WAVEFORMAT + bits
constexpr std::uint32_t kPlainBody = 18;           // ... + cbSize 0, for every other tag
constexpr std::uint32_t kExtensibleBody = 40;      // WAVEFORMATEXTENSIBLE
constexpr std::uint16_t kExtensibleExtra = 22;     // its cbSize
constexpr std::uint32_t kAdpcmBody = 50;           // 12 bytes, then the panel's 38-byte tail

std::string BitsProblem(std::string_view what, std::string_view allowed, unsigned bits) {
  return std::string(what) + " samples are " + std::string(allowed) + " bits, not " + std::to_string(bits);
}

}  // namespace

std::uint16_t TagOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::pcm: return kTagPcm;
    case SampleEncoding::adpcm: return kTagAdpcm;
    case SampleEncoding::ulaw: return kTagUlaw;
    case SampleEncoding::alaw: return kTagAlaw;
    case SampleEncoding::ieeeFloat: return kTagIeeeFloat;
  }
  return kTagPcm;
}

std::string_view EncodingName(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::pcm: return "pcm";
    case SampleEncoding::adpcm: return "adpcm";
    case SampleEncoding::ulaw: return "ulaw";
    case SampleEncoding::alaw: return "alaw";
    case SampleEncoding::ieeeFloat: return "float";
  }
  return "pcm";
}

// Compares with EncodingName's own texts, so the two directions agree. A new encoding has to be
// added to this list as well, or its name is not found. Case matters.
std::optional<SampleEncoding> EncodingOfName(std::string_view name) {
  for (const SampleEncoding e : {SampleEncoding::pcm, SampleEncoding::adpcm, SampleEncoding::ulaw,
                                 SampleEncoding::alaw, SampleEncoding::ieeeFloat}) {
    if (EncodingName(e) == name) return e;
  }
  return std::nullopt;
}

// Both FormatProblem and AiffFormatProblem start here, so a rule added here binds WAV and AIFF
// alike.
std::optional<std::string> EncodingProblem(const WaveFormat& f) {
  if (f.Channels < 1 || f.Channels > kMaxWaveChannels) {
    return std::to_string(f.Channels) + " channels: 1.." + std::to_string(kMaxWaveChannels) + " are possible";
  }
  const unsigned bits = f.Bits;
  switch (f.Encoding) {
    case SampleEncoding::pcm:
      if (bits == 4) return std::string("4-bit samples are ADPCM, not PCM");
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return BitsProblem("PCM", "8, 16, 24 or 32", bits);
      break;
    case SampleEncoding::ieeeFloat:
      if (bits != 32 && bits != 64) return BitsProblem("float", "32 or 64", bits);
      break;
    case SampleEncoding::ulaw:
      if (bits != 8) return BitsProblem("u-law", "8", bits);
      break;
    case SampleEncoding::alaw:
      if (bits != 8) return BitsProblem("A-law", "8", bits);
      break;
    case SampleEncoding::adpcm:
      if (bits != 4) return BitsProblem("ADPCM", "4", bits);
      // Without a block align of its own this is the panel's ADPCM, and the block limits below do
      // not apply.
      if (f.AdpcmBlockAlign == 0) {
        if (f.Channels != 2) return std::string("4-bit ADPCM exists only as stereo");
        break;
      }
      if (f.Channels > 2) return std::string("MS-ADPCM blocks are mono or stereo");
      // A block must be larger than its heads alone, or it would have no room for coded samples;
      // hence the + 1 in the message.
      if (f.AdpcmBlockAlign <= kAdpcmBlockHeadPerChannel * f.Channels || f.AdpcmBlockAlign > kMaxAdpcmBlockAlign) {
        return "an MS-ADPCM block of " + std::to_string(f.Channels) + " channel(s) is " +
               std::to_string(kAdpcmBlockHeadPerChannel * f.Channels + 1) + ".." + std::to_string(kMaxAdpcmBlockAlign) +
               " bytes, not " + std::to_string(f.AdpcmBlockAlign);
      }
      break;
  }
  if (f.AdpcmBlockAlign != 0 && f.Encoding != SampleEncoding::adpcm) {
    return std::string("only MS-ADPCM has a block align of its own");
  }
  return std::nullopt;
}

std::optional<std::string> FormatProblem(const WaveFormat& f) {
  if (auto problem = EncodingProblem(f)) return problem;
  // Byte order matters only for samples of more than one byte, so 8-bit PCM, u-law and A-law pass
  // with either Order.
  const bool wide = f.Encoding == SampleEncoding::ieeeFloat || (f.Encoding == SampleEncoding::pcm && f.Bits > 8);
  if (wide && f.Order == ByteOrder::big) {
    return std::string("a WAV file declares little-endian samples only; AIFF declares big-endian ones");
  }
  if (f.Encoding == SampleEncoding::pcm && f.Bits == 8 && f.SignedBytes) {
    return std::string("a WAV file declares unsigned 8-bit samples only; AIFF declares signed ones");
  }
  // A byte rate that was set is written as it stands, so the derived one matters only when none
  // is. Stereo 16-bit at 1073742074 Hz would need 4294968296 and is refused.
  if (!f.ByteRate && DerivedByteRate(f) > UINT32_MAX) {
    return "the byte rate " + std::to_string(DerivedByteRate(f)) + " does not fit 32 bits";
  }
  return std::nullopt;
}

// For PCM, float, u-law and A-law this is the size of one frame: 6 channels of 24 bits give 18
// bytes. For ADPCM it is the size of a whole block.
std::uint32_t FmtBlockAlign(const WaveFormat& f) {
  if (f.Encoding == SampleEncoding::adpcm) {
    if (f.AdpcmBlockAlign != 0) return f.AdpcmBlockAlign;
    return f.Channels == 2 ? 1024 : 512;
  }
  return static_cast<std::uint32_t>(f.Channels) * f.Bits / 8;
}

// ADPCM has no frame of whole bytes to align to, and padding to a multiple of 1 adds nothing.
std::uint32_t PadAlign(const WaveFormat& f) {
  if (f.Encoding == SampleEncoding::adpcm) return 1;
  return FmtBlockAlign(f);
}

std::uint64_t DerivedByteRate(const WaveFormat& f) {
  // The panel's ADPCM counts one byte per stereo frame, so bytes per second equal the sample rate.
  if (f.Encoding == SampleEncoding::adpcm && f.AdpcmBlockAlign == 0) return f.SampleRate;
  if (f.Encoding == SampleEncoding::adpcm) {
    // At least 1, as it is divided by below.
    const std::uint64_t perBlock = std::max<std::uint32_t>(1, AdpcmSamplesPerBlock(f.AdpcmBlockAlign, f.Channels));
    // Adding half the divisor rounds to the nearest. At 44100 Hz, 1024-byte blocks of 1012 samples
    // give 44622.9, which becomes 44623.
    return (std::uint64_t{f.SampleRate} * f.AdpcmBlockAlign + perBlock / 2) / perBlock;
  }
  return static_cast<std::uint64_t>(FmtBlockAlign(f)) * f.SampleRate;
}

// The cast loses nothing for a format that passed FormatProblem. A byte rate set to 0 counts as
// set and is returned.
std::uint32_t EffectiveByteRate(const WaveFormat& f) {
  return f.ByteRate ? *f.ByteRate : static_cast<std::uint32_t>(DerivedByteRate(f));
}

// Whole blocks and a shorter last one are counted apart: 2500 bytes of ADPCM in 1024-byte blocks
// are two full blocks and a rest of 452, which adds the samples it holds itself. Other encodings
// drop an incomplete last frame, so 10 bytes of 16-bit stereo are 2 frames.
std::uint64_t SampleFrames(const WaveFormat& f, std::uint64_t dataSize) {
  const std::uint32_t block = FmtBlockAlign(f);
  if (block == 0) return 0;
  if (f.Encoding != SampleEncoding::adpcm) return dataSize / block;
  const auto rest = static_cast<std::uint32_t>(dataSize % block);
  return dataSize / block * AdpcmSamplesPerBlock(block, f.Channels) + AdpcmSamplesPerBlock(rest, f.Channels);
}

// ADPCM is tested first because its layout is fixed. Float in mono or stereo stays plain even at
// 64 bits, as the bit limit is for PCM only.
FmtForm FmtFormOf(const WaveFormat& f) {
  if (f.Encoding == SampleEncoding::adpcm) return FmtForm::adpcm;
  if (f.Channels > 2) return FmtForm::extensible;
  if (f.Encoding == SampleEncoding::pcm && f.Bits > 16) return FmtForm::extensible;
  return FmtForm::plain;
}

std::uint32_t ChannelMask(std::uint16_t channels) {
  // FL FR FC LFE BL BR FLC FRC BC SL SR ... (ksmedia.h's SPEAKER_* order).
  constexpr std::array<std::uint32_t, 9> kLayouts = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  // The index is the channel count: 6 gives 0x3F, the six lowest positions, and 4 gives 0x33,
  // front and back pairs without centre or LFE.
  if (channels < kLayouts.size()) return kLayouts[channels];
  // Beyond the table the lowest positions are taken in order, so 10 channels give 0x3FF. The shift
  // is defined only for fewer than 32 channels.
  return (1u << channels) - 1u;
}

namespace {

// Plain PCM ends after the bits field; the other plain encodings add a 2-byte cbSize, so they take
// 18 bytes instead of 16.
std::uint32_t FmtBodyBytes(const WaveFormat& f) {
  switch (FmtFormOf(f)) {
    case FmtForm::adpcm: return kAdpcmBody;
    case FmtForm::extensible: return kExtensibleBody;
    case FmtForm::plain: return f.Encoding == SampleEncoding::pcm ? kPlainPcmBody : kPlainBody;
  }
  return kPlainPcmBody;
}

}  // namespace

std::size_t FmtChunkBytes(const WaveFormat& f) { return kChunkHeadBytes + FmtBodyBytes(f); }

// The fields up to the byte rate are the same in each layout and are written first. The switch
// fills in the rest from offset 20, which is byte 12 of the body.
std::size_t WriteFmtChunk(const WaveFormat& f, std::span<std::uint8_t> out) {
  assert(!FormatProblem(f) && "WriteFmtChunk takes checked formats only");
  const std::uint32_t body = FmtBodyBytes(f);
  assert(out.size() >= kChunkHeadBytes + body && "room for the whole chunk");
  std::uint8_t* p = out.data();
  const FmtForm form = FmtFormOf(f);
  std::memcpy(p, "fmt ", 4);
  PutDwordLE(p + 4, body);
  PutWordLE(p + 8, form == FmtForm::extensible ? kTagExtensible : TagOf(f.Encoding));
  PutWordLE(p + 10, f.Channels);
  PutDwordLE(p + 12, f.SampleRate);
  PutDwordLE(p + 16, EffectiveByteRate(f));
  switch (form) {
    case FmtForm::adpcm:
      // Block align, bits, cbSize, samples per block, coefficients: the
      // panel's own tail, its block align's high byte set per channels
      // (its samples per block the same 1012 either way).
      std::memcpy(p + 20, kAdpcmFmtTail.data(), kAdpcmFmtTail.size());
      // Has to come after the copy, which would otherwise put the tail's own block align back; the
      // same goes for the samples per block.
      PutWordLE(p + 20, static_cast<std::uint16_t>(FmtBlockAlign(f)));
      PutWordLE(p + 26, static_cast<std::uint16_t>(AdpcmSamplesPerBlock(FmtBlockAlign(f), f.Channels)));
      break;
    case FmtForm::extensible:
      PutWordLE(p + 20, static_cast<std::uint16_t>(FmtBlockAlign(f)));
      PutWordLE(p + 22, f.Bits);
      PutWordLE(p + 24, kExtensibleExtra);
      PutWordLE(p + 26, f.Bits);  // valid bits: all of the container
      PutDwordLE(p + 28, ChannelMask(f.Channels));
      // The real encoding goes here because the tag at the front says only extensible. These two
      // bytes begin the subformat GUID, and the constant tail completes it.
      PutWordLE(p + 32, TagOf(f.Encoding));
      std::memcpy(p + 34, kSubFormatGuidTail.data(), kSubFormatGuidTail.size());
      break;
    case FmtForm::plain:
      PutWordLE(p + 20, static_cast<std::uint16_t>(FmtBlockAlign(f)));
      PutWordLE(p + 22, f.Bits);
      if (body == kPlainBody) PutWordLE(p + 24, 0);  // cbSize: no extra bytes
      break;
  }
  return kChunkHeadBytes + body;
}

}  // namespace sonalt
