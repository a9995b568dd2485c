/*
 * Turns the program's folder and two environment values into the path of the settings file and a
 * default folder for files. InspectProgramFolder gathers facts from the disk, ChooseSettingsPlace
 * decides on those facts alone, and SettingsFolder and the longer DefaultFilesFolder turn the
 * decision into a path without touching the disk. Nothing is cached: a settings file that appears
 * beside the program can change the answer of the next call.
 */
#include "platform/sys/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace sonalt {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableFolder(const std::string& folder) {
  return IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Whatever stat reaches that is not a folder counts; a link that leads nowhere does not.
bool IsFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// ".../bin" with ".../share/sonalt" a folder; the folder's name is taken as
// written, so a program reached through a link named bin counts as well.
bool IsInstalledLayout(const std::string& appFolder) {
  const std::string folder = WithoutTrailingSlashes(appFolder);
  // For "/opt/x/bin" the slash is at 6 and "/opt/x/share/sonalt" is tested; for "/bin" it is at 0
  // and the test is on "/share/sonalt".
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "bin") != 0) return false;
  return IsFolder(folder.substr(0, slash) + "/share/sonalt");
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& folder) {
  // Starting at 1 skips the leading slash, which would give an empty part: "/a/b" makes "/a", then
  // "/a/b".
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST also comes for a plain file of that name, so the last part is checked to be a folder.
  struct stat st{};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The home folder the user database gives the process's user; empty when
// it has none.
std::string HomeOfUser() {
  long room = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where there is no fixed limit; the size is only a start, doubled while the
  // call reports ERANGE.
  std::vector<char> buffer(static_cast<std::size_t>(room > 0 ? room : 16384));
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  // pw_dir points into buffer, so it is copied before buffer goes.
  return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

SettingsEnvironment SettingsEnvironmentFromProcess() {
  std::string home = EnvOrEmpty("HOME");
  if (!IsAbsolute(home)) home = HomeOfUser();
  return {EnvOrEmpty("XDG_CONFIG_HOME"), home};
}

ProgramFolderFacts InspectProgramFolder(const std::string& appFolder) {
  return {IsFile(WithoutTrailingSlashes(appFolder) + "/" + kSettingsFileName), IsInstalledLayout(appFolder),
          IsWritableFolder(appFolder)};
}

SettingsPlace ChooseSettingsPlace(const ProgramFolderFacts& facts) {
  // The order matters: a file beside the program wins even in an installed or unwritable folder,
  // and installed is tested before writable, so root gets the configuration folder too.
  if (facts.settingsFileBeside) return SettingsPlace::besideProgram;
  if (facts.installed) return SettingsPlace::configFolder;
  return facts.writable ? SettingsPlace::besideProgram : SettingsPlace::configFolder;
}

std::string SettingsFolder(const std::string& appFolder, SettingsPlace place, const SettingsEnvironment& env) {
  if (place == SettingsPlace::besideProgram) return appFolder;
  if (IsAbsolute(env.xdgConfigHome)) return WithoutTrailingSlashes(env.xdgConfigHome) + "/Sonalt";
  if (IsAbsolute(env.home)) {
    // A home of "/" keeps its slash through the trimming, so it is dropped below to give
    // "/.config/Sonalt" with one slash.
    const std::string home = WithoutTrailingSlashes(env.home);
    return (home == "/" ? std::string() : home) + "/.config/Sonalt";
  }
  return {};
}

std::string SettingsFilePath(const std::string& appFolder, const SettingsEnvironment& env) {
  const std::string folder = SettingsFolder(appFolder, ChooseSettingsPlace(InspectProgramFolder(appFolder)), env);
  if (folder.empty()) return {};
  // A folder that cannot be made leaves the path as it is: the profile then
  // reads its defaults and reports its writes as failed.
  if (folder != appFolder) MakeFolders(folder);
  return folder + "/" + kSettingsFileName;
}

std::string DefaultFilesFolder(const std::string& appFolder, SettingsPlace place, const SettingsEnvironment& env) {
  // Only home counts here: with XDG_CONFIG_HOME alone, the settings go to the configuration folder
  // but this still gives appFolder.
  if (place == SettingsPlace::besideProgram || !IsAbsolute(env.home)) return appFolder;
  return WithoutTrailingSlashes(env.home);
}

std::string DefaultFilesFolder(const std::string& appFolder, const SettingsEnvironment& env) {
  return DefaultFilesFolder(appFolder, ChooseSettingsPlace(InspectProgramFolder(appFolder)), env);
}

}  // namespace sonalt
