#pragma once
// The Japanese description of a failed file operation, by its cause code.
// The texts are in the message table (messages.h).

#include <string>
#include <string_view>

#include "platform/sys/file_exception.h"

namespace sonalt {

// The cause's own text ("ディスク フル", ...); "Unknown Error" outside 1..15
// and for 0, which has no text of its own.
std::string_view FileCauseText(int cause);

// Sets text to the prefix "ファイルをオープンできません\n" followed by the
// cause's text and returns 0; for cause 0 returns 1 and leaves text as it
// was. Callers that must show something for cause 0 show cause 1's text
// ("未定義エラー") instead: an open that failed is never silent.
int FileErrorText(std::string& text, int cause);
int FileErrorText(std::string& text, const FileException& error);

}  // namespace sonalt
