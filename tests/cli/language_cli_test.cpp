// sonalt-cli speaks the language the environment names: English for an
// English locale (LANGUAGE in a C.UTF-8 session included), Japanese for the
// C locale and whatever names no language we have.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

class LanguageCliTest : public CliTest {
 protected:
  // The run's exit status and standard error under env.
  std::pair<int, std::string> RunWith(std::vector<std::string> env, std::vector<std::string> args) const {
    ChildSetup setup;
    setup.args = std::move(args);
    setup.cwd = dir_.string();
    setup.stderrPath = Path("err.txt");
    setup.env = std::move(env);
    const int status = WaitCliStatus(StartCli(setup));
    const Bytes err = ReadBytes(setup.stderrPath);
    return {status, std::string(err.begin(), err.end())};
  }
};

TEST_F(LanguageCliTest, MissingInputIsReportedInTheLocalesLanguage) {
  const std::string missing = Path("missing.bin");
  const std::string english = "[ " + missing + " ]\nCannot open the file.\nThe file does not exist\n";
  const std::string japanese = "[ " + missing + " ]\nファイルをオープンできません\nファイル未定義\n";
  struct Row {
    const char* name;
    std::vector<std::string> env;
    const std::string& expected;
  } const rows[] = {
      {"LANGUAGE=en in C.UTF-8", {"LANGUAGE=en"}, english},
      {"LANG=en_US.UTF-8", {"LC_ALL=", "LANG=en_US.UTF-8"}, english},
      {"LC_MESSAGES=en_GB over LANG=ja", {"LC_ALL=", "LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, english},
      {"C locale", {"LC_ALL=C"}, japanese},
      {"LC_ALL=C over LANGUAGE=en", {"LANGUAGE=en", "LC_ALL=C"}, japanese},
      {"a language without catalogue", {"LANGUAGE=de", "LANG=de_DE.UTF-8"}, japanese},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [status, err] = RunWith(row.env, {"convert", missing});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, row.expected);
  }
}

TEST_F(LanguageCliTest, RefusedSettingsAreReportedInTheLocalesLanguage) {
  // A message of the engine's table, shared with the dialog.
  const auto [status, err] = RunWith({"LANGUAGE=en"}, {"convert", "--offset-bits", "17", "x"});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "The bit offset is not valid. [17]\n");
  const auto [jaStatus, jaErr] = RunWith({"LC_ALL=C"}, {"convert", "--offset-bits", "17", "x"});
  EXPECT_EQ(jaStatus, 2);
  EXPECT_EQ(jaErr, "記録用オフセット値が不正です [17]\n");
}

TEST_F(LanguageCliTest, QuietTextRunKeepsFailuresAndHidesSuccessInEitherLanguage) {
  WriteBytes(Path("a.txt"), {'1', ',', ' ', '2', '\r', '\n'});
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
    const auto [okStatus, okErr] = RunWith(row.env, {"text", "-q", "--on-exists", "overwrite", "a.txt"});
    EXPECT_EQ(okStatus, 0);
    EXPECT_EQ(okErr, "");
    const auto [status, err] = RunWith(row.env, {"text", "-q", "-o", "notdir", "a.txt"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(row.failedSummary), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace sonalt::cli_test
