// sonalt-cli speaks the language the environment names: English for an
// English locale (LANGUAGE in a C.UTF-8 session included), Japanese for the
// C locale and whatever names no language we have.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

// Runs the command line under chosen locale variables and compares its words with the expected
// Japanese or English. The two helpers start a child in the test folder, send one of its streams
// to a file, wait for it to end and return its status with that file's text. OutputWith serves the
// help test, RunWith the tests of refusals and failures. Most checks compare whole messages or
// whole lines, so a change of wording, spacing or final newline in either language has to be made
// here too.
class LanguageCliTest : public CliTest {
 protected:
  // The run's exit status and standard error under env.
  std::pair<int, std::string> RunWith(std::vector<std::string> env, std::vector<std::string> args) const {
    ChildSetup setup;
    setup.args = std::move(args);
    setup.cwd = testFolder.string();
    // The same name serves each run of a test, so the exact comparisons below rely on the file
    // starting afresh with every child.
    setup.stderrPath = Path("err.txt");
    setup.env = std::move(env);
    // The wait has to come before the read: until the child has ended, the file may hold only part
    // of its message.
    const int status = WaitCliStatus(StartCli(setup));
    const Bytes err = ReadBytes(setup.stderrPath);
    return {status, std::string(err.begin(), err.end())};
  }
  // The same with standard output, where the help goes.
  std::pair<int, std::string> OutputWith(std::vector<std::string> env, std::vector<std::string> args) const {
    ChildSetup setup;
    setup.args = std::move(args);
    setup.cwd = testFolder.string();
    // Only standard output is redirected here, so anything the child says on standard error is not
    // in the returned text.
    setup.stdoutPath = Path("out.txt");
    setup.env = std::move(env);
    const int status = WaitCliStatus(StartCli(setup));
    const Bytes out = ReadBytes(setup.stdoutPath);
    return {status, std::string(out.begin(), out.end())};
  }
};

// Whole lines of text, so a line is found only as the help lays it out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each pass takes the text up to the next newline and goes on just after it. Empty lines are
  // kept and a tail without a newline is dropped: "a\n\nb" gives "a" and "".
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST_F(LanguageCliTest, HelpIsJapaneseInTheCLocaleAndEnglishForEnglish) {
  // CLI11's own words too; the Japanese descriptions start in the column
  // the English do, counted in columns, not bytes.
  struct Row {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    // Descriptions start after 30 columns. "  OUTPUT " takes 9, 必須 takes 4 (though 6 bytes in
    // UTF-8), and 17 spaces fill the rest. "  --start SECONDS:NONNEGATIVE=0" is 31 columns wide,
    // too long for that, so its description goes to the next line and the row expects the left
    // part alone.
    std::vector<std::string> lines;
  } const rows[] = {
      {"Japanese", {"LC_ALL=C"}, {"--help"},
       {"sonalt-cli: 任意のファイルのバイト列をコマンドラインからWAVファイルにします",
        "オプション:", "  -h,--help                   このヘルプを表示して終了します",
        "  -V,--version                プログラム名とバージョンを表示して終了します", "コマンド:",
        "  sine                        正弦波のテスト用テキスト: 10進のサンプルを \", \" で区切り、8個ごとに CR LF"}},
      {"English", {"LANGUAGE=en"}, {"--help"},
       {"sonalt-cli: turns the bytes of any file into a WAV file, from the command line", "Options:",
        "  -h,--help                   Print this help message and exit",
        "  -V,--version                print the program's name and version and exit", "Subcommands:",
        "  sine                        sine test text: decimal samples, \", \" between them, CR LF after every 8 numbers"}},
      {"Japanese sine", {"LC_ALL=C"}, {"sine", "--help"},
       {"引数:", "  OUTPUT 必須                 書き出すテキストファイル（なければ作成し、あれば空にします）",
        "  --bits BITS:{8,16}=8        8（128を中心とする値）か16（符号付き）",
        "  -q,--quiet                  エラーだけを表示します"}},
      {"English sine", {"LANGUAGE=en"}, {"sine", "--help"},
       {"Positionals:", "  OUTPUT REQUIRED             the text file to write (created, or emptied when it exists)",
        "  --bits BITS:{8,16}=8        8 (values around 128) or 16 (signed)", "  -q,--quiet                  print errors only"}},
      {"Japanese play", {"LC_ALL=C"}, {"play", "--help"},
       {"  --skip BYTES=0              ファイルの先頭でコピーしないバイト数（ファイルの大きさ未満の任意の数）", "  --start SECONDS:0以上=0     再生を始める位置（再生する音の秒数）"}},
      {"English play", {"LANGUAGE=en"}, {"play", "--help"},
       {"  --skip BYTES=0              leading bytes of the file not copied (any count below the file's size)", "  --start SECONDS:NONNEGATIVE=0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [status, out] = OutputWith(row.env, row.args);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = Lines(out);
    // Taken from the first variable of the row, so a new Japanese row must put LC_ALL=C first or
    // it is held to the English usage line.
    const bool japanese = row.env.front() == "LC_ALL=C";
    const std::string usage = std::string(japanese ? "使用法: " : "Usage: ") + "sonalt-cli";
    ASSERT_FALSE(lines.empty());
    // The description is the first line and the usage the second; the size is tested first so that
    // lines[1] exists.
    EXPECT_TRUE(lines.size() > 1 && lines[1].starts_with(usage)) << out;
    EXPECT_NE(out.find(japanese ? "[オプション]" : "[OPTIONS]"), std::string::npos) << out;
    for (const std::string& line : row.lines) {
      // Compares entire lines, so a description that is off by one space fails as surely as a
      // wrong word.
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line \"" << line << "\" in\n" << out;
    }
  }
}

TEST_F(LanguageCliTest, RefusedCommandLineIsToldInTheLocalesLanguage) {
  struct Row {
    // The hint in the second line of the message names the subcommand once one was recognised, as
    // in "convert --help"; with frob or no arguments it names the program's own help.
    std::vector<std::string> args;
    // The detail in brackets, such as "5 not in {8,16}", stays English inside the Japanese
    // sentence.
    const char* japanese;
    const char* english;
  } const rows[] = {
      {{"convert", "--bogus", "x"},
       "sonalt-cli: 不明なオプションか余分な引数があります: --bogus\n詳しくは sonalt-cli convert --help を実行してください\n",
       "sonalt-cli: unknown option or extra argument: --bogus\nRun 'sonalt-cli convert --help' for more information.\n"},
      {{"frob"},
       "sonalt-cli: 不明なオプションか余分な引数があります: frob\n詳しくは sonalt-cli --help を実行してください\n",
       "sonalt-cli: unknown option or extra argument: frob\nRun 'sonalt-cli --help' for more information.\n"},
      {{},
       "sonalt-cli: コマンドを指定してください（convert, restore, text, sine, play, info, guess, scan）\n詳しくは sonalt-cli --help を実行してください\n",
       "sonalt-cli: give a command (convert, restore, text, sine, play, info, guess, scan)\nRun 'sonalt-cli --help' for more information.\n"},
      {{"sine", "--bits", "5", "x"},
       "sonalt-cli: 値が正しくありません（--bits: 5 not in {8,16}）\n詳しくは sonalt-cli sine --help を実行してください\n",
       "sonalt-cli: invalid value (--bits: 5 not in {8,16})\nRun 'sonalt-cli sine --help' for more information.\n"},
      {{"sine"},
       "sonalt-cli: 必要な引数がありません（OUTPUT is required）\n詳しくは sonalt-cli sine --help を実行してください\n",
       "sonalt-cli: a required argument is missing (OUTPUT is required)\nRun 'sonalt-cli sine --help' for more information.\n"},
  };
  for (const Row& row : rows) {
    // front() and back() are undefined on an empty vector, and the row without a command has one.
    SCOPED_TRACE(row.args.empty() ? std::string("no command") : row.args.front() + " " + row.args.back());
    const auto [jaStatus, jaErr] = RunWith({"LC_ALL=C"}, row.args);
    EXPECT_EQ(jaStatus, 2);
    EXPECT_EQ(jaErr, row.japanese);
    const auto [enStatus, enErr] = RunWith({"LANGUAGE=en"}, row.args);
    EXPECT_EQ(enStatus, 2);
    EXPECT_EQ(enErr, row.english);
  }
}

TEST_F(LanguageCliTest, MissingInputIsReportedInTheLocalesLanguage) {
  const std::string missing = Path("missing.bin");
  const std::string english = "sonalt-cli: " + missing + ": Cannot open the file.\nThe file does not exist\n";
  const std::string japanese = "sonalt-cli: " + missing + ": ファイルをオープンできません\nファイル未定義\n";
  struct Row {
    const char* name;
    // An empty LC_ALL counts as unset, which lets LC_MESSAGES and then LANG decide; with LC_ALL=C
    // neither they nor LANGUAGE have a say. The two German rows end differently: LANG alone falls
    // to English, LANGUAGE=de to Japanese.
    std::vector<std::string> env;
    // Refers to one of the two strings above, which must therefore outlive the rows.
    const std::string& expected;
  } const rows[] = {
      {"LANGUAGE=en in C.UTF-8", {"LANGUAGE=en"}, english},
      {"LANG=en_US.UTF-8", {"LC_ALL=", "LANG=en_US.UTF-8"}, english},
      {"LC_MESSAGES=en_GB over LANG=ja", {"LC_ALL=", "LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, english},
      {"C locale", {"LC_ALL=C"}, japanese},
      {"LC_ALL=C over LANGUAGE=en", {"LANGUAGE=en", "LC_ALL=C"}, japanese},
      {"a locale without catalogue", {"LC_ALL=", "LANG=de_DE.UTF-8"}, english},
      {"LANGUAGE naming no catalogue of ours", {"LANGUAGE=de", "LANG=de_DE.UTF-8"}, japanese},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [status, err] = RunWith(row.env, {"convert", missing});
    // A missing input counts as a refusal here, with the same status as a bad option.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, row.expected);
  }
}

TEST_F(LanguageCliTest, RefusedSettingsAreReportedInTheLocalesLanguage) {
  // A message of the engine's table, shared with the dialog.
  const auto [status, err] = RunWith({"LANGUAGE=en"}, {"convert", "--offset-bits", "17", "x"});
  EXPECT_EQ(status, 2);
  // No file x exists, yet only the offset is complained of: the settings are checked before the
  // input is opened. No hint about --help follows, unlike the refusals of the command line itself.
  EXPECT_EQ(err, "sonalt-cli: The bit offset is not valid. [17]\n");
  const auto [jaStatus, jaErr] = RunWith({"LC_ALL=C"}, {"convert", "--offset-bits", "17", "x"});
  EXPECT_EQ(jaStatus, 2);
  EXPECT_EQ(jaErr, "sonalt-cli: 記録用オフセット値が不正です [17]\n");
}

TEST_F(LanguageCliTest, QuietTextRunKeepsFailuresAndHidesSuccessInEitherLanguage) {
  WriteBytes(Path("a.txt"), {'1', ',', ' ', '2', '\r', '\n'});
  // An ordinary file, so it cannot serve as the output folder that -o asks for below, whatever
  // rights the user running the test has.
  WriteBytes(Path("notdir"), {});
  struct Row {
    const char* name;
    std::vector<std::string> env;
    const char* failedSummary;
  } const rows[] = {
      {"English", {"LANGUAGE=en"}, "Files that could not be decoded: 1."},
      {"Japanese", {"LC_ALL=C"}, "※　1 個のファイルのデコードに失敗しました。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both rows share one test folder, so the second finds the output of the first; overwrite
    // keeps that from deciding the result.
    const auto [okStatus, okErr] = RunWith(row.env, {"text", "-q", "--on-exists", "overwrite", "a.txt"});
    EXPECT_EQ(okStatus, 0);
    // Exactly empty: under -q a successful run says nothing at all on standard error.
    EXPECT_EQ(okErr, "");
    const auto [status, err] = RunWith(row.env, {"text", "-q", "-o", "notdir", "a.txt"});
    EXPECT_EQ(status, 1);
    // A search, not an exact match, since the summary may come with other lines about the failure.
    EXPECT_NE(err.find(row.failedSummary), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace sonalt::cli_test
