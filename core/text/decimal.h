#pragma once
// Decimal readers and formatters shared by the panel, the settings and the
// frequency list.

#include <cstdint>
#include <string>
#include <string_view>

namespace sonalt {

// Strict decimal text to unsigned 32-bit: every byte must be '0'..'9', the
// text must not be empty and its value must fit 32 bits (leading zeros do
// not count). out is set to 0 first and, on success, to the value.
bool StrToDword(std::string_view text, std::uint32_t& out);

// The text with a ',' between every group of three characters counted from
// the right: "1234567" -> "1,234,567".
std::string AddConmaAtThreeSpan(std::string_view text);

}  // namespace sonalt
