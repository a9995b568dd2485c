#include "core/text/sjis.h"

namespace sonalt {

int FindLastChar(std::string_view text, char byte) {
  int result = -1;
  const auto at = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  for (std::size_t i = 0;;) {
    const unsigned char c = at(i);
    if (c == static_cast<unsigned char>(byte)) result = static_cast<int>(i);
    if (c == 0) return result;
    i += (IsSjisLeadByte(c) && IsSjisTrailByte(at(i + 1))) ? 2 : 1;
  }
}

}  // namespace sonalt
