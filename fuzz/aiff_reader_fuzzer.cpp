// The AIFF chunk reader over arbitrary bytes: it never crashes, never reads
// outside the file, and the data it finds lies inside the file.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/wave/aiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sonalt::AiffReadResult r = sonalt::ReadAiffInfo(std::span<const std::uint8_t>(data, size));
  if (r.Error != sonalt::WaveReadError::none) {
    if (sonalt::WaveReadErrorText(r.Error).empty()) std::abort();
    return 0;
  }
  const sonalt::WaveFileInfo& info = r.Info;
  if (info.DataOffset > size || info.DataLength > size - info.DataOffset) std::abort();
  if (info.CutShort != (!info.SizeUnknown && info.DataDeclared > info.DataLength)) std::abort();
  if (info.Form != sonalt::Container::aiff) std::abort();
  return 0;
}
