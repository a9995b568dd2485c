#pragma once
// The format fields of every WAV file the program writes and a ready-made
// byte image of its header. The record does no file I/O: writers set
// DataSize, call BuildHeader and copy bytes out of HeaderImage.
//
// Two forms: PCM (44 bytes, BuildHeader(36)) and the Microsoft ADPCM layout
// (78 bytes, BuildHeader(70)), whose fmt chunk ends in AdpcmTail. The image
// never holds the ADPCM form in one piece; the writer copies image bytes
// 0..31, then the tail (46..83), then 36..43.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sonalt {

inline constexpr int kPcmBaseSize = 36;    // RiffSize - DataSize of the PCM form
inline constexpr int kAdpcmBaseSize = 70;  // ... of the ADPCM form
inline constexpr std::size_t kPcmHeaderBytes = 44;
inline constexpr std::size_t kAdpcmHeaderBytes = 78;
inline constexpr std::size_t kHeaderImageBytes = 85;
inline constexpr std::size_t kAdpcmTailOffset = 46;  // in HeaderImage
inline constexpr std::size_t kAdpcmTailBytes = 38;

// The fmt chunk's tail in the Microsoft ADPCM layout: block align 512 (the
// writer sets the high byte per channel count), 4 bits per sample, 32 extra
// bytes, 1012 samples per block (2 * 512 / 1 - 12 for mono-sized blocks,
// which readers check), 7 coefficient pairs, then the standard pairs.
inline constexpr std::array<std::uint8_t, kAdpcmTailBytes> kAdpcmFmtTail = {
    0x00, 0x02, 0x04, 0x00, 0x20, 0x00, 0xF4, 0x03, 0x07, 0x00,
    0x00, 0x01, 0x00, 0x00,   // (256, 0)
    0x00, 0x02, 0x00, 0xFF,   // (512, -256)
    0x00, 0x00, 0x00, 0x00,   // (0, 0)
    0xC0, 0x00, 0x40, 0x00,   // (192, 64)
    0xF0, 0x00, 0x00, 0x00,   // (240, 0)
    0xCC, 0x01, 0x30, 0xFF,   // (460, -208)
    0x88, 0x01, 0x18, 0xFF};  // (392, -232)

// Little-endian stores, never host order.
constexpr void PutDwordLE(std::uint8_t* dest, std::uint32_t value) {
  dest[0] = static_cast<std::uint8_t>(value);
  dest[1] = static_cast<std::uint8_t>(value >> 8);
  dest[2] = static_cast<std::uint8_t>(value >> 16);
  dest[3] = static_cast<std::uint8_t>(value >> 24);
}
constexpr void PutWordLE(std::uint8_t* dest, std::uint16_t value) {
  dest[0] = static_cast<std::uint8_t>(value);
  dest[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void PutQwordLE(std::uint8_t* dest, std::uint64_t value) {
  PutDwordLE(dest, static_cast<std::uint32_t>(value));
  PutDwordLE(dest + 4, static_cast<std::uint32_t>(value >> 32));
}

// Big-endian stores, for AIFF's fields.
constexpr void PutWordBE(std::uint8_t* dest, std::uint16_t value) {
  dest[0] = static_cast<std::uint8_t>(value >> 8);
  dest[1] = static_cast<std::uint8_t>(value);
}
constexpr void PutDwordBE(std::uint8_t* dest, std::uint32_t value) {
  dest[0] = static_cast<std::uint8_t>(value >> 24);
  dest[1] = static_cast<std::uint8_t>(value >> 16);
  dest[2] = static_cast<std::uint8_t>(value >> 8);
  dest[3] = static_cast<std::uint8_t>(value);
}

class CWaveHeader {
 public:
  CWaveHeader();
  virtual ~CWaveHeader() = default;

  // Renders the fields into HeaderImage bytes 0..44; RiffSize = baseSize +
  // DataSize (mod 2^32), FmtSize = 50 for exactly 70, else 16. The tail is
  // never touched.
  void BuildHeader(int baseSize);

  // Sets the tail's block align for the ADPCM form: 1024 for stereo, 512 for
  // mono (image byte 47, the high byte, becomes 4 or 2).
  void SetAdpcmBlockAlign(bool stereo) { HeaderImage[47] = stereo ? 4 : 2; }

  // The header as it goes into the file: 44 bytes for baseSize 36, else the
  // 78-byte ADPCM form put together from the image. Call after BuildHeader
  // (and SetAdpcmBlockAlign for ADPCM). Returns the number of bytes.
  std::size_t CopyFileHeader(std::span<std::uint8_t, kAdpcmHeaderBytes> out, int baseSize) const;

  std::array<std::uint8_t, kHeaderImageBytes> HeaderImage{};
  char RiffId[5] = {'R', 'I', 'F', 'F', 0};
  std::uint32_t RiffSize = 36;
  char WaveId[5] = {'W', 'A', 'V', 'E', 0};
  char FmtId[5] = {'f', 'm', 't', ' ', 0};
  std::uint32_t FmtSize = 16;
  std::uint16_t FormatTag = 1;  // 1 PCM, 2 ADPCM
  std::uint16_t Channels = 1;
  std::uint32_t SampleRate = 22050;
  std::uint32_t ByteRate = 44100;
  std::uint16_t BlockAlign = 2;
  std::uint16_t BitsPerSample = 16;
  char DataId[5] = {'d', 'a', 't', 'a', 0};
  std::uint32_t DataSize = 0;

  std::span<std::uint8_t, kAdpcmTailBytes> AdpcmTail() {
    return std::span<std::uint8_t, kAdpcmTailBytes>(HeaderImage.data() + kAdpcmTailOffset, kAdpcmTailBytes);
  }
};

// Writes image bytes 0..43 to the trace sink: "%02X " per byte, a line break
// after the 16th and 32nd byte and at the end.
void DumpHeader(const CWaveHeader& header);
// The same for a header's first 44 bytes as written (fewer when shorter).
void DumpHeader(std::span<const std::uint8_t> bytes);

}  // namespace sonalt
