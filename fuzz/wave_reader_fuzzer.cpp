// The WAV/RF64 chunk reader over arbitrary bytes: it never crashes, never
// reads outside the file, and what it returns lies inside the file.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/wave/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sonalt::WaveReadResult r = sonalt::ReadWaveInfo(std::span<const std::uint8_t>(data, size));
  if (r.Error != sonalt::WaveReadError::none) {
    if (sonalt::WaveReadErrorText(r.Error).empty()) std::abort();
    return 0;
  }
  const sonalt::WaveFileInfo& info = r.Info;
  if (info.DataOffset > size || info.DataLength > size - info.DataOffset) std::abort();
  if (info.CutShort != (!info.SizeUnknown && info.DataDeclared > info.DataLength)) std::abort();
  return 0;
}
