/*
 * Picks the widest instruction set the processor and the operating system both support, once per
 * process, and lets the SONALT_KERNEL environment variable lower it. ReadCpuWords gathers the raw
 * CPUID words, Has tests one feature name against them, and ProcessorHas requires a whole
 * comma-separated list. ReadChoice applies that to each set's list, and ChosenIsa keeps the answer
 * that IsaRuns and RunningIsas compare with.
 */
#include "core/cpu/kernel_choice.h"

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Where this stays undefined, the #if tests below read it as 0.
#define SONALT_X86 1
#endif

namespace sonalt {

namespace {

#if SONALT_X86
struct CpuWords {
  unsigned leaf1c = 0, leaf1d = 0, leaf7b = 0, leaf7c = 0, ext1c = 0;
  std::uint64_t xcr0 = 0;
};

CpuWords ReadCpuWords() {
  CpuWords w;
  unsigned a, b, c, d;
  // A leaf the processor does not offer makes the call return 0; its words then stay zero and its
  // features read as absent.
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    w.leaf1c = c;
    w.leaf1d = d;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    w.leaf7b = b;
    w.leaf7c = c;
  }
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) w.ext1c = c;
  // Which register states the operating system saves (OSXSAVE, then XGETBV).
  if ((w.leaf1c >> 27) & 1) {
    unsigned lo, hi;
    // XGETBV is an invalid instruction unless OSXSAVE is set, so it must stay behind the test
    // above. It returns register XCR0 in two 32-bit halves.
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    w.xcr0 = (std::uint64_t{hi} << 32) | lo;
  }
  return w;
}

// Has must know the same names: a feature added to only one of the two is either reported unknown
// or never found.
constexpr std::string_view kKnownFeatures[] = {"sse2",    "popcnt",   "lzcnt",      "bmi",        "bmi2",
                                               "avx2",    "avx512f",  "avx512bw",   "avx512vbmi", "avx512vbmi2", "pclmul"};

bool Has(std::string_view name, const CpuWords& w) {
  const auto bit = [](unsigned word, int n) { return ((word >> n) & 1u) != 0; };
  // A CPUID bit alone is not enough for the wide sets: without the saved state their instructions
  // fault, whatever the processor can do. 0x6 is bits 1 and 2, 0xE6 adds bits 5, 6 and 7, and all
  // of them must be set.
  const bool ymm = (w.xcr0 & 0x6) == 0x6;    // XMM and YMM state
  const bool zmm = (w.xcr0 & 0xE6) == 0xE6;  // and opmask, ZMM_Hi256, Hi16_ZMM
  if (name == "sse2") return bit(w.leaf1d, 26);
  if (name == "popcnt") return bit(w.leaf1c, 23);
  if (name == "pclmul") return bit(w.leaf1c, 1);
  if (name == "lzcnt") return bit(w.ext1c, 5);
  if (name == "bmi") return bit(w.leaf7b, 3);
  if (name == "bmi2") return bit(w.leaf7b, 8);
  if (name == "avx2") return ymm && bit(w.leaf1c, 28) && bit(w.leaf7b, 5);
  if (name == "avx512f") return zmm && bit(w.leaf7b, 16);
  if (name == "avx512bw") return zmm && bit(w.leaf7b, 30);
  if (name == "avx512vbmi") return zmm && bit(w.leaf7c, 1);
  if (name == "avx512vbmi2") return zmm && bit(w.leaf7c, 6);
  return false;
}
#endif

// Each name of a comma-separated list.
template <typename Each>
bool AllOf(std::string_view list, Each each) {
  // For "bmi,bmi2" the comma is at 3, so "bmi" is tested and "bmi2" remains; with no comma left,
  // substr takes the rest and the list becomes empty. An empty list passes.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (!each(list.substr(0, comma))) return false;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return true;
}

Isa ReadChoice() {
  Isa widest = Isa::plain;
  for (const Isa isa : kAllIsas) {
    // The last match wins, so kAllIsas has to run from narrow to wide.
    if (ProcessorHas(IsaFeatures(isa))) widest = isa;
  }
  const char* forced = std::getenv("SONALT_KERNEL");
  if (forced == nullptr) return widest;
  const std::optional<Isa> cap = IsaNamed(forced);
  // An unknown name forces nothing rather than stopping the program.
  if (!cap || *cap > widest) return widest;
  return *cap;
}

}  // namespace

std::string_view IsaName(Isa isa) {
  switch (isa) {
    case Isa::plain: return "plain";
    case Isa::sse2: return "sse2";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
  }
  return "plain";
}

std::optional<Isa> IsaNamed(std::string_view name) {
  for (const Isa isa : kAllIsas) {
    if (IsaName(isa) == name) return isa;
  }
  return std::nullopt;
}

std::string_view IsaFeatures(Isa isa) {
  switch (isa) {
    case Isa::plain: return "";
    case Isa::sse2: return SONALT_FEATURES_SSE2;
    case Isa::avx2: return SONALT_FEATURES_AVX2;
    case Isa::avx512: return SONALT_FEATURES_AVX512;
  }
  return "";
}

bool ProcessorHas(std::string_view list) {
  if (list.empty()) return true;
#if SONALT_X86
  // CPUID is read on the first non-empty query and kept for the rest of the process.
  static const CpuWords words = ReadCpuWords();
  return AllOf(list, [](std::string_view name) { return Has(name, words); });
#else
  // Off x86 only an empty list passes, which leaves plain.
  return false;
#endif
}

bool KnownFeature(std::string_view name) {
#if SONALT_X86
  for (const std::string_view known : kKnownFeatures) {
    if (known == name) return true;
  }
#else
  (void)name;
#endif
  return false;
}

Isa ChosenIsa() {
  // Changing the environment variable after the first call has no effect.
  static const Isa chosen = ReadChoice();
  return chosen;
}

// Relies on the enumerators standing in order of width. A forced lower choice counts as well, so a
// set the processor has may still answer false.
bool IsaRuns(Isa isa) { return isa <= ChosenIsa(); }

std::vector<Isa> RunningIsas() {
  std::vector<Isa> isas;
  for (const Isa isa : kAllIsas) {
    if (IsaRuns(isa)) isas.push_back(isa);
  }
  return isas;
}

}  // namespace sonalt
