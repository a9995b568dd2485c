/*
 * Maps instruction-set levels to scan kernels, for the decoder's own choice and for tests; on
 * other processors or compilers every level gives null, which means the byte loop alone.
 */
#include "core/textdecode/scan_kernel.h"

namespace sonalt {

TextScanKernel TextScanKernelOf(Isa isa) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  switch (isa) {
    case Isa::plain: return nullptr;
    case Isa::sse2: return ScanSse2;
    case Isa::avx2: return Block64Avx2;
    case Isa::avx512: return Block64Avx512;
  }
#else
  (void)isa;
#endif
  return nullptr;
}

TextScanKernel ChosenTextScanKernel() {
  // Chosen on the first call and kept, so later calls cannot switch kernels.
  static const TextScanKernel chosen = TextScanKernelOf(ChosenIsa());
  return chosen;
}

std::vector<NamedTextScanKernel> TextScanKernelsToTest() {
  std::vector<NamedTextScanKernel> kernels;
  for (const Isa isa : RunningIsas()) kernels.push_back({IsaName(isa), TextScanKernelOf(isa)});
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Added without asking RunningIsas(), because it needs no AVX-512 support.
  kernels.push_back({"avx512-portable", Block64Avx512Portable});
#endif
  return kernels;
}

}  // namespace sonalt
