#pragma once
// Where the settings file "Sonalt.ini" lives. A program in a folder it may
// write to keeps the file beside itself; an installed program (say under
// /usr/bin) cannot, so its file goes to the user's configuration folder:
// $XDG_CONFIG_HOME/Sonalt, else ~/.config/Sonalt.

#include <string>

namespace sonalt {

inline constexpr const char* kSettingsFileName = "Sonalt.ini";

// The parts of the process environment the rule reads.
struct SettingsEnvironment {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, may be empty
  std::string home;           // $HOME, may be empty
};

SettingsEnvironment SettingsEnvironmentFromProcess();

// The folder of the settings file. An XDG_CONFIG_HOME that is not an
// absolute path is ignored, as the base-directory rules ask. Without any
// usable configuration folder the program's folder is kept, so reading
// still works and only writing fails, as it would beside the program.
std::string SettingsFolder(const std::string& appFolder, bool appFolderWritable,
                           const SettingsEnvironment& env);

// The full path of the settings file for a program in appFolder: decides
// whether appFolder is writable and, when the configuration folder is
// chosen, creates it (and its parents) so the first write can succeed.
std::string SettingsFilePath(const std::string& appFolder,
                             const SettingsEnvironment& env = SettingsEnvironmentFromProcess());

// The folder that stands for the program's folder as the first input and
// output folder: the program's own when it may write there, else the
// user's home (an installed program's folder takes no output), else the
// program's folder all the same.
std::string DefaultFilesFolder(const std::string& appFolder, bool appFolderWritable,
                               const SettingsEnvironment& env);
std::string DefaultFilesFolder(const std::string& appFolder,
                               const SettingsEnvironment& env = SettingsEnvironmentFromProcess());

}  // namespace sonalt
