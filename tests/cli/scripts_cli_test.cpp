// sonalt-cli as scripts and shells use it: conventional flags and words,
// one output file, JSON, dry runs, folder trees, info.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using ScriptsTest = CliTest;

TEST_F(ScriptsTest, ConventionalFlagsAndWords) {
  WriteBytes(Path("a.bin"), Bytes(64, 1));
  // The last of -q and -v wins.
  struct Row {
    std::vector<std::string> flags;
    bool resultShown;
  } const rows[] = {{{}, true}, {{"-q"}, false}, {{"-q", "-v"}, true}, {{"-v", "-q"}, false}, {{"--quiet", "--verbose"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.flags));
    std::vector<std::string> args = {"convert", "--on-exists", "overwrite"};
    args.insert(args.end(), row.flags.begin(), row.flags.end());
    args.push_back("a.bin");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.empty(), !row.resultShown);
    EXPECT_EQ(r.err.empty(), !row.resultShown);
  }
  // English lists take English commas; every message names the program.
  const RunResult r = RunShell("LANGUAGE=en $CLI convert --encoding float --bits 16 a.bin", dir_.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, StartsWith("sonalt-cli: "));
  EXPECT_THAT(r.err, HasSubstr("32, 64"));
  EXPECT_THAT(r.err, Not(HasSubstr("、")));
  // The help names its values and ends with examples.
  for (const char* command : {"convert", "restore", "text", "sine", "play"}) {
    SCOPED_TRACE(command);
    const RunResult help = Run({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("使用法: sonalt-cli " + std::string(command)));
    EXPECT_THAT(help.out, Not(HasSubstr(" 文字列")));  // TEXT, CLI11's word for any value
    const std::size_t examples = help.out.rfind("例:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    EXPECT_THAT(help.out.substr(examples), HasSubstr("  sonalt-cli " + std::string(command)));
  }
}

TEST_F(ScriptsTest, MessagesNameTheProgramAndTheirFile) {
  WriteBytes(Path("a.bin"), Bytes(64, 1));
  struct Row {
    std::vector<std::string> args;
    std::string startsWith;  // of standard error's first line
  } const rows[] = {
      {{"convert", "missing.bin"}, "sonalt-cli: missing.bin: "},
      {{"convert", "--bits", "8", "--offset-bits", "17", "a.bin"}, "sonalt-cli: "},
      {{"restore", "a.bin"}, "sonalt-cli: a.bin "},  // the message names it in its own words
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, StartsWith(row.startsWith));
  }
}

}  // namespace
}  // namespace sonalt::cli_test
