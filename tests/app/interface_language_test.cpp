// The interface language as the dialog program chooses it: the setting
// [Interface] Language of its Sonalt.ini over the locale, and the English
// interface's messages, validation included, on the headless backend.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/interface_language.h"
#include "app/process_state.h"
#include "app/text_test_dlg.h"
#include "platform/i18n/translation.h"
#include "platform/ui/headless/headless_host.h"
#include "resources/resource_ids.h"

namespace sonalt::testing {
namespace {

namespace fs = std::filesystem;

// Each test writes its own Sonalt.ini into a temporary folder that the headless host reports as
// the program's, has SetUpInterfaceLanguage read it, then checks the language returned or the
// texts a dialog shows. The chosen language is not held by the fixture, so TearDown puts Japanese
// back before the next test.
class InterfaceLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    folder = fs::temp_directory_path() / ("sonalt_language_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // A portable copy: the settings file lies beside the program.
    host.SetProgramFilePath((folder / "sonalt").string());
  }
  void TearDown() override {
    UseLanguage(Language::japanese);
    fs::remove_all(folder);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the language is set up; opening truncates, so each call replaces the earlier settings.
  void WriteSettings(const std::string& text) const { std::ofstream(folder / "Sonalt.ini") << text; }

  fs::path folder;
  HeadlessHost host;
};

TEST_F(InterfaceLanguageTest, TheSettingOverridesTheLocaleAndAutoFollowsIt) {
  const LocaleEnvironment english{.lang = "en_US.UTF-8"};
  // Names no language, so rows without a usable setting fall back to Japanese.
  const LocaleEnvironment c{.lcAll = "C"};
  struct Row {
    const char* settings;
    Language withEnglishLocale;
    Language withCLocale;
  } const rows[] = {
      {"", Language::english, Language::japanese},
      {"[Interface]\nLanguage=auto\n", Language::english, Language::japanese},
      {"[Interface]\nLanguage=ja\n", Language::japanese, Language::japanese},
      {"[interface]\nlanguage=EN\n", Language::english, Language::english},
      {"[Interface]\nLanguage=fr\n", Language::english, Language::japanese},
      // The key in another section is not the setting.
      {"[Sonalt]\nLanguage=en\n", Language::english, Language::japanese},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    WriteSettings(row.settings);
    EXPECT_EQ(SetUpInterfaceLanguage(host, english), row.withEnglishLocale);
    EXPECT_EQ(SetUpInterfaceLanguage(host, c), row.withCLocale);
  }
}

TEST_F(InterfaceLanguageTest, TheEnglishDialogRefusesAnEntryInEnglish) {
  WriteSettings("[Interface]\nLanguage=en\n");
  // The C locale alone would give Japanese, so English here comes from the file.
  ASSERT_EQ(SetUpInterfaceLanguage(host, {.lcAll = "C"}), Language::english);
  ResetProcessState();
  ResetTextTestState();
  CTextTestDlg dlg{host};
  host.OpenWindow(dlg);
  EXPECT_EQ(dlg.GetWindowText(), "Sine Wave Test Text");
  EXPECT_EQ(dlg.GetDlgItemText(kCancelId), "Close");
  const struct {
    int id;
    const char* text;
    const char* message;
  } rows[] = {
      {kTestVolumeEditId, "101", "Enter a whole number from 0 to 100."},
      {kTestVolumeEditId, "ab", "Enter a whole number."},
      {kTestFrequencyEditId, "44a", "Only digits are allowed here."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Without this the messages of earlier rows would fail the comparison with a single message.
    host.ClearMessages();
    ASSERT_TRUE(dlg.UserSetText(row.id, row.text));
    // The answer must be queued before the click that brings up the box.
    host.AnswerMessageBox(IDOK, row.message);
    ASSERT_TRUE(dlg.UserClick(kOkId));
    EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{row.message});
    // Puts a valid value back, so that after "ab" in the volume field the "44a" row meets only its
    // own error.
    ASSERT_TRUE(dlg.UserSetText(row.id, row.id == kTestVolumeEditId ? "100" : "440"));
  }
  host.CloseWindow(dlg);
  ResetTextTestState();
}

}  // namespace
}  // namespace sonalt::testing
