/*
 * Keeps a WAV header's fields and their rendered bytes in one record. A changed field reaches the
 * image only when BuildHeader runs, while CopyFileHeader and DumpHeader read the image alone, so
 * both show the state of the last BuildHeader. The ADPCM tail lives in the same image, beyond the
 * bytes BuildHeader writes.
 */
#include "core/wave/wave_header.h"

#include <cstdio>
#include <cstring>

#include "core/text/trace.h"

namespace sonalt {

CWaveHeader::CWaveHeader() {
  std::memcpy(HeaderImage.data() + kAdpcmTailOffset, kAdpcmFmtTail.data(), kAdpcmFmtTail.size());
  HeaderImage[84] = 0;
  BuildHeader(kPcmBaseSize);
}

void CWaveHeader::BuildHeader(int baseSize) {
  std::uint8_t* img = HeaderImage.data();
  RiffSize = static_cast<std::uint32_t>(baseSize) + DataSize;
  std::memcpy(img + 0, RiffId, 4);
  PutDwordLE(img + 4, RiffSize);
  std::memcpy(img + 8, WaveId, 4);
  std::memcpy(img + 12, FmtId, 4);
  // The ADPCM chunk is 34 bytes longer than the PCM one, the same 34 that separate base sizes 70
  // and 36.
  FmtSize = baseSize == kAdpcmBaseSize ? 50 : 16;
  PutDwordLE(img + 16, FmtSize);
  PutWordLE(img + 20, FormatTag);
  PutWordLE(img + 22, Channels);
  PutDwordLE(img + 24, SampleRate);
  PutDwordLE(img + 28, ByteRate);
  PutWordLE(img + 32, BlockAlign);
  PutWordLE(img + 34, BitsPerSample);
  std::memcpy(img + 36, DataId, 4);
  PutDwordLE(img + 40, DataSize);
  img[44] = 0;
}

std::size_t CWaveHeader::CopyFileHeader(std::span<std::uint8_t, kAdpcmHeaderBytes> out, int baseSize) const {
  const std::uint8_t* img = HeaderImage.data();
  if (baseSize != kAdpcmBaseSize) {
    std::memcpy(out.data(), img, kPcmHeaderBytes);
    return kPcmHeaderBytes;
  }
  std::memcpy(out.data(), img, 32);
  // The tail takes the place of image bytes 32..35, so BlockAlign and BitsPerSample have no effect
  // on this form; 32 + 38 puts the data chunk's head at 70.
  std::memcpy(out.data() + 32, img + kAdpcmTailOffset, kAdpcmTailBytes);
  std::memcpy(out.data() + 70, img + 36, 8);
  return kAdpcmHeaderBytes;
}

void DumpHeader(const CWaveHeader& header) { DumpHeader(std::span<const std::uint8_t>(header.HeaderImage)); }

void DumpHeader(std::span<const std::uint8_t> bytes) {
  if (!TraceEnabled()) return;  // 45 formatted cells per file add up over many small files
  char cell[8];
  for (std::size_t i = 0; i < kPcmHeaderBytes && i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
    TraceOut(cell);
    if (i == 15 || i == 31) TraceOut("\n");
  }
  TraceOut("\n");
}

}  // namespace sonalt
