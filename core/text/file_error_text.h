#pragma once
// The Japanese description of a failed file operation, by its cause code.

#include <string>
#include <string_view>

#include "platform/sys/file_exception.h"

namespace sonalt {

// "ファイルをオープンできません\n": stands before every cause's text.
inline constexpr std::string_view kFileErrorPrefix = "ファイルをオープンできません\n";

// The cause's own text ("ディスク フル", ...); "Unknown Error" outside 1..15
// and for 0, which has no text of its own.
std::string_view FileCauseText(int cause);

// Sets text to the prefix followed by the cause's text and returns 0; for
// cause 0 returns 1 and leaves text as it was.
int FileErrorText(std::string& text, int cause);
int FileErrorText(std::string& text, const FileException& error);

}  // namespace sonalt
