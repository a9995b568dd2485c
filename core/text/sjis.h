#pragma once
// Shift-JIS-aware byte search. Every path split of the program goes through
// FindLastChar, so the second byte of a double-byte character (which may be
// 0x5C or 0x2E) is never taken for a separator. UTF-8 texts pass through
// unharmed: none of their bytes is a lead byte followed by '/' or '.'.
// SjisLength counts a UTF-8 text as the byte limits of the fields count it.

#include <cstddef>
#include <string_view>

namespace sonalt {

// 0x81-0x9F and 0xE0-0xF5.
constexpr bool IsSjisLeadByte(unsigned char c) {
  const unsigned x = c ^ 0x20u;
  return x >= 0xA1u && x <= 0xD5u;
}

// 0x40-0x7E and 0x80-0xFC.
constexpr bool IsSjisTrailByte(unsigned char c) {
  return (c >= 0x40u && c <= 0x7Eu) || (c >= 0x80u && c <= 0xFCu);
}

// Index of the last occurrence of byte in text (which ends at its first NUL
// or at its end), or -1. Double-byte characters are stepped over whole.
int FindLastChar(std::string_view text, char byte);

// The length of a UTF-8 text in Shift-JIS bytes, the unit the fields' limits
// were set in: 1 for ASCII and half-width katakana (U+FF61..U+FF9F), 2 for
// every other character (one that Shift-JIS cannot encode included). A byte
// that begins no well-formed UTF-8 sequence (a stray continuation byte, an
// overlong form, a surrogate, a cut-off sequence) counts 1 on its own, so a
// name still in Shift-JIS bytes counts as its own bytes.
std::size_t SjisLength(std::string_view utf8);

}  // namespace sonalt
