#pragma once
// Where the settings file "Sonalt.ini" lives and which folder the program
// starts in. An installed program (its folder is named "bin" and
// "../share/sonalt" beside it is a folder, as `make install` lays it out)
// keeps its settings in the user's configuration folder,
// $XDG_CONFIG_HOME/Sonalt, else ~/.config/Sonalt, and starts in the user's
// home, whether or not it may write to its own folder. Anything else is a
// portable copy (a build tree, an unpacked folder) and keeps the file
// beside itself; so does any program with a Sonalt.ini beside it. Only a
// portable copy in a folder it may not write to falls back to the
// configuration folder, so its settings can still be saved.

#include <string>

namespace sonalt {

inline constexpr const char* kSettingsFileName = "Sonalt.ini";

// The parts of the process environment the rule reads.
struct SettingsEnvironment {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, may be empty
  std::string home;           // $HOME, may be empty
};

// $HOME, or where it is empty or relative the home the user database gives.
SettingsEnvironment SettingsEnvironmentFromProcess();

// What the rule looks at in the program's folder.
struct ProgramFolderFacts {
  bool settingsFileBeside = false;  // a Sonalt.ini is there
  bool installed = false;           // named "bin", with ../share/sonalt a folder
  bool writable = false;
};

ProgramFolderFacts InspectProgramFolder(const std::string& appFolder);

enum class SettingsPlace { besideProgram, configFolder };

SettingsPlace ChooseSettingsPlace(const ProgramFolderFacts& facts);

// The folder of the settings file. An XDG_CONFIG_HOME that is not an
// absolute path is ignored, as the base-directory rules ask. Without any
// usable configuration folder it is empty: never the program's folder,
// which would turn an installed copy into a portable one.
std::string SettingsFolder(const std::string& appFolder, SettingsPlace place, const SettingsEnvironment& env);

// The full path of the settings file for a program in appFolder; when the
// configuration folder is chosen it is created (with its parents) so the
// first write can succeed. Empty without a folder: the profile then reads
// its defaults and reports its writes as failed.
std::string SettingsFilePath(const std::string& appFolder,
                             const SettingsEnvironment& env = SettingsEnvironmentFromProcess());

// The folder that stands for the program's folder as the first input and
// output folder: the user's home for a program whose settings are in the
// configuration folder (an installed program's folder takes no output),
// the program's own otherwise or when there is no usable home.
std::string DefaultFilesFolder(const std::string& appFolder, SettingsPlace place, const SettingsEnvironment& env);
std::string DefaultFilesFolder(const std::string& appFolder,
                               const SettingsEnvironment& env = SettingsEnvironmentFromProcess());

}  // namespace sonalt
