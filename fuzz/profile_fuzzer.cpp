// The settings profile over arbitrary file contents: reading never fails or
// crashes, and a value written reads back as written while every key read
// before the write, other than the written one, reads the same after it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One scratch folder for the whole run, removed when the fuzzer exits.
  static const std::string path = [] {
    static char folder[] = "/tmp/sonalt_profile_fuzz_XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::remove((std::string(folder) + "/Sonalt.ini").c_str());
      ::rmdir(folder);
    });
    return std::string(folder) + "/Sonalt.ini";
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  sonalt::Profile profile(path);
  const int count = profile.GetProfileInt("SamplingFrequencyList", "ListCount", 12);
  const std::string folder = profile.GetProfileString("LatestFolder", "ReadFolder", "/");
  if (!profile.WriteProfileString("WaveParameter", "Frequency", "48000")) return 0;
  if (profile.GetProfileString("waveparameter", "FREQUENCY", "") != "48000") std::abort();
  if (profile.GetProfileInt("SamplingFrequencyList", "ListCount", 12) != count) std::abort();
  if (profile.GetProfileString("LatestFolder", "ReadFolder", "/") != folder) std::abort();
  return 0;
}
