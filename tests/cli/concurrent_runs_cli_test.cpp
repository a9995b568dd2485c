// Two runs started at once that make the same output name in one folder:
// each finds the name free, and neither may replace the other's file. The
// later one takes the next serial name, says so, and each prints the name
// that holds its own output. With and without unnamed files (O_TMPFILE).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 50;

enum class Command { convert, text, restore };
enum class Unnamed { used, missing };

struct PairRow {
  const char* label;
  Command command;
  Unnamed unnamed;
};

Bytes InputBytes(Command command, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b;
  if (command == Command::text) {
    // Large enough that the two runs overlap; each its own numbers.
    std::string text;
    for (int i = 0; i < 40'000; ++i) text += std::to_string(gen() % 256) + ' ';
    return Bytes(text.begin(), text.end());
  }
  b.resize(std::size_t{1} << 20);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConcurrentRunsTest : public CliTest, public testing::WithParamInterface<PairRow> {
 protected:
  std::vector<std::string> Env() const {
    if (GetParam().unnamed == Unnamed::used) return {};
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + SONALT_READ_PRELOAD, "SONALT_TEST_NO_TMPFILE=1",
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
  }
};

TEST_P(ConcurrentRunsTest, NeitherRunReplacesTheOthersOutput) {
  const PairRow& row = GetParam();
  const char* verb = row.command == Command::text ? "text" : row.command == Command::restore ? "restore" : "convert";
  const std::string input = row.command == Command::text ? "x.txt" : row.command == Command::restore ? "New_x.wav" : "x.bin";
  const std::string made = row.command == Command::restore ? "New_x.raw" : "New_x.wav";
  const std::string serial = row.command == Command::restore ? "New_x(0).raw" : "New_x(0).wav";
  // Each side's input, and the output it gives alone (restore's inputs are
  // convert's outputs, its outputs the bytes they were made of).
  Bytes expected[2];
  for (int side = 0; side < 2; ++side) {
    const std::string folder = side == 0 ? "a" : "b";
    fs::create_directories(Path(folder));
    const Bytes bytes = InputBytes(row.command, 7u + static_cast<unsigned>(side));
    if (row.command == Command::restore) {
      WriteBytes(Path(folder + "/x.bin"), bytes);
      const RunResult r = Run({"convert", "-q", "-o", folder, folder + "/x.bin"});
      ASSERT_EQ(r.status, 0) << r.err;
      expected[side] = bytes;
      continue;
    }
    WriteBytes(Path(folder + "/" + input), bytes);
    fs::create_directories(Path("alone"));
    const RunResult r = Run({verb, "-q", "-o", "alone", folder + "/" + input});
    ASSERT_EQ(r.status, 0) << r.err;
    expected[side] = ReadBytes(Path("alone/" + made));
    fs::remove(Path("alone/" + made));
  }
  ASSERT_NE(expected[0], expected[1]);

  int serialTaken = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    const std::string out = "o" + std::to_string(pair);
    fs::create_directories(Path(out));
    int pids[2];
    for (int side = 0; side < 2; ++side) {
      ChildSetup child;
      child.args = {verb, "-o", out, std::string(side == 0 ? "a/" : "b/") + input};
      child.cwd = testFolder.string();
      child.stdoutPath = Path(out + ".out" + std::to_string(side));
      child.stderrPath = Path(out + ".err" + std::to_string(side));
      child.env = Env();
      pids[side] = StartCli(child);
    }
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(WaitCliStatus(pids[side]), 0) << ReadText(Path(out + ".err" + std::to_string(side)));
    }
    // Both outputs are there, whole, each under the name its run printed.
    EXPECT_THAT(Names(Path(out)), testing::UnorderedElementsAre(made, serial));
    std::string printed[2];
    for (int side = 0; side < 2; ++side) {
      printed[side] = ReadText(Path(out + ".out" + std::to_string(side)));
      if (!printed[side].empty() && printed[side].back() == '\n') printed[side].pop_back();
      EXPECT_THAT(printed[side], testing::AnyOf(out + "/" + made, out + "/" + serial));
      if (fs::exists(Path(printed[side]))) {
        EXPECT_TRUE(ReadBytes(Path(printed[side])) == expected[side]);
      }
    }
    EXPECT_NE(printed[0], printed[1]);
    // The run that took the serial name says which name it found taken.
    for (int side = 0; side < 2; ++side) {
      if (printed[side] != out + "/" + serial) continue;
      const std::string err = ReadText(Path(out + ".err" + std::to_string(side)));
      if (err.find(out + "/" + made + " は書き出しの間に別の実行が作りました") != std::string::npos) ++serialTaken;
    }
  }
  // The race itself: most pairs find the name free at once, so the
  // serial name is taken at the close, not chosen before the write.
  EXPECT_GT(serialTaken, 0);
}

// With --on-exists skip or overwrite, the name taken meanwhile gets what
// the mode says at that moment: skip leaves the other run's file and says
// so (exit 1), overwrite replaces it; either way one whole output stands.
TEST_F(CliTest, ConcurrentRunsDoWhatOnExistsSaysAtTheClose) {
  for (const char* mode : {"skip", "overwrite"}) {
    SCOPED_TRACE(mode);
    Bytes expected[2];
    for (int side = 0; side < 2; ++side) {
      const std::string folder = side == 0 ? "a" : "b";
      fs::create_directories(Path(folder));
      WriteBytes(Path(folder + "/x.bin"), InputBytes(Command::convert, 7u + static_cast<unsigned>(side)));
      ASSERT_EQ(Run({"convert", "-q", "--on-exists", "overwrite", "-o", folder, folder + "/x.bin"}).status, 0);
      expected[side] = ReadBytes(Path(folder + "/New_x.wav"));
    }
    for (int pair = 0; pair < kPairs; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(pair));
      const std::string out = std::string(mode) + std::to_string(pair);
      fs::create_directories(Path(out));
      int pids[2];
      for (int side = 0; side < 2; ++side) {
        ChildSetup child;
        child.args = {"convert", "--on-exists", mode, "-o", out, std::string(side == 0 ? "a" : "b") + "/x.bin"};
        child.cwd = testFolder.string();
        child.stderrPath = Path(out + ".err" + std::to_string(side));
        pids[side] = StartCli(child);
      }
      int failed = 0;
      for (int side = 0; side < 2; ++side) {
        const int status = WaitCliStatus(pids[side]);
        EXPECT_TRUE(status == 0 || (status == 1 && std::string(mode) == "skip")) << status;
        if (status == 1) {
          ++failed;
          EXPECT_THAT(ReadText(Path(out + ".err" + std::to_string(side))),
                      testing::HasSubstr(out + "/New_x.wav は既に存在します"));
        }
      }
      EXPECT_EQ(failed, std::string(mode) == "skip" ? 1 : 0);
      EXPECT_THAT(Names(Path(out)), testing::ElementsAre("New_x.wav"));
      const Bytes kept = ReadBytes(Path(out + "/New_x.wav"));
      EXPECT_TRUE(kept == expected[0] || kept == expected[1]) << "a whole output of one of the runs";
    }
  }
}

std::string PairRowName(const testing::TestParamInfo<PairRow>& info) { return info.param.label; }

constexpr PairRow kPairRows[] = {
    {"convert", Command::convert, Unnamed::used},
    {"convert_no_unnamed_files", Command::convert, Unnamed::missing},
    {"text", Command::text, Unnamed::used},
    {"text_no_unnamed_files", Command::text, Unnamed::missing},
    {"restore", Command::restore, Unnamed::used},
    {"restore_no_unnamed_files", Command::restore, Unnamed::missing},
};
INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentRunsTest, testing::ValuesIn(kPairRows), PairRowName);

}  // namespace
}  // namespace sonalt::cli_test
