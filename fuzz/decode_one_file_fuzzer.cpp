// libFuzzer harness for the text decoder: arbitrary bytes decoded at both
// resolutions, with chunk ends anywhere (small read buffers) and at the
// real 5,000,000 bytes. Beyond the sanitizers it checks what must hold for
// every input: a memory output never fails, and it holds exactly one or two
// bytes per counted sample.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/textdecode/text_decoder.h"
#include "tests/core/textdecode/memory_file.h"

namespace {

constexpr std::uint32_t kBuffSizes[] = {6, 7, 8, 13, 64, 1000, sonalt::kReadBuffSize};
constexpr std::size_t kSizeCount = sizeof kBuffSizes / sizeof kBuffSizes[0];

// One decoder per buffer size, as an owner keeps its buffer; the state that
// survives between files is reset so every input decodes alike.
sonalt::TextDecoder& DecoderFor(std::size_t index) {
  static std::unique_ptr<sonalt::TextDecoder> decoders[kSizeCount];
  if (!decoders[index]) decoders[index] = std::make_unique<sonalt::TextDecoder>(nullptr, kBuffSizes[index]);
  return *decoders[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  sonalt::TextDecoder& decoder = DecoderFor(control % kSizeCount);
  if (!decoder.ReadBuff) return 0;
  decoder.TextResolution = (control & 0x80) ? 16 : 8;
  decoder.MinusFlag = (control & 0x40) != 0;
  decoder.SampleCount = 0;
  decoder.ProgPos = 0;
  decoder.ProgSpan = 100.0;

  sonalt::testutil::MemoryFile input(text), output;
  decoder.OutFile = &output;
  const int result = decoder.DecodeOneFile(&input);
  decoder.OutFile = nullptr;

  const std::size_t width = decoder.TextResolution == 8 ? 1 : 2;
  if (result != 1 || output.data.size() != decoder.SampleCount * width) std::abort();
  // A sample needs at least one digit of the input.
  if (decoder.SampleCount > text.size()) std::abort();
  return 0;
}
