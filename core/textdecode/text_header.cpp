/*
 * Settles the format fields of a text run's PCM header before rendering it, and later writes a
 * finished file's sizes into its copy. AdjustHeadder works from the file's current length, so
 * buffered samples must have reached the file first.
 */
#include "core/textdecode/text_header.h"

#include "core/text/trace.h"

namespace sonalt {

int TextResolutionOf(int resolutionIndex) {
  const int bits = 8 * resolutionIndex;
  return bits >= 1 && bits <= 16 ? bits : 8;
}

int PrepareHeadder(CWaveHeader& header) {
  header.DataSize = 0;
  if (header.BitsPerSample == 4) {
    const std::uint64_t byteRate = std::uint64_t{header.SampleRate} * header.Channels;
    if (byteRate > 0xFFFFFFFFull) {
      TraceOut("※　無効なヘッダです。PrepareHeadder()\n");
      return 0;
    }
    header.BitsPerSample = 8;
    header.ByteRate = static_cast<std::uint32_t>(byteRate);
  }
  header.FormatTag = 1;  // the samples are plain PCM whatever the panel's data type
  const int n = header.Channels * (header.BitsPerSample / 8);
  // Zero channels or fewer than 8 bits make n 0; the block align is then 1.
  header.BlockAlign = static_cast<std::uint16_t>(n == 0 ? 1 : n);
  header.BuildHeader(kPcmBaseSize);
  DumpHeader(header);
  return 1;
}

int AdjustHeadder(File* output) {
  if (output == nullptr) {
    TraceOut("※　引数が無効。AdjustHeadder()\n");
    return 0;
  }
  const std::uint64_t length = output->GetLength();
  if (length < kPcmHeaderBytes || length > kMaxWavFileLength) {
    TraceOut("※　WAVファイルの大きさが範囲外です。AdjustHeadder()\n");
    return 0;
  }
  std::uint8_t size[4];
  // A 144-byte file gets 136 here and 100 at offset 40; the range check above keeps both
  // subtractions from wrapping and both results within 32 bits.
  PutDwordLE(size, static_cast<std::uint32_t>(length - 8));
  output->Seek(4, File::SeekFrom::begin);
  output->Write(size, 4);
  PutDwordLE(size, static_cast<std::uint32_t>(length - kPcmHeaderBytes));
  output->Seek(40, File::SeekFrom::begin);
  output->Write(size, 4);
  return 1;
}

}  // namespace sonalt
