#pragma once
// The inputs of a command, folder trees walked (-r): one file at a time, so
// that memory stays flat over any number of files (it holds the names of
// the folders open on the way down, never the whole list). Any command that
// takes files walks them through this.
//
// Order: the inputs as given; inside a folder its names in byte order,
// each folder's files before its subfolders are entered, so that outputs
// written beside the inputs are never walked into. Symbolic links to
// folders are not followed; links to files are taken as the files. Names
// starting with '.' are passed over unless hidden files are asked for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonalt::cli {

struct WalkOptions {
  bool Recursive = false;  // walk folders given as inputs
  bool Hidden = false;     // also names starting with '.'
};

struct WalkedFile {
  std::string Path;       // as given, or the folder's path joined with the names below it
  // The folders between the walked input's parent and the file
  // ("a/b" for a/b/c.bin when "a" was given), where its output goes under
  // the output folder; empty for a file given by name.
  std::string Subfolder;
  bool FromTree = false;  // found by walking a folder, not given by name
  // Its size when the walk saw a plain file there (the command need not
  // ask again); none for a name given, or a link the walk did not resolve.
  std::optional<std::uint64_t> Size;
};

// What the walk passed over.
enum class PassedOver {
  special,      // a pipe, device or socket
  folderLink,   // a symbolic link to a folder
  unreadable,   // a folder that cannot be listed (errno in the note)
};

class TreeWalker {
 public:
  using Note = std::function<void(const std::string& path, PassedOver why, int error)>;

  TreeWalker(std::vector<std::string> given, WalkOptions walk, Note tell);

  // The next file, or nothing when every input is walked. A folder given
  // without Recursive comes back as a file: the command refuses it as such.
  std::optional<WalkedFile> Next();

 private:
  struct Folder {
    std::string Path;
    std::string Subfolder;
    // Names, sorted; with the size of a plain file.
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> Files;
    std::vector<std::string> Folders;  // names, sorted
    std::size_t NextFile = 0;
    std::size_t NextFolder = 0;
  };
  void Enter(const std::string& path, const std::string& subfolder);

  std::vector<std::string> inputs;
  std::size_t nextInput = 0;
  WalkOptions options;
  Note note;
  std::vector<Folder> wayDown;  // the way down
};

// The folder the walk's root contributes to its outputs' paths: the last
// name of path ("a" of "x/a/"), none for ".", ".." and "/".
std::string RootName(const std::string& path);

// Makes folder and the folders above it that are missing: 0, or the errno.
int MakeFolders(const std::string& folder);

// Whether -o's value names an output file rather than a folder: not empty,
// not "-", not ending in '/', and no folder stands there.
bool NamesOutputFile(const std::string& out);

}  // namespace sonalt::cli
