// sonalt-cli under what a careless or hostile user does: numbers that do
// not fit their fields, standard output that cannot be written, signals,
// a disk too small for the sine text, two runs on one output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using NumbersTest = CliTest;

// Each number is one past (or far past) its 32-bit field; wrapped, the
// first two would run with offset 1 and 8000 Hz.
TEST_F(NumbersTest, BeyondThirtyTwoBitsIsRefusedNeverWrapped) {
  WriteBytes(Path("a.bin"), Bytes(1000, 1));
  WriteBytes(Path("a.txt"), Bytes{'1'});
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row kRows[] = {
      {{"convert", "--offset-bits", "4294967297", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--offset-bits", "4294967296", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--rate", "4294975296", "a.bin"}, "文字列からDWORDへの変換に失敗\nFrequency input Error"},
      {{"convert", "--rate", "99999999999999999999", "a.bin"}, "Frequency input Error"},
      // Fits, but four times it does not: the derived byte rate is not wrapped into the range.
      {{"convert", "--rate", "1073742074", "a.bin"}, "4294967295 is outside 1000..800000"},
      {{"convert", "--byte-rate", "4294968296", "a.bin"}, "--byte-rate"},
      {{"convert", "--skip", "4294967297", "a.bin"}, "--skip"},
      {{"text", "--rate", "4294975296", "a.txt"}, "Frequency input Error"},
      {{"text", "--byte-rate", "4294968296", "a.txt"}, "--byte-rate"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_THAT(Names(dir_.string()), ElementsAre("a.bin", "a.txt"));
  }
  // The largest values that fit still run.
  const RunResult r = Run({"convert", "--rate", "4294967295", "--byte-rate", "1000", "a.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dword(ReadBytes(Path("New_a.wav")), 24), 4294967295u);
}

}  // namespace
}  // namespace sonalt::cli_test
