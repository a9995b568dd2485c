// Where the settings file goes and where the program starts: an installed
// program in the user's configuration folder and home, a portable copy
// beside itself.

#include "platform/sys/settings_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sonalt {
namespace {

namespace fs = std::filesystem;
using enum SettingsPlace;

// The eight rows are every combination of the three flags, which pins the order of the decision.
// With a file beside the program the other two flags change nothing; without one, installed
// decides before writable is looked at, so {false, true, true} gives configFolder while {false,
// false, true} gives besideProgram.
TEST(ChooseSettingsPlaceTest, ASettingsFileBesideWinsThenTheInstalledLayoutThenWritability) {
  struct Row {
    bool fileBeside, installed, writable;
    SettingsPlace expected;
  };
  constexpr Row kRows[] = {
      {true, true, true, besideProgram},      {true, true, false, besideProgram},
      {true, false, true, besideProgram},     {true, false, false, besideProgram},
      {false, true, true, configFolder},  // ~/.local/bin: writable, yet installed
      {false, true, false, configFolder},     {false, false, true, besideProgram},  // a build tree
      {false, false, false, configFolder},  // a portable copy on a read-only medium
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "beside " << row.fileBeside << " installed " << row.installed << " writable "
                                    << row.writable);
    // The braces fill the argument by position: file beside, installed, writable. Swapping two of
    // these bools would still compile.
    EXPECT_EQ(ChooseSettingsPlace({row.fileBeside, row.installed, row.writable}), row.expected);
  }
}

// With configFolder an absolute XDG folder comes first, then an absolute home with .config added,
// then the empty string. Joining must not double a slash: "/x/cfg//" becomes "/x/cfg/Sonalt", and
// the home "/" gives "/.config/Sonalt".
TEST(SettingsFolderTest, FollowsTheFolderRuleInOrder) {
  struct Row {
    const char* name;
    SettingsPlace place;
    const char* xdg;
    const char* home;
    // Empty means that no folder was found, which a caller has to tell apart from the program's
    // own folder.
    const char* expected;
  };
  constexpr Row kRows[] = {
      {"beside the program whatever XDG says", besideProgram, "/x/cfg", "/home/u", "/usr/bin"},
      {"XDG_CONFIG_HOME first", configFolder, "/x/cfg", "/home/u", "/x/cfg/Sonalt"},
      {"trailing slashes of XDG dropped", configFolder, "/x/cfg//", "/home/u", "/x/cfg/Sonalt"},
      {"relative XDG ignored, ~/.config taken", configFolder, "cfg", "/home/u", "/home/u/.config/Sonalt"},
      {"empty XDG, ~/.config taken", configFolder, "", "/home/u/", "/home/u/.config/Sonalt"},
      {"home at the root", configFolder, "", "/", "/.config/Sonalt"},
      {"no usable folder at all is none, never the program's", configFolder, "", "", ""},
      {"relative HOME is no usable folder", configFolder, "", "u", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SettingsFolder("/usr/bin", row.place, {row.xdg, row.home}), row.expected);
  }
}

// Unlike SettingsFolder, this one never comes back empty in the table: without an absolute home it
// returns the program folder. "/home/u/" loses its trailing slash, but "/" keeps its only one.
TEST(DefaultFilesFolderTest, HomeStandsInForTheFolderOfAProgramWithItsSettingsElsewhere) {
  struct Row {
    const char* name;
    SettingsPlace place;
    const char* home;
    const char* expected;
  };
  constexpr Row kRows[] = {
      {"a portable copy starts in its own folder", besideProgram, "/home/u", "/usr/bin"},
      {"an installed program starts in the home", configFolder, "/home/u/", "/home/u"},
      {"home at the root", configFolder, "/", "/"},
      {"no usable home keeps the program folder", configFolder, "", "/usr/bin"},
      {"a relative home is no usable home", configFolder, "u", "/usr/bin"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The XDG folder is set in each row and appears in no expected value, since the start folder
    // depends on the home alone.
    EXPECT_EQ(DefaultFilesFolder("/usr/bin", row.place, {"/x/cfg", row.home}), row.expected);
  }
}

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() /
            ("sonalt_settings_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left; a missing folder is no
    // error here.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path Folder(const fs::path& relative) {
    fs::create_directories(root / relative);
    return root / relative;
  }
  void File(const fs::path& relative) {
    // An output stream creates the file but not its folders, so these must exist first.
    fs::create_directories((root / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call inspects it.
    std::ofstream(root / relative) << "[Folder]\n";
  }
  fs::path root;
};

// Each negative row breaks one part of the rule: opt has share without sonalt, tools has the share
// folder but is not named bin, and binx only begins with that name.
TEST_F(ProgramFolderTest, TheInstalledLayoutIsBinWithShareSonaltBesideIt) {
  Folder("usr/bin");
  Folder("usr/share/sonalt");
  Folder("opt/bin");
  Folder("opt/share");
  // The path runs through file/bin, so this one call makes both file/bin and file/share.
  File("file/bin/../share/sonalt");  // a file, not the folder
  Folder("tools");
  Folder("share/sonalt");
  Folder("x/binx");
  Folder("x/share/sonalt");
  struct Row {
    const char* folder;
    bool installed;
  };
  const Row kRows[] = {
      {"usr/bin", true}, {"usr/bin/", true}, {"opt/bin", false}, {"file/bin", false},
      {"tools", false},  {"x/binx", false},  {"missing/bin", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.folder);
    const ProgramFolderFacts facts = InspectProgramFolder((root / row.folder).string());
    EXPECT_EQ(facts.installed, row.installed);
    EXPECT_FALSE(facts.settingsFileBeside);
  }
  EXPECT_TRUE(InspectProgramFolder((root / "usr/bin").string()).writable);
  EXPECT_FALSE(InspectProgramFolder((root / "missing/bin").string()).writable);

  // Added only after the loop, which expects no settings file beside any of its folders.
  File("usr/bin/Sonalt.ini");
  Folder("tools/Sonalt.ini");  // a folder of that name is no settings file
  EXPECT_TRUE(InspectProgramFolder((root / "usr/bin").string()).settingsFileBeside);
  EXPECT_FALSE(InspectProgramFolder((root / "tools").string()).settingsFileBeside);
}

TEST_F(ProgramFolderTest, AWritableInstalledProgramStillKeepsItsSettingsInTheConfigurationFolder) {
  const std::string bin = Folder(".local/bin").string();
  Folder(".local/share/sonalt");
  // Neither deep nor cfg exists yet, so the call below has to create three levels.
  const fs::path xdg = root / "deep" / "cfg";
  const SettingsEnvironment env{xdg.string(), root.string()};
  // Asking for the path also creates its folder, so this call must precede the directory check.
  EXPECT_EQ(SettingsFilePath(bin, env), (xdg / "Sonalt" / "Sonalt.ini").string());
  EXPECT_TRUE(fs::is_directory(xdg / "Sonalt")) << "made with its parents for the first write";
  EXPECT_EQ(DefaultFilesFolder(bin, env), root.string());
  EXPECT_FALSE(fs::exists(root / ".local/bin/Sonalt.ini"));
}

TEST_F(ProgramFolderTest, AnInstalledProgramWithoutXdgUsesDotConfigInTheHome) {
  const std::string bin = Folder("usr/bin").string();
  Folder("usr/share/sonalt");
  // Not created here: with XDG empty, the lookup itself makes home, .config and Sonalt.
  const fs::path home = root / "home";
  EXPECT_EQ(SettingsFilePath(bin, {"", home.string()}), (home / ".config" / "Sonalt" / "Sonalt.ini").string());
  EXPECT_TRUE(fs::is_directory(home / ".config" / "Sonalt"));
}

TEST_F(ProgramFolderTest, APortableCopyKeepsItsSettingsBesideItself) {
  // A build tree, and an installed layout that already has its Sonalt.ini.
  const std::string build = Folder("build/gui/qt").string();
  const std::string bin = Folder("usr/bin").string();
  Folder("usr/share/sonalt");
  File("usr/bin/Sonalt.ini");
  // The two folders reach the same answer by different routes: build is writable and not
  // installed, while bin is installed but has its settings file beside it.
  for (const std::string& folder : {build, bin}) {
    SCOPED_TRACE(folder);
    const SettingsEnvironment env{(root / "cfg").string(), (root / "home").string()};
    EXPECT_EQ(SettingsFilePath(folder, env), folder + "/Sonalt.ini");
    EXPECT_EQ(DefaultFilesFolder(folder, env), folder);
    EXPECT_FALSE(fs::exists(root / "cfg")) << "nothing is created when the program folder is used";
  }
}

TEST_F(ProgramFolderTest, APortableCopyThatMayNotWriteBesideItselfFallsBackToTheConfigurationFolder) {
  // A folder that does not exist cannot be written to, whoever runs the test
  // (root may write to any existing folder).
  const std::string missing = (root / "no" / "tools").string();
  const fs::path xdg = root / "cfg";
  // The absolute XDG folder is taken before the home is considered, so nothing is created under
  // /home/u.
  EXPECT_EQ(SettingsFilePath(missing, {xdg.string(), "/home/u"}), (xdg / "Sonalt" / "Sonalt.ini").string());
  EXPECT_EQ(DefaultFilesFolder(missing, {xdg.string(), "/home/u"}), "/home/u");
}

}  // namespace
}  // namespace sonalt
