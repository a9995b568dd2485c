/*
 * Walks text one character at a time under two encodings: FindLastChar steps by Shift-JIS pairs,
 * SjisLength by UTF-8 sequences that DecodeOne validates.
 */
#include "core/text/sjis.h"

namespace sonalt {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// The length in bytes of the well-formed UTF-8 sequence at text[i] and its
// code point; 0 when none begins there.
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& cp) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  if (c < 0x80u) {
    cp = c;
    return 1;
  }
  std::size_t n = 0;
  // Narrowing only the second byte's range is enough to reject overlong forms, surrogates and
  // values past the Unicode limit.
  unsigned char lo = 0x80u, hi = 0xBFu;  // the second byte's range
  if (c >= 0xC2u && c <= 0xDFu) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0u && c <= 0xEFu) {
    n = 3;
    cp = c & 0x0Fu;
    if (c == 0xE0u) lo = 0xA0u;  // overlong
    if (c == 0xEDu) hi = 0x9Fu;  // surrogates
  } else if (c >= 0xF0u && c <= 0xF4u) {
    n = 4;
    cp = c & 0x07u;
    if (c == 0xF0u) lo = 0x90u;  // overlong
    if (c == 0xF4u) hi = 0x8Fu;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, since it keeps at(i + 1) inside the text. E3 81 82 then
  // builds 0x3, 0xC1 and finally 0x3042.
  if (text.size() - i < n || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (!IsContinuation(at(i + k))) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3Fu);
  }
  return n;
}

}  // namespace

int FindLastChar(std::string_view text, char byte) {
  int result = -1;
  // Reading past the end as 0 gives the loop a single stop condition and makes a lead byte at the
  // very end step by one.
  const auto at = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  for (std::size_t i = 0;;) {
    const unsigned char c = at(i);
    if (c == static_cast<unsigned char>(byte)) result = static_cast<int>(i);
    if (c == 0) return result;
    // In 83 5C 2F the 5C is skipped as a trail byte, so a search for 0x5C finds nothing and one
    // for '/' gives 2.
    i += (IsSjisLeadByte(c) && IsSjisTrailByte(at(i + 1))) ? 2 : 1;
  }
}

std::size_t SjisLength(std::string_view utf8) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeOne(utf8, i, cp);
    if (n == 0) {
      ++length;
      ++i;
      continue;
    }
    const bool single = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    length += single ? 1 : 2;
    i += n;
  }
  return length;
}

}  // namespace sonalt
