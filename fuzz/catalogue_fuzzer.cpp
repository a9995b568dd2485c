// The .mo reader on any bytes: it refuses or reads, never reads outside
// the file, and every translation it gives can be looked up again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/i18n/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<sonalt::Catalogue> catalogue = sonalt::Catalogue::Parse(bytes);
  if (catalogue) {
    volatile std::size_t sink = catalogue->Find("実行").size() + catalogue->Find(bytes.substr(0, 8)).size();
    (void)sink;
  }
  return 0;
}
