// The settings profile over arbitrary file contents: reading never fails or
// crashes, a value written reads back as written while every key read
// before the write, other than the written one, reads the same after it,
// and every line without '=' (comments, stray text: never a key's line)
// is still in the file, in its order. The writes are held and flushed as
// the dialog's save does, then one more goes to the file at once.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/profile.h"

namespace {

std::vector<std::string> LinesWithoutEquals(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find('=') == std::string::npos) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One scratch folder for the whole run, removed when the fuzzer exits.
  static const std::string path = [] {
    // In memory where there is such a folder: every save ends in fsync, which
    // on a disk would hold the run to a few dozen inputs a second.
    static char folder[] = "/dev/shm/sonalt_profile_fuzz_XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      std::strcpy(folder, "/tmp/sonalt_profile_fuzz_XXXXXX");  // shorter: it fits
      if (::mkdtemp(folder) == nullptr) std::abort();
    }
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
  profile.HoldWrites();
  if (!profile.WriteProfileString("WaveParameter", "Frequency", "48000")) return 0;
  if (!profile.WriteProfileInt("Other", "InsertOffSet", 5)) std::abort();
  if (profile.Flush() == sonalt::Profile::FlushResult::failed) return 0;
  if (!profile.WriteProfileInt("Other", "AutoSerialName", 0)) return 0;
  if (profile.GetProfileString("waveparameter", "FREQUENCY", "") != "48000") std::abort();
  if (profile.GetProfileInt("other", "insertoffset", 0) != 5) std::abort();
  if (profile.GetProfileInt("SamplingFrequencyList", "ListCount", 12) != count) std::abort();
  if (profile.GetProfileString("LatestFolder", "ReadFolder", "/") != folder) std::abort();

  const std::vector<std::string> before = LinesWithoutEquals(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> after = LinesWithoutEquals(ReadAll(path));
  std::size_t found = 0;
  for (const std::string& line : after) {
    if (found < before.size() && line == before[found]) ++found;
  }
  if (found != before.size()) std::abort();
  return 0;
}
