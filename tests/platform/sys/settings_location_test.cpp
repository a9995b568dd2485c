// Where the settings file goes: beside a writable program, else in the
// user's configuration folder.

#include "platform/sys/settings_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace sonalt {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFolderTest, FollowsTheFolderRuleInOrder) {
  struct Row {
    const char* name;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  constexpr Row kRows[] = {
      {"writable program folder wins over XDG", true, "/x/cfg", "/home/u", "/opt/app"},
      {"XDG_CONFIG_HOME when the folder is not writable", false, "/x/cfg", "/home/u", "/x/cfg/Sonalt"},
      {"trailing slashes of XDG dropped", false, "/x/cfg//", "/home/u", "/x/cfg/Sonalt"},
      {"relative XDG ignored, ~/.config taken", false, "cfg", "/home/u", "/home/u/.config/Sonalt"},
      {"empty XDG, ~/.config taken", false, "", "/home/u/", "/home/u/.config/Sonalt"},
      {"home at the root", false, "", "/", "/.config/Sonalt"},
      {"no usable folder at all keeps the program folder", false, "", "", "/opt/app"},
      {"relative HOME is no usable folder", false, "", "u", "/opt/app"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SettingsFolder("/opt/app", row.writable, {row.xdg, row.home}), row.expected);
  }
}

TEST(DefaultFilesFolderTest, HomeStandsInForAnUnwritableProgramFolder) {
  struct Row {
    const char* name;
    bool writable;
    const char* home;
    const char* expected;
  };
  constexpr Row kRows[] = {
      {"a writable program folder is kept", true, "/home/u", "/opt/app"},
      {"an installed program's folder gives the home", false, "/home/u/", "/home/u"},
      {"home at the root", false, "/", "/"},
      {"no usable home keeps the program folder", false, "", "/opt/app"},
      {"a relative home is no usable home", false, "u", "/opt/app"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DefaultFilesFolder("/opt/app", row.writable, {"/x/cfg", row.home}), row.expected);
  }
}

class SettingsFilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("sonalt_settings_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(SettingsFilePathTest, WritableProgramFolderKeepsTheFileBesideTheProgram) {
  const std::string bin = (root_ / "bin").string();
  EXPECT_EQ(SettingsFilePath(bin, {(root_ / "cfg").string(), ""}), bin + "/Sonalt.ini");
  EXPECT_FALSE(fs::exists(root_ / "cfg")) << "nothing is created when the program folder is used";
}

TEST_F(SettingsFilePathTest, UnwritableProgramFolderCreatesTheConfigurationFolder) {
  // A folder that does not exist cannot be written to, whoever runs the test
  // (root may write to any existing folder).
  const std::string missing = (root_ / "no" / "bin").string();
  const fs::path xdg = root_ / "deep" / "cfg";
  EXPECT_EQ(SettingsFilePath(missing, {xdg.string(), "/home/u"}), (xdg / "Sonalt" / "Sonalt.ini").string());
  EXPECT_TRUE(fs::is_directory(xdg / "Sonalt"));
}

TEST_F(SettingsFilePathTest, HomeFallbackWhenXdgIsUnset) {
  const std::string missing = (root_ / "no" / "bin").string();
  const fs::path home = root_ / "home";
  EXPECT_EQ(SettingsFilePath(missing, {"", home.string()}), (home / ".config" / "Sonalt" / "Sonalt.ini").string());
  EXPECT_TRUE(fs::is_directory(home / ".config" / "Sonalt"));
}

}  // namespace
}  // namespace sonalt
