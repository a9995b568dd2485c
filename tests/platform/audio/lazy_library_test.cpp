// The sound libraries opened on first use: found when present, and
// without them playing says why instead of failing to start.
#include "platform/audio/lazy_library.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_test_support.h"

namespace sonalt {
namespace {

TEST(LazyLibraryTest, FindsWhatIsThereAndNamesWhatIsNot) {
  LazyLibrary missing("libsonalt-no-such-library.so.0");
  EXPECT_EQ(missing.Symbol("sf_open"), nullptr);
  EXPECT_NE(missing.Problem().find("libsonalt-no-such-library.so.0"), std::string::npos) << missing.Problem();

  EXPECT_NE(SndfileLibrary().Symbol("sf_open_virtual"), nullptr);
  EXPECT_EQ(SndfileLibrary().Symbol("sf_no_such_function"), nullptr);
  EXPECT_TRUE(SndfileLibrary().Problem().empty());
  EXPECT_NE(PulseLibrary().Symbol("pa_context_new"), nullptr);
}

class MissingLibraryTest : public cli_test::CliTest {
 protected:
  // sonalt-cli play on a machine without the two libraries.
  int Play(const std::vector<std::string>& args) {
    cli_test::ChildSetup setup;
    setup.args = {"play"};
    setup.args.insert(setup.args.end(), args.begin(), args.end());
    setup.cwd = dir_.string();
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
