// The test-text dialog (template 130) on the headless backend: what each
// opening shows, the entry checks with their one message, and the file
// choice that closes it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/process_state.h"
#include "app/text_test_dlg.h"
#include "core/sinetext/sine_entry.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/headless/headless_host.h"
#include "resources/resource_ids.h"

namespace sonalt::testing {
namespace {

namespace fs = std::filesystem;

// Drives CTextTestDlg as a user would and compares its controls, its fields and the globals
// TextWaveParam and TextTestFolder. The globals outlive a dialog, so both reset calls run before
// each test. Answers to the save dialog and message boxes are queued on the host before the click
// that raises them. Some tests open the window with Open and keep control; others script a DoModal
// run through OnModal. The host is declared before the dialog that is built on it, so it is
// destroyed after it.
class TextTestDlgTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run side by side from deleting
  // each other's files.
  void SetUp() override {
    ResetProcessState();
    ResetTextTestState();
    folder = fs::temp_directory_path() / ("sonalt_texttest_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  // Tests that use Open may end with the window still up, while those that use DoModal have closed
  // it already; hence the check before CloseWindow.
  void TearDown() override {
    if (dlg.IsWindowOpen()) host.CloseWindow(dlg);
    fs::remove_all(folder);
    ResetTextTestState();
  }

  // Returns at once with the window up, unlike DoModal, so the test itself can act and look
  // between steps.
  void Open() { host.OpenWindow(dlg); }
  std::string Text(int id) const { return dlg.GetDlgItemText(id); }

  fs::path folder;
  HeadlessHost host;
  CTextTestDlg dlg{host};
};

TEST_F(TextTestDlgTest, EveryOpeningShowsTheDefaults) {
  // The second pass opens the same dialog object after the first pass has altered it, which shows
  // that opening sets the defaults again.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    Open();
    EXPECT_EQ(dlg.GetWindowText(), "テスト用テキストの出力　（正弦波）");
    EXPECT_EQ(Text(kTestVolumeEditId), "100");
    EXPECT_EQ(Text(kTestFrequencyEditId), "440");
    EXPECT_EQ(dlg.GetCheckedRadioIndex(kTestRadioStereoId), 0);
    EXPECT_EQ(dlg.GetCheckedRadioIndex(kTestRadio8BitId), 0);
    EXPECT_EQ(Text(kTestSamplingComboId), "44100");
    EXPECT_EQ(Text(kTestPhaseEditId), "0");
    EXPECT_EQ(Text(kTestTimeEditId), "5");
    auto* combo = dlg.Item<ComboBox>(kTestSamplingComboId);
    // The list is in text order, not numeric order, which is why 8000 comes after 48000.
    EXPECT_EQ(combo->Items(), (std::vector<std::string>{"11025", "22050", "44100", "48000", "8000"}));
    // Whatever the last opening held.
    ASSERT_TRUE(dlg.UserSetText(kTestVolumeEditId, "7"));
    ASSERT_TRUE(dlg.UserClick(kTestRadioMonoId));
    host.CloseWindow(dlg);
  }
}

// One entry typed into one edit field, the other fields keeping their defaults, so a refusal can
// only come from this field.
struct EntryRow {
  const char* label;
  int id;
  const char* text;
  std::string message;  // empty: accepted, the file dialog comes next
  double value;         // of the field read from id, when accepted
  // By name: a byte dump would read the padding.
  friend void PrintTo(const EntryRow& row, std::ostream* os) { *os << row.label; }
};

class TextTestEntryTest : public TextTestDlgTest, public ::testing::WithParamInterface<EntryRow> {
 protected:
  // Maps an edit id to the dialog field it fills. Whatever is not frequency, phase or time falls
  // through to Volume, so a row for a further field needs its own branch here.
  double ValueOf(int id) const {
    if (id == kTestFrequencyEditId) return dlg.OutputFrequency;
    if (id == kTestPhaseEditId) return dlg.InitialPhase;
    if (id == kTestTimeEditId) return dlg.OutputTime;
    return static_cast<double>(dlg.Volume);
  }
};

// Types the row's text, presses OK and tells the two outcomes apart by what the host was asked
// for: one save request and no message, or one message and no save request.
TEST_P(TextTestEntryTest, ExecuteChecksTheEntryAndStaysOpenOnARefusal) {
  const EntryRow& row = GetParam();
  Open();
  ASSERT_TRUE(dlg.UserSetText(row.id, row.text));
  const bool accepted = row.message.empty();
  if (accepted) {
    host.CancelSaveFile();  // a cancelled choice keeps the dialog open too
  } else {
    // Queued before the click, because the message box is raised and answered inside UserClick.
    host.AnswerMessageBox(IDOK, row.message);
  }
  ASSERT_TRUE(dlg.UserClick(kOkId));

  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(host.SaveRequests().size(), accepted ? 1u : 0u);
  if (accepted) {
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_EQ(ValueOf(row.id), row.value);
  } else {
    EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{row.message});
  }
  EXPECT_EQ(TextWaveParam.FilePath, "/TextWave.txt") << "no file was chosen";
}

// The frequency's length is checked before its digits and a full-width digit counts as two: "４４０"
// makes 6, passes the length and fails as not digits, while "４４０0" makes 7 and is too long. An
// empty frequency gets the too-long message as well, an empty time has a message of its own, and
// an empty phase is taken as 0. A minus is accepted at the front of the phase but not inside it,
// and a lone point reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, TextTestEntryTest,
    ::testing::Values(
        EntryRow{"FrequencySevenCharacters", kTestFrequencyEditId, "1234567",
                 std::string(kOutputFrequencyTooLongText), 0},
        EntryRow{"FrequencyFullWidth", kTestFrequencyEditId, "４４０", std::string(kNotDigitsText), 0},
        EntryRow{"FrequencyFullWidthSevenBytes", kTestFrequencyEditId, "４４０0",
                 std::string(kOutputFrequencyTooLongText), 0},
        EntryRow{"FrequencyEmpty", kTestFrequencyEditId, "", std::string(kOutputFrequencyTooLongText), 0},
        EntryRow{"FrequencyTwoPoints", kTestFrequencyEditId, "12.5.1", std::string(kNotDigitsText), 0},
        EntryRow{"FrequencyLonePoint", kTestFrequencyEditId, ".", "", 0.0},
        EntryRow{"PhaseEmpty", kTestPhaseEditId, "", "", 0.0},
        EntryRow{"PhaseNegative", kTestPhaseEditId, "-45", "", -45.0},
        EntryRow{"PhaseInnerMinus", kTestPhaseEditId, "4-5", std::string(kNotDigitsText), 0},
        EntryRow{"PhaseTwoPoints", kTestPhaseEditId, "1.2.3", std::string(kNotDigitsText), 0},
        EntryRow{"TimeEmpty", kTestTimeEditId, "", "※　出力時間が無効です。\n", 0},
        EntryRow{"TimeFraction", kTestTimeEditId, "0.5", "", 0.5},
        EntryRow{"TimeExponent", kTestTimeEditId, "1e3", std::string(kNotDigitsText), 0},
        EntryRow{"Volume101", kTestVolumeEditId, "101", RangeMessageText(0, 100), 0},
        EntryRow{"VolumeLetters", kTestVolumeEditId, "ab", std::string(kNotAnIntegerText), 0},
        EntryRow{"Volume0", kTestVolumeEditId, "0", "", 0.0}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(TextTestDlgTest, ASamplingFrequencyIsPickedFromTheListAndStoredForTheProgram) {
  Open();
  auto* combo = dlg.Item<ComboBox>(kTestSamplingComboId);
  // The -1 starts the search at the top of the list; the text is matched whole, so the row does
  // not depend on the item's position.
  ASSERT_TRUE(dlg.UserSelectComboItem(kTestSamplingComboId, combo->FindStringExact(-1, "8000")));
  host.CancelSaveFile();
  ASSERT_TRUE(dlg.UserClick(kOkId));
  EXPECT_EQ(dlg.SamplingFrequency, 8000);
  // The program's copy is set although the file choice was cancelled, so the entries are stored
  // whether or not a file is chosen.
  EXPECT_EQ(TextWaveParam.SamplingFrequency, 8000);
}

struct ChoiceRow {
  int channelId;
  int bitsId;
  int channelCount;
  int sampleBits;
};

// Runs the dialog twice to its end with the same path; the second run shows what the first one
// left behind, namely the start folder and a file that now exists.
TEST_F(TextTestDlgTest, AChosenFileClosesWithOkAndTheNextChoiceStartsInItsFolder) {
  constexpr ChoiceRow kRows[] = {
      {kTestRadioStereoId, kTestRadio16BitId, 2, 16},
      {kTestRadioMonoId, kTestRadio8BitId, 1, 8},
  };
  const fs::path chosenFolder = folder / "t";
  fs::create_directories(chosenFolder);
  const std::string path = (chosenFolder / "x.txt").string();

  for (const ChoiceRow& row : kRows) {
    SCOPED_TRACE(row.channelCount);
    // The script runs once DoModal has opened the dialog, so it must be registered first. A failed
    // ASSERT inside it leaves only the lambda, not the test.
    host.OnModal(kTextTestDialogId, [&](Dialog& d) {
      ASSERT_TRUE(d.UserClick(row.channelId));
      ASSERT_TRUE(d.UserClick(row.bitsId));
      host.AnswerSaveFile(path);
      // False on the first pass, as the file is not there yet, and true on the second, after the
      // write at the end of the loop. The answer is queued only when the question will be asked.
      if (fs::exists(path)) host.AnswerMessageBox(IDYES);  // the save dialog's own question
      ASSERT_TRUE(d.UserClick(kOkId));
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.ChannelCount, row.channelCount);
    EXPECT_EQ(dlg.SampleBits, row.sampleBits);
    EXPECT_EQ(TextWaveParam.FilePath, path);
    EXPECT_EQ(TextWaveParam.Folder, chosenFolder.string());
    EXPECT_EQ(TextWaveParam.FileName, "x.txt");
    EXPECT_EQ(TextTestFolder, chosenFolder.string());
    const SaveFileRequest& asked = host.SaveRequests().back();
    EXPECT_TRUE(asked.overwritePrompt);
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].label, "Select File");
    EXPECT_EQ(asked.filters[0].pattern, "*.*");
    std::ofstream(path) << "x";  // the run would have created it
  }
  // The first request has no folder to start from; the second starts in the one the first choice
  // stored in TextTestFolder.
  EXPECT_EQ(host.SaveRequests()[0].startFolder, "");
  EXPECT_EQ(host.SaveRequests()[1].startFolder, chosenFolder.string());
}

// The root is the edge case of cutting a path at its last slash: "/x.txt" cut before the slash
// would leave an empty folder, the same as no choice yet, so "/" has to be kept.
TEST_F(TextTestDlgTest, AFileInTheRootStartsTheNextChoiceAtTheRoot) {
  host.OnModal(kTextTestDialogId, [&](Dialog& d) {
    host.AnswerSaveFile("/x.txt");
    ASSERT_TRUE(d.UserClick(kOkId));
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(TextWaveParam.FilePath, "/x.txt");
  EXPECT_EQ(TextTestFolder, "/");

  host.OnModal(kTextTestDialogId, [&](Dialog& d) {
    host.CancelSaveFile();
    ASSERT_TRUE(d.UserClick(kOkId));
    // A cancelled file choice leaves the dialog open, so the script has to press Cancel as well to
    // end the modal run.
    ASSERT_TRUE(d.UserClick(kCancelId));
  });
  ASSERT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(host.SaveRequests().back().startFolder, "/");
}

}  // namespace
}  // namespace sonalt::testing
