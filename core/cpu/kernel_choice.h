#pragma once
// The instruction-set levels our vector kernels are written for, and the
// choice among them. Each level is one list of compiler target names: a
// kernel is compiled with SONALT_TARGET(level) and runs only where the
// processor reports every name of the same list, so what a kernel is built
// for and what is checked before it runs cannot drift apart.
//
// The choice is made once per process: the widest level the processor runs,
// or at most the one SONALT_KERNEL names (plain, sse2, avx2, avx512), so
// tests and benchmarks can force a narrower kernel. Which kernels a module
// has for each level is the module's business (core/convert/bit_delay.cpp,
// core/textdecode/scan_kernel.h).

#include <optional>
#include <string_view>
#include <vector>

#define SONALT_FEATURES_SSE2 "sse2"
#define SONALT_FEATURES_AVX2 "avx2,bmi,bmi2,lzcnt,popcnt,pclmul"
#define SONALT_FEATURES_AVX512 "avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,lzcnt,popcnt,pclmul"

// A function compiled for a level's features.
#define SONALT_TARGET(features) __attribute__((target(features)))

namespace sonalt {

// Ordered: every level's list includes what the processor must have for the
// levels below it (sse2 is part of every x86-64).
enum class Isa { plain, sse2, avx2, avx512 };

inline constexpr Isa kAllIsas[] = {Isa::plain, Isa::sse2, Isa::avx2, Isa::avx512};

std::string_view IsaName(Isa isa);
std::optional<Isa> IsaNamed(std::string_view name);
// The target list of a level ("" for plain).
std::string_view IsaFeatures(Isa isa);

// Every comma-separated feature of list reported by this processor (and
// enabled by its operating system); a name we do not know is not there.
bool ProcessorHas(std::string_view list);
// A feature name the check above knows how to ask the processor for.
bool KnownFeature(std::string_view name);

// The processor has the level and SONALT_KERNEL does not rule it out.
bool IsaRuns(Isa isa);
// The widest level that runs (read once).
Isa ChosenIsa();
// The levels that run, plain first.
std::vector<Isa> RunningIsas();

}  // namespace sonalt
