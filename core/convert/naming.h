#pragma once
// Every name the runs make or take apart: the name and folder parts of a
// path, a folder joined with a name, the output names of the raw run and
// the text run, and their serial variants. Paths are searched with
// FindLastChar, so a Shift-JIS trail byte is never taken for '/' or '.'.
// Whether a name is free is asked of the file system here; what to do when
// it is not is the per-file step's (run_step.h).

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace sonalt {

// The part after the last '/'; the whole path without one.
std::string_view NamePart(std::string_view path);

// The folder a file lies in: the part before its last '/', "/" for a name
// right below the root, the whole path when it has no '/'.
std::string FolderOfPath(std::string_view path);

// The split the sine text's output file keeps: file and fold as in
// FolderOfPath/NamePart when the last '/' stands after the first byte, true;
// otherwise (no '/', or only one at the very start) file is emptied, fold
// keeps the whole path and the result is false.
bool SplitFileAndFold(std::string_view fullPath, std::string& file, std::string& fold);

// name inside folder with one '/' between them: the root "/" (or any folder
// given with its trailing '/') already ends in its separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// A name as the status line shows it: the part after the last '/'; a text
// without '/' or ending in '/' whole, an empty one as "???".
std::string ShownName(std::string_view path);

// The two runs cut different extensions from an input's name before
// "New_" + name + ".wav" is made of it; a dot at the very start of the
// name never begins an extension for either.
//   raw run:  an extension of at most three characters ("a.jpeg" keeps it),
//             counted in Shift-JIS bytes (SjisLength: "a.ｱｲｳ" loses it)
//   text run: an extension of at most four characters ("data.text" loses it)
inline constexpr std::size_t kRawCutExtension = 3;
inline constexpr std::size_t kTextCutExtension = 4;

// An AIFF output (convert's --container aiff) ends in ".aiff" instead.
inline constexpr std::string_view kWavOutputExtension = ".wav";
inline constexpr std::string_view kAiffOutputExtension = ".aiff";

std::string RawOutputName(std::string_view inputPath, std::string_view extension = kWavOutputExtension);
std::string TextOutputName(std::string_view inputPath);
std::string RawOutputPath(std::string_view folder, std::string_view inputPath,
                          std::string_view extension = kWavOutputExtension);
std::string TextOutputPath(std::string_view folder, std::string_view inputPath);

// The restore's output: the WAV's name without its extension of at most
// four characters (the text run's rule), then ".raw": "New_a.wav" gives
// "New_a.raw".
std::string RestoredOutputName(std::string_view wavPath);
std::string RestoredOutputPath(std::string_view folder, std::string_view wavPath);

// Serial names of both runs: "name(n).ext" in the folder of path (kept as
// written), the extension being one of at most four characters after the
// last dot; a name with a longer or no extension gets "(n)" at its end.
// Output names always end in ".wav", so both runs number "New_a(n).wav".
inline constexpr int kSerialNumberEnd = 1000;  // (0) .. (999)
std::string SerialPath(std::string_view path, int number);

// The first of SerialPath(path, first) .. SerialPath(path, end - 1) that
// names nothing on disk (a folder takes a name too) nor one of taken (the
// names a dry run would have written); nothing when all are taken. last,
// when given, is set to the last candidate tried.
std::optional<std::string> FirstFreeSerialPath(std::string_view path, int first = 0,
                                               int end = kSerialNumberEnd, std::string* last = nullptr,
                                               const std::set<std::string>* taken = nullptr);

}  // namespace sonalt
