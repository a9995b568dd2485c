/*
 * Reads decimal text strictly into 32 bits and groups digits for display, both in a single pass
 * over the characters.
 */
#include "core/text/decimal.h"

#include <cstdint>

namespace sonalt {

bool StrToDword(std::string_view text, std::uint32_t& out) {
  out = 0;
  if (text.empty()) return false;
  std::uint32_t value = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    // A value beyond the field is refused: wrapped, 4294967297 would pass as 1.
    if (value > (UINT32_MAX - digit) / 10u) return false;
    value = value * 10u + digit;
  }
  // Stored only once the whole text has passed, so "12x" leaves 0, not 12.
  out = value;
  return true;
}

std::string AddConmaAtThreeSpan(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 3);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // For seven characters the commas fall before indexes 1 and 4; i > 0 keeps "123" from starting
    // with one.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace sonalt
