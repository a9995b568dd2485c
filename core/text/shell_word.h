#pragma once
// A text as one word of a POSIX shell, for command lines the user copies:
// as it is when it holds only characters no shell gives a meaning, else in
// single quotes (a quote inside as '\'').

#include <string>

namespace sonalt {

std::string ShellWord(const std::string& text);

}  // namespace sonalt
