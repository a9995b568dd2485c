// libFuzzer harness for the text decoder: arbitrary bytes decoded at both
// resolutions, with chunk ends anywhere (small read buffers) and at the
// real 5,000,000 bytes. Beyond the sanitizers it checks what must hold for
// every input: a memory output never fails, it holds exactly one or two
// bytes per counted sample, and where the input fits one chunk the samples
// are those of the byte rules applied one byte at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>
#include <algorithm>

#include "core/textdecode/text_decoder.h"
#include "tests/core/textdecode/memory_file.h"

namespace {

// The byte rules, plainly, for a text that fits one chunk.
std::vector<std::uint8_t> ModelDecode(std::string_view text, int bits, bool minus) {
  std::vector<std::uint8_t> out;
  const std::size_t limit = bits == 8 ? 3 : 5;
  std::size_t digits = 0;
  long value = 0;
  const auto emit = [&] {
    long v = digits > limit ? 99999 : value;  // over-long: clamps to the extreme
    if (minus) v = -v;
    v = bits == 8 ? std::clamp(v, 0L, 255L) : std::clamp(v, -32768L, 32767L);
    out.push_back(static_cast<std::uint8_t>(v));
    if (bits == 16) out.push_back(static_cast<std::uint8_t>(v >> 8));
    digits = 0;
    value = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF5);
    const bool trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
    if (c >= '0' && c <= '9') {
      if (digits <= limit) value = value * 10 + (c - '0');
      ++digits;
    } else if (lead && trail) {
      if (digits > 0) emit();
      minus = false;
      ++i;
    } else if (c == '-') {
      if (digits > 0) {
        emit();
        minus = true;
      } else {
        minus = !minus;
      }
    } else if (digits > 0) {
      emit();
      minus = false;
    }
  }
  if (digits > 0) emit();
  return out;
}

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

  const std::size_t sizeIndex = control % kSizeCount;
  sonalt::TextDecoder& decoder = DecoderFor(sizeIndex);
  if (!decoder.ReadBuff) return 0;
  decoder.TextResolution = (control & 0x80) ? 16 : 8;
  decoder.MinusFlag = (control & 0x40) != 0;
  decoder.SampleCount = 0;
  decoder.ProgPos = 0;
  decoder.ProgSpan = 100.0;

  const bool startMinus = decoder.MinusFlag;
  sonalt::testutil::MemoryFile input(text), output;
  decoder.OutFile = &output;
  const int result = decoder.DecodeOneFile(&input);
  decoder.OutFile = nullptr;

  const std::size_t width = decoder.TextResolution == 8 ? 1 : 2;
  if (result != 1 || output.data.size() != decoder.SampleCount * width) std::abort();
  // A sample needs at least one digit of the input.
  if (decoder.SampleCount > text.size()) std::abort();
  if (text.size() <= kBuffSizes[sizeIndex] && output.data != ModelDecode(text, decoder.TextResolution, startMinus))
    std::abort();
  return 0;
}
