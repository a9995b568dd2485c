#pragma once
// Splitting a full path into its folder and its file name, with the
// Shift-JIS-aware search, so a double-byte character is never cut.

#include <string>
#include <string_view>

namespace sonalt {

// fold takes the whole path first. When the last '/' stands after the first
// byte, fold becomes the part before it, file the part after it, and the
// result is true. Otherwise (no '/', or only one at the very start) file is
// emptied, fold keeps the whole path and the result is false.
bool SplitFileAndFold(std::string_view fullPath, std::string& file, std::string& fold);

// The folder a chosen file lies in: the part before its last '/', "/" for
// a name right below the root, the whole path when it has no '/'.
std::string FolderOfPath(std::string_view path);

}  // namespace sonalt
