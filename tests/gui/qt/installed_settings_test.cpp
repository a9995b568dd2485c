// Where the dialog program keeps its settings once installed: the build is
// installed into a temporary prefix (cmake --install), or a prefix is laid
// out by hand; a copy of the settings probe (the program as main() runs it)
// is run from its bin folder with HOME and XDG_CONFIG_HOME pointing into
// the temporary folder, and the files it leaves are read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// Runs a copy of the settings probe as a separate process and checks which folders it starts in
// and where it leaves Sonalt.ini. The fixture gives each test its own temporary root with an empty
// home; Place or a real cmake --install lays out a prefix below it, and Run starts the program
// with a controlled environment and returns its standard output. The tests compare that output and
// then look at the files, so Run has to come before the checks on them.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstalledSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
            ("sonalt_installed_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(home());
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path home() const { return root / "home"; }

  // The program as <prefix>/bin/sonalt; with share, <prefix>/share/sonalt too.
  fs::path Place(const std::string& prefix, bool share) {
    const fs::path bin = root / prefix / "bin";
    fs::create_directories(bin);
    if (share) fs::create_directories(root / prefix / "share" / "sonalt");
    fs::copy_file(SONALT_SETTINGS_PROBE, bin / "sonalt", fs::copy_options::overwrite_existing);
    return bin / "sonalt";
  }

  // Runs the program; its standard output, or a failure.
  std::string Run(const fs::path& program, const std::string& xdg) {
    // The fresh home makes fontconfig build a cache, which it leaks.
    std::string command = "env -u XDG_CONFIG_HOME LSAN_OPTIONS=suppressions=" SONALT_LSAN_SUPPRESSIONS
                          " HOME='" + home().string() + "'";
    if (!xdg.empty()) command += " XDG_CONFIG_HOME='" + xdg + "'";
    const fs::path errors = root / "stderr.txt";
    command += " '" + program.string() + "' 2>'" + errors.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot run " << command;
      return {};
    }
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out << ReadAll(errors);
    return out;
  }

  fs::path root;
};

TEST_F(InstalledSettingsTest, AnInstalledProgramWritesItsSettingsUnderXdgConfigHomeAndStartsInTheHome) {
  const fs::path program = Place("prefix", true);
  const fs::path cfg = root / "cfg";
  const std::string out = Run(program, cfg.string());
  const std::string h = home().string();
  EXPECT_EQ(out, "input=" + h + "\noutput=" + h + "\n");
  const std::string ini = ReadAll(cfg / "Sonalt" / "Sonalt.ini");
  EXPECT_NE(ini.find("ReadFolder=" + h + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("WriteFolder=" + h + "\n"), std::string::npos) << ini;
  EXPECT_FALSE(fs::exists(program.parent_path() / "Sonalt.ini")) << "the program's folder stays as installed";
}

TEST_F(InstalledSettingsTest, WhatCmakeInstallLaysOutCountsAsInstalled) {
  const fs::path prefix = root / "usr";
  const std::string install = "cmake --install '" SONALT_BUILD_DIR "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  ASSERT_TRUE(fs::is_regular_file(prefix / "bin" / "sonalt"));
  const fs::path probe = prefix / "bin" / "sonalt-settings-probe";
  fs::copy_file(SONALT_SETTINGS_PROBE, probe);
  const fs::path cfg = root / "cfg";
  const std::string h = home().string();
  EXPECT_EQ(Run(probe, cfg.string()), "input=" + h + "\noutput=" + h + "\n");
  EXPECT_TRUE(fs::is_regular_file(cfg / "Sonalt" / "Sonalt.ini"));
  EXPECT_FALSE(fs::exists(prefix / "bin" / "Sonalt.ini"));
}

// HOME and XDG_CONFIG_HOME empty: the home is the user database's, and an
// installed bin/ never gets a settings file (which would make a portable
// copy of it from then on). Run as nobody, whose home does not exist, so
// that no real home is written and bin/ is one the program may write.
TEST_F(InstalledSettingsTest, WithoutHomeInTheEnvironmentTheUserDatabaseHasItAndBinStaysAsInstalled) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run the program as another user (nobody)";
  const fs::path program = Place("prefix", true);
  fs::permissions(root, fs::perms::all);
  fs::permissions(program.parent_path(), fs::perms::all);
  const std::string command = "env HOME= XDG_CONFIG_HOME= LSAN_OPTIONS=suppressions=" SONALT_LSAN_SUPPRESSIONS
                              " setpriv --reuid=65534 --regid=65534 --clear-groups '" + program.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  EXPECT_EQ(out, "input=/nonexistent\noutput=/nonexistent\n");
  EXPECT_FALSE(fs::exists(program.parent_path() / "Sonalt.ini")) << "the program's folder stays as installed";
}

TEST_F(InstalledSettingsTest, WithoutXdgConfigHomeTheSettingsGoToDotConfig) {
  const fs::path program = Place("prefix", true);
  Run(program, "");
  EXPECT_TRUE(fs::is_regular_file(home() / ".config" / "Sonalt" / "Sonalt.ini"));
  EXPECT_FALSE(fs::exists(program.parent_path() / "Sonalt.ini"));
}

TEST_F(InstalledSettingsTest, APortableCopyKeepsItsSettingsBesideItselfAndStartsThere) {
  struct Row {
    const char* name;
    const char* prefix;
    bool share;
    bool iniBeside;
  };
  const Row kRows[] = {
      {"a bin folder without share/sonalt", "unpacked", false, false},
      {"an installed layout that has its own Sonalt.ini", "prefix", true, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path program = Place(row.prefix, row.share);
    const fs::path bin = program.parent_path();
    if (row.iniBeside) std::ofstream(bin / "Sonalt.ini") << "[Folder]\n";
    const fs::path cfg = root / "cfg";
    const std::string out = Run(program, cfg.string());
    EXPECT_EQ(out, "input=" + bin.string() + "\noutput=" + bin.string() + "\n");
    EXPECT_NE(ReadAll(bin / "Sonalt.ini").find("WriteFolder=" + bin.string() + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(cfg)) << "nothing in the configuration folder";
  }
}

}  // namespace
}  // namespace sonalt
