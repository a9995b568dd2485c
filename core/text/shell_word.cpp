/*
 * Leaves a text bare if every character is on a short list, else single-quotes it; an empty text
 * becomes '' so it still counts as a word.
 */
#include "core/text/shell_word.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sonalt {

std::string ShellWord(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("._/-+,:=@%").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string out = "'";
  // it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace sonalt
