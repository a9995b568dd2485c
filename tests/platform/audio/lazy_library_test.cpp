// The sound libraries opened on first use: each table is filled whole or
// not handed out, and without a library playing says why instead of
// failing to start.
#include "platform/audio/lazy_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/audio/pulse_library.h"
#include "platform/audio/sndfile_library.h"
#include "tests/cli/cli_test_support.h"

// Declared for the tables' types only: the stand-in library defines the
// first two, no library the third.
extern "C" int sonalt_stand_in_add(int a, int b);
extern "C" int sonalt_stand_in_twice(int a);
extern "C" int sonalt_stand_in_newer(int a);

namespace sonalt {
namespace {

#define STAND_IN_FUNCTIONS(X) \
  X(sonalt_stand_in_add)      \
  X(sonalt_stand_in_twice)
SONALT_LIBRARY_TABLE(StandInFunctions, STAND_IN_FUNCTIONS);

#define NEWER_FUNCTIONS(X)  \
  X(sonalt_stand_in_twice)  \
  X(sonalt_stand_in_newer)  \
  X(sonalt_stand_in_add)
SONALT_LIBRARY_TABLE(NewerFunctions, NEWER_FUNCTIONS);

TEST(LazyLibraryTest, FillsEachSlotWithTheFunctionOfItsName) {
  const LazyLibrary<StandInFunctions> library(SONALT_STAND_IN_LIBRARY);
  const StandInFunctions* f = library.Functions();
  ASSERT_NE(f, nullptr) << library.Problem();
  EXPECT_EQ(f->sonalt_stand_in_add(2, 3), 5);
  EXPECT_EQ(f->sonalt_stand_in_twice(7), 14);
  EXPECT_TRUE(library.Problem().empty());
}

TEST(LazyLibraryTest, AMissingFunctionWithholdsTheTableAndIsNamed) {
  const LazyLibrary<NewerFunctions> library(SONALT_STAND_IN_LIBRARY);
  EXPECT_EQ(library.Functions(), nullptr);
  EXPECT_EQ(library.Problem(), std::string(SONALT_STAND_IN_LIBRARY) + ": undefined symbol: sonalt_stand_in_newer");
}

TEST(LazyLibraryTest, AMissingLibraryIsNamed) {
  const LazyLibrary<StandInFunctions> library("libsonalt-no-such-library.so.0");
  EXPECT_EQ(library.Functions(), nullptr);
  EXPECT_NE(library.Problem().find("libsonalt-no-such-library.so.0"), std::string::npos) << library.Problem();
}

// Every function the program calls is in the libraries a machine has.
TEST(LazyLibraryTest, TheSoundLibrariesHaveEveryFunctionWeCall) {
  EXPECT_NE(PulseLibrary().Functions(), nullptr) << PulseLibrary().Problem();
  EXPECT_NE(SndfileLibrary().Functions(), nullptr) << SndfileLibrary().Problem();
}

class MissingLibraryTest : public cli_test::CliTest {
 protected:
  // sonalt-cli play on a machine without the two libraries.
  int Play(const std::vector<std::string>& args) {
    cli_test::ChildSetup setup;
    setup.args = {"play"};
    setup.args.insert(setup.args.end(), args.begin(), args.end());
    setup.cwd = testFolder.string();
    setup.stderrPath = Path("stderr.txt");
    // A sanitizer's runtime wants to come first; here it need not.
    setup.env = {"LD_PRELOAD=" SONALT_HIDE_LIBRARIES, "ASAN_OPTIONS=verify_asan_link_order=0",
                 "PULSE_SERVER=unix:/nonexistent/sonalt/native"};
    return cli_test::WaitCliStatus(cli_test::StartCli(setup));
  }
  std::string Errors() const {
    const cli_test::Bytes b = cli_test::ReadBytes(Path("stderr.txt"));
    return std::string(b.begin(), b.end());
  }
};

TEST_F(MissingLibraryTest, PlayingSaysNoSoundServerAndNamesTheLibrary) {
  cli_test::WriteBytes(Path("in.bin"), cli_test::Bytes(4000, 0x10));
  EXPECT_EQ(Play({"in.bin"}), 1) << Errors();
  EXPECT_NE(Errors().find("サウンドサーバーに接続できない"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("libpulse.so.0"), std::string::npos) << Errors();

  // ADPCM is decoded by the sound file library, before any server is asked.
  EXPECT_NE(Play({"--bits", "4", "in.bin"}), 0) << Errors();
  EXPECT_NE(Errors().find("libsndfile.so.1"), std::string::npos) << Errors();
}

}  // namespace
}  // namespace sonalt
