// libFuzzer harness for the text decoder: arbitrary bytes decoded at both
// resolutions, with chunk ends anywhere (small read buffers, so a number, a
// sign, a double-byte character or an over-long number is cut by them
// often) and with every parser kernel: the ones this processor runs and the
// AVX-512 one built over portable intrinsics. Beyond the sanitizers it checks
// what must hold for every input: a memory output never fails, it holds
// exactly one or two bytes per counted sample, and the samples, the sign
// carried out and the progress steps are those of the byte rules applied one
// byte at a time over the same chunks (tests/core/textdecode/text_model.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/textdecode/text_decoder.h"
#include "tests/core/textdecode/memory_file.h"
#include "tests/core/textdecode/text_model.h"

namespace {

// Records the progress positions (a share as large as the input makes each
// one a step's byte index + 1).
class StepWindow final : public sonalt::TextRunWindow {
 public:
  int GetPos() override { return 0; }
  void SetPos(int position) override { sent.push_back(position); }
  void DispStrToStatus(std::string_view) override {}
  void DispDoingFileTitle(std::string_view, std::string_view) override {}
  bool AskOverwrite(std::string_view, const std::string&) override { return false; }
  void EnableControls(bool) override {}
  std::vector<int> sent;
};

// Inputs are at most a few KiB: sizes from the smallest that holds a carried
// number to one that holds every input whole. Kernels take windows from 72
// bytes of chunk on.
constexpr std::uint32_t kBuffSizes[] = {6, 7, 8, 13, 80, 97, 150, 1000, 4099};
constexpr std::size_t kSizeCount = sizeof kBuffSizes / sizeof kBuffSizes[0];

// One decoder per buffer size, as an owner keeps its buffer; the state that
// survives between files is reset so every input decodes alike.
StepWindow gWindow;

sonalt::TextDecoder& DecoderFor(std::size_t index) {
  static std::unique_ptr<sonalt::TextDecoder> decoders[kSizeCount];
  if (!decoders[index]) decoders[index] = std::make_unique<sonalt::TextDecoder>(&gWindow, kBuffSizes[index]);
  return *decoders[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<sonalt::NamedTextScanKernel> kernels = sonalt::TextScanKernelsToTest();
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::size_t sizeIndex = control % kSizeCount;
  const int bits = (control & 0x80) ? 16 : 8;
  const bool startMinus = (control & 0x40) != 0;
  const sonalt::testutil::ModelResult model =
      sonalt::testutil::ModelDecode(text, bits, startMinus, kBuffSizes[sizeIndex]);
  sonalt::TextDecoder& decoder = DecoderFor(sizeIndex);
  if (!decoder.ReadBuff) return 0;
  for (const sonalt::NamedTextScanKernel& kernel : kernels) {
    decoder.ScanKernel = kernel.kernel;
    decoder.TextResolution = bits;
    decoder.MinusFlag = startMinus;
    decoder.SampleCount = 0;
    decoder.ProgPos = 0;
    decoder.ProgBase = 0.0;
    decoder.ProgSpan = static_cast<double>(text.size());
    gWindow.sent.clear();

    sonalt::testutil::MemoryFile input(text), output;
    decoder.OutFile = &output;
    const int result = decoder.DecodeOneFile(&input);
    decoder.OutFile = nullptr;

    const std::size_t width = bits == 8 ? 1 : 2;
    if (result != 1 || output.data.size() != decoder.SampleCount * width) std::abort();
    // A sample needs at least one digit of the input.
    if (decoder.SampleCount > text.size()) std::abort();
    if (output.data != model.bytes || decoder.MinusFlag != model.minus) std::abort();
    // Every step's position is new (they only grow), then the file's end.
    std::vector<int> steps(model.progress.begin(), model.progress.end());
    steps.push_back(static_cast<int>(std::min(text.size(), std::size_t{100})));
    if (gWindow.sent != steps) std::abort();
  }
  return 0;
}
