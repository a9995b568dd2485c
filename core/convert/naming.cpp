/*
 * Takes paths apart and builds output names as plain text; only FirstFreeSerialPath asks the file
 * system. The raw and text names both go through OutputName, which drops the folder, cuts a short
 * extension and adds the prefix and new ending, while the restored name shares just the cut.
 * JoinPath then puts the name in its folder, and serial numbers go into a finished path.
 */
#include "core/convert/naming.h"

#include "core/text/sjis.h"
#include "platform/sys/fs.h"

namespace sonalt {

namespace {

constexpr std::string_view kOutputPrefix = "New_";
using LengthOf = std::size_t (*)(std::string_view);

// Has the shape of LengthOf, so CutExtension can count in plain bytes or by SjisLength with the
// same code.
std::size_t ByteLength(std::string_view text) { return text.size(); }

// The name without an extension of at most maxExtension characters, the
// dot included in the count as length counts them.
std::string_view CutExtension(std::string_view name, std::size_t maxExtension, LengthOf length) {
  // Only the last dot counts, and the + 1 below is for the dot itself: with a limit of 3, ".wav"
  // measures 4 and is cut, ".jpeg" measures 5 and stays. The result is a view into name, so it
  // lives no longer than the caller's text.
  const int dot = FindLastChar(name, '.');
  if (dot > 0 && length(name.substr(static_cast<std::size_t>(dot))) <= maxExtension + 1) {
    return name.substr(0, static_cast<std::size_t>(dot));
  }
  return name;
}

std::string OutputName(std::string_view inputPath, std::size_t maxExtension, LengthOf length,
                       std::string_view extension = kWavOutputExtension) {
  std::string name(kOutputPrefix);
  name += CutExtension(NamePart(inputPath), maxExtension, length);
  name += extension;
  return name;
}

}  // namespace

std::string_view NamePart(std::string_view path) {
  const int slash = FindLastChar(path, '/');
  return slash < 0 ? path : path.substr(static_cast<std::size_t>(slash) + 1);
}

std::string FolderOfPath(std::string_view path) {
  const int slash = FindLastChar(path, '/');
  if (slash == 0) return "/";
  return std::string(slash > 0 ? path.substr(0, static_cast<std::size_t>(slash)) : path);
}

bool SplitFileAndFold(std::string_view fullPath, std::string& file, std::string& fold) {
  fold.assign(fullPath);
  const int k = FindLastChar(fullPath, '/');
  if (k <= 0) {
    file.clear();
    return false;
  }
  // The slash is past the first byte here, so fold is never empty, but file can be: "d/" gives
  // fold "d", an empty file and true.
  const auto at = static_cast<std::size_t>(k);
  file.assign(fullPath.substr(at + 1));
  fold.resize(at);
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // The empty test comes first because back() on an empty string is undefined. An empty folder
  // gets the separator too, giving "/name".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string ShownName(std::string_view path) {
  if (path.empty()) return "???";
  const int p = FindLastChar(path, '/');
  if (p >= 0 && static_cast<std::size_t>(p) + 1 < path.size()) return std::string(path.substr(static_cast<std::size_t>(p) + 1));
  return std::string(path);
}

// The raw run's three characters are Shift-JIS bytes, as the rule was set.
std::string RawOutputName(std::string_view inputPath, std::string_view extension) {
  return OutputName(inputPath, kRawCutExtension, SjisLength, extension);
}
std::string TextOutputName(std::string_view inputPath) {
  return OutputName(inputPath, kTextCutExtension, ByteLength);
}

std::string RawOutputPath(std::string_view folder, std::string_view inputPath, std::string_view extension) {
  return JoinPath(folder, RawOutputName(inputPath, extension));
}

std::string TextOutputPath(std::string_view folder, std::string_view inputPath) {
  return JoinPath(folder, TextOutputName(inputPath));
}

std::string RestoredOutputName(std::string_view wavPath) {
  std::string name(CutExtension(NamePart(wavPath), kTextCutExtension, ByteLength));
  name += ".raw";
  return name;
}

std::string RestoredOutputPath(std::string_view folder, std::string_view wavPath) {
  return JoinPath(folder, RestoredOutputName(wavPath));
}

std::string SerialPath(std::string_view path, int number) {
  const std::string_view name = NamePart(path);
  // The name is the tail of path, so this prefix keeps its '/' and a path without a folder stays
  // without one.
  const std::string_view folder = path.substr(0, path.size() - name.size());
  const int dot = FindLastChar(name, '.');
  // Unlike CutExtension, a leading dot counts here, so ".wav" becomes "(0).wav". The limit of 4
  // lets ".aiff" stay behind the number.
  const bool shortExt = dot >= 0 && name.size() - static_cast<std::size_t>(dot) <= kTextCutExtension + 1;
  const std::size_t cut = shortExt ? static_cast<std::size_t>(dot) : name.size();
  std::string serial(folder);
  serial += name.substr(0, cut);
  serial += '(';
  serial += std::to_string(number);
  serial += ')';
  serial += name.substr(cut);
  return serial;
}

std::optional<std::string> FirstFreeSerialPath(std::string_view path, int first, int end, std::string* last,
                                               const std::set<std::string>* taken) {
  for (int number = first; number < end; ++number) {
    std::string candidate = SerialPath(path, number);
    // Nothing is created or reserved, so the name is free only as of this check.
    if (!FileExists(candidate) && (taken == nullptr || !taken->contains(candidate))) return candidate;
    // Reached just for a candidate in use, so after an empty result last holds the path numbered
    // end - 1; with first >= end it is left untouched.
    if (last != nullptr) *last = std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace sonalt
