// The settings: a fresh start, the file that "終了" writes, the restore
// rules, and which ways of ending save what.

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/worker.h"
#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {
namespace {

// Opens the dialog on a given or absent settings file, acts as the user would, and compares the
// controls, the members and the file written. Restore tests write the file before Open and then
// read the controls, while save tests end the dialog, call Destroy and then read the file back. A
// test that opens the dialog repeatedly calls Destroy in between, so each Open restores from the
// file again. The rates listed here are the frequency combo's default items in order, and both the
// fresh start and the loaded lists are judged against them.
const std::vector<std::string> kDefaultRates = {"8000",  "11025", "16000", "22050", "32000", "37800",
                                                "44100", "48000", "64000", "88200", "96000", "192000"};

// The transfer rate is derived: 44100 samples times 1 channel times 2 bytes gives 88200. The
// frequency 44100 is item 6 counted from zero, and the 17 offsets run from 0 to 16.
TEST_F(MainDialogTest, FreshStartShowsTheRestoredDefaults) {
  Open();
  EXPECT_EQ(Panel(), (PanelView{0, 1, 1, 2, "88200"}));  // PCM, mono, 2byte, 16bit
  EXPECT_EQ(Text(kFrequencyComboId), "44100");
  EXPECT_EQ(Frequency().GetCurSel(), 6);
  EXPECT_EQ(Frequency().Items(), kDefaultRates);
  EXPECT_EQ(Text(kOffsetComboId), "0");
  EXPECT_EQ(Offset().GetCount(), 17);
  EXPECT_EQ(Text(kTopDeleteEditId), "0");
  EXPECT_TRUE(Checked(kAutoSerialCheckId));
  EXPECT_EQ(Text(kFileNameEditId), appFolder);
  EXPECT_EQ(Text(kOutFolderEditId), appFolder);
  EXPECT_EQ(dialog->InputList.OutFolder, appFolder);
  EXPECT_EQ(dialog->ReadFolder, appFolder);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(fs::exists(iniPath)) << "starting writes nothing";
}

// The comparison covers the order of sections and keys as well as the values. BlockSize and
// Resolution hold the index of the chosen radio button, not a size: BlockSize=1 is 2byte and
// Resolution=2 is 16bit.
TEST_F(MainDialogTest, EndingWithOkWritesTheSampleFile) {
  Open();
  ASSERT_TRUE(dialog->UserClick(kOkId));
  EXPECT_EQ(dialog->ModalResult(), IDOK);
  Destroy();
  const std::vector<std::string> expected = {
      "[WaveParameter]", "DataType=0", "ChannelType=1", "Frequency=44100", "TransRate=88200", "BlockSize=1",
      "Resolution=2", "[Other]", "InsertOffSet=0", "TopDeleteSize=0", "AutoSerialName=1",
      "[SamplingFrequencyList]", "ListCount=12", "000=8000", "001=11025", "002=16000", "003=22050",
      "004=32000", "005=37800", "006=44100", "007=48000", "008=64000", "009=88200", "010=96000",
      "011=192000", "[LatestFolder]", "ReadFolder=" + appFolder, "WriteFolder=" + appFolder,
  };
  EXPECT_EQ(IniLines(), expected);
}

// Each control changed here ends on a value other than its default, so a setting that was not
// saved or not restored would show up as the default.
TEST_F(MainDialogTest, SavedChoicesComeBackAtTheNextStart) {
  Open();
  dialog->UserClick(kRadioStereoId);
  dialog->UserClick(kRadio8BitId);  // stereo 8 bit PCM, 2byte
  dialog->UserSelectComboItem(kFrequencyComboId, 7);  // 48000
  dialog->UserSelectComboItem(kOffsetComboId, 5);
  dialog->UserSetText(kTopDeleteEditId, "100");
  dialog->UserClick(kAutoSerialCheckId);
  dialog->UserClick(kOkId);
  Destroy();

  Open();
  // The rate follows from the restored choices: 48000 samples times 2 channels times 1 byte gives
  // 96000.
  EXPECT_EQ(Panel(), (PanelView{0, 0, 1, 1, "96000"}));
  EXPECT_EQ(Text(kFrequencyComboId), "48000");
  // The combo shows its own item text, so offset 5 reads as 05 while offset 0 reads as a single
  // digit.
  EXPECT_EQ(Text(kOffsetComboId), "05");
  EXPECT_EQ(dialog->TopDeleteSize, 100u);
  EXPECT_FALSE(Checked(kAutoSerialCheckId));
}

// One settings file and what the dialog must show after starting with it. The ini text holds only
// the keys under test, and absent keys take their defaults, which is why many rows expect the same
// panel.
struct RestoreRow {
  const char* name;
  const char* ini;
  PanelView panel;
  const char* frequency;
  const char* offset;
  const char* topDelete;
  bool serial;
};

// GoogleTest picks this up by overload when it prints a parameter. Without it the struct would be
// printed as raw bytes, pointers included.
void PrintTo(const RestoreRow& row, std::ostream* os) { *os << row.name; }

// clang-format off
const RestoreRow kRestoreRows[] = {
    {"frequency_prefix", "[WaveParameter]\nFrequency=4410\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"frequency_not_digits", "[WaveParameter]\nFrequency=12a\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    // No item begins with 12345: the first defaults' item 3 stays.
    {"frequency_unlisted", "[WaveParameter]\nFrequency=12345\n", {0, 1, 1, 2, "44100"}, "22050", "0", "0", true},
    {"stereo_4bit_whatever_type_and_size",
     "[WaveParameter]\nDataType=0\nChannelType=0\nBlockSize=2\nResolution=0\n",
     {1, 0, 0, 0, "44100"}, "44100", "0", "0", true},
    // Mono 4 bit: only back to stereo 1byte; the type and the first rate stay.
    {"mono_4bit", "[WaveParameter]\nDataType=0\nChannelType=1\nBlockSize=2\nResolution=0\n",
     {0, 0, 0, 0, "44100"}, "44100", "0", "0", true},
    {"stereo_16bit_at_22050", "[WaveParameter]\nChannelType=0\nFrequency=22050\n",
     {0, 0, 2, 2, "88200"}, "22050", "0", "0", true},
    {"saved_rate_is_derived_again", "[WaveParameter]\nTransRate=12345\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"offset_out_of_range", "[Other]\nInsertOffSet=20\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"offset_negative", "[Other]\nInsertOffSet=-1\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"offset_16", "[Other]\nInsertOffSet=16\n", {0, 1, 1, 2, "88200"}, "44100", "16", "0", true},
    {"top_delete_not_digits", "[Other]\nTopDeleteSize=12x\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"top_delete", "[Other]\nTopDeleteSize=4096\n", {0, 1, 1, 2, "88200"}, "44100", "0", "4096", true},
    {"serial_any_nonzero", "[Other]\nAutoSerialName=5\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"serial_off", "[Other]\nAutoSerialName=0\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", false},
    // A stored index outside its group reads as the key's default.
    {"every_group_outside_its_range",
     "[WaveParameter]\nDataType=7\nChannelType=-3\nBlockSize=99\nResolution=42\n",
     {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
    {"resolution_one_past", "[WaveParameter]\nResolution=3\n", {0, 1, 1, 2, "88200"}, "44100", "0", "0", true},
};
// clang-format on

class RestoreTest : public MainDialogTest, public ::testing::WithParamInterface<RestoreRow> {};

// A saved frequency selects the first item that begins with it, so 4410 gives 44100, while 12345
// matches nothing and leaves 22050 selected. The rate is then worked out from the panel: 22050
// mono at 2 bytes gives 44100, and 22050 stereo at 2 bytes gives 88200. A TransRate in the file
// has no effect on the result. An offset is taken up to 16, and 20 or -1 falls back to 0.
TEST_P(RestoreTest, FileValuesAreTestedAndApplied) {
  const RestoreRow& row = GetParam();
  WriteIni(row.ini);
  Open();
  EXPECT_EQ(Panel(), row.panel);
  EXPECT_EQ(Text(kFrequencyComboId), row.frequency);
  EXPECT_EQ(Text(kOffsetComboId), row.offset);
  EXPECT_EQ(Text(kTopDeleteEditId), row.topDelete);
  EXPECT_EQ(Checked(kAutoSerialCheckId), row.serial);
  // The member is reduced to 0 or 1, so a stored 5 checks the box and reads back as 1.
  EXPECT_EQ(dialog->AutoSerialName, row.serial ? 1 : 0);
  // Bad values are replaced silently: a start must not stop at a message box.
  EXPECT_TRUE(host.Messages().empty());
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, RestoreTest, ::testing::ValuesIn(kRestoreRows),
                         [](const ::testing::TestParamInfo<RestoreRow>& row) { return std::string(row.param.name); });

TEST_F(MainDialogTest, FoldersThatVanishedFallBackToTheAppFolder) {
  const std::string kept = appFolder + "/out";
  // The folder has to exist on disk, since the dialog keeps a saved path only if it is still
  // there.
  fs::create_directory(kept);
  struct Case {
    std::string read, write, shownRead, shownWrite;
  };
  // The last case shows that the two folders are judged separately: the read folder stays while
  // the write folder falls back.
  const Case cases[] = {
      {appFolder + "/gone", appFolder + "/gone", appFolder, appFolder},
      {kept, kept, kept, kept},
      {kept, "/no/such/folder", kept, appFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read + " | " + c.write);
    WriteIni("[LatestFolder]\nReadFolder=" + c.read + "\nWriteFolder=" + c.write + "\n");
    Open();
    EXPECT_EQ(Text(kFileNameEditId), c.shownRead);
    EXPECT_EQ(dialog->ReadFolder, c.shownRead);
    EXPECT_EQ(Text(kOutFolderEditId), c.shownWrite);
    EXPECT_EQ(dialog->InputList.OutFolder, c.shownWrite);
    Destroy();
  }
}

// ListCount bounds the keys that are looked up, starting at 000. With 13 the last key is 012, so
// 250000 is added and 013=300000 is ignored. With 20 the keys 000 to 019 are read, and only 015
// brings a new rate. A value that begins a listed item counts as present, so 4410 adds nothing
// beside 44100.
TEST_F(MainDialogTest, FrequencyListLoadsOnlyListCountEntries) {
  struct Case {
    const char* name;
    const char* ini;
    std::vector<std::string> added;  // beyond the twelve defaults
  };
  const Case cases[] = {
      {"none", "[SamplingFrequencyList]\nListCount=0\n000=250000\n", {}},
      {"prefix_present", "[SamplingFrequencyList]\nListCount=2\n000=4410\n001=8000\n", {}},
      {"one_more", "[SamplingFrequencyList]\nListCount=13\n012=250000\n013=300000\n", {"250000"}},
      // A missing entry reads as 8000, which is listed.
      {"gaps", "[SamplingFrequencyList]\nListCount=20\n015=7350\n", {"7350"}},
      // A damaged count must not keep the start busy for ever.
      {"huge_count", "[SamplingFrequencyList]\nListCount=2147483647\n000=7350\n", {"7350"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    Open();
    std::vector<std::string> extra;
    for (const std::string& item : Frequency().Items()) {
      if (std::find(kDefaultRates.begin(), kDefaultRates.end(), item) == kDefaultRates.end()) extra.push_back(item);
    }
    EXPECT_EQ(extra, c.added);
    // The filter above drops every item equal to a default, so a default listed twice would pass
    // it. The count catches that.
    EXPECT_EQ(Frequency().GetCount(), static_cast<int>(12 + c.added.size()));
    Destroy();
  }
}

// Before initialization the members do not yet hold the file's values, so each of the three saves
// must do nothing. Otherwise the stored DataType=1 would be overwritten.
TEST_F(MainDialogTest, ADialogThatEndsBeforeReadingTheSettingsWritesNone) {
  WriteIni("[WaveParameter]\nDataType=1\n");
  CConvertDlg unread(host, profile);  // its window never initialized
  unread.SaveWaveParameter();
  unread.SaveFrequencyList();
  unread.SaveFolders();
  EXPECT_EQ(ReadIni(), "[WaveParameter]\nDataType=1\n");
}

// The save writes the twelve loaded rates as 000 to 011 and sets ListCount from 0 to 12. Keys 012
// and 013 are neither removed nor counted, so a later start still ignores them.
TEST_F(MainDialogTest, EntriesBeyondTheSavedCountStayInTheFile) {
  WriteIni("[SamplingFrequencyList]\nListCount=0\n012=250000\n013=300000\n");
  Open();
  dialog->UserClick(kOkId);
  Destroy();
  const std::vector<std::string> lines = IniLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ListCount=12"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "012=250000"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "013=300000"), lines.end());
}

// What each way of ending saves. The user changes the panel with a handler
// (8bit) and types a transfer rate and a leading-delete count, which no
// handler reads.
struct EndingRow {
  const char* name;
  // The user action that ends the dialog, mapped to a call in the test's switch.
  enum { ok, enter, closeBox, escape } how;
  int result;
  // The [LatestFolder] section is left out here as well. The test appends it to every row, because
  // all four ways of ending save the folders.
  std::vector<std::string> expected;  // the lines of the file, blank lines left out
};

void PrintTo(const EndingRow& row, std::ostream* os) { *os << row.name; }

class EndingTest : public MainDialogTest, public ::testing::WithParamInterface<EndingRow> {};

TEST_P(EndingTest, SavesWhatThisWayOfEndingSaves) {
  const EndingRow& row = GetParam();
  Open();
  // The handler derives 44100 for mono 8 bit at 44100. The 50000 typed next differs from it, so
  // the saved TransRate tells whether the field was read again before the save.
  dialog->UserClick(kRadio8BitId);  // mono 8 bit: PCM, 1byte, 44100
  dialog->UserSetText(kTransRateEditId, "50000");
  dialog->UserSetText(kTopDeleteEditId, "7");
  switch (row.how) {
    case EndingRow::ok: dialog->UserClick(kOkId); break;
    case EndingRow::enter: dialog->UserEnter(); break;
    case EndingRow::closeBox: dialog->UserClose(); break;
    case EndingRow::escape: dialog->UserEscape(); break;
  }
  EXPECT_TRUE(dialog->IsEnded());
  EXPECT_EQ(dialog->ModalResult(), row.result);
  Destroy();
  std::vector<std::string> expected = row.expected;
  expected.push_back("[LatestFolder]");
  expected.push_back("ReadFolder=" + appFolder);
  expected.push_back("WriteFolder=" + appFolder);
  // List entries such as 000=8000 start with 0 and have = as their fourth character. The filter
  // drops these and keeps ListCount=12, which shows that the list was saved.
  std::vector<std::string> lines = IniLines();
  // The frequency list is the same for all; only its presence is compared.
  std::erase_if(lines, [](const std::string& l) { return l.size() > 3 && l[3] == '=' && l[0] == '0'; });
  EXPECT_EQ(lines, expected);
}

// OK and Enter read the controls once more before saving, so the typed 50000 replaces the derived
// 44100. The clicked 8bit button appears as Resolution=1 and 1byte as BlockSize=0.
const std::vector<std::string> kReadAgain = {
    "[WaveParameter]", "DataType=0", "ChannelType=1", "Frequency=44100", "TransRate=50000", "BlockSize=0",
    "Resolution=1", "[Other]", "InsertOffSet=0", "TopDeleteSize=7", "AutoSerialName=1",
    "[SamplingFrequencyList]", "ListCount=12"};
// The close box takes the members as last read: the typed rate is not
// read, while the leading-delete count is saved as the field's text.
const std::vector<std::string> kNotReadAgain = {
    "[WaveParameter]", "DataType=0", "ChannelType=1", "Frequency=44100", "TransRate=44100", "BlockSize=0",
    "Resolution=1", "[Other]", "InsertOffSet=0", "TopDeleteSize=7", "AutoSerialName=1",
    "[SamplingFrequencyList]", "ListCount=12"};

// The escape row has an empty list, so its file must hold the folder section and nothing else. A
// stray [WaveParameter] line would fail the comparison.
INSTANTIATE_TEST_SUITE_P(Settings, EndingTest,
                         ::testing::Values(EndingRow{"ok", EndingRow::ok, IDOK, kReadAgain},
                                           EndingRow{"enter", EndingRow::enter, IDOK, kReadAgain},
                                           EndingRow{"close_box", EndingRow::closeBox, IDCANCEL, kNotReadAgain},
                                           EndingRow{"escape_saves_only_the_folders", EndingRow::escape,
                                                     IDCANCEL, {}}),
                         [](const ::testing::TestParamInfo<EndingRow>& row) { return std::string(row.param.name); });

// A non-null WorkerThread alone is enough to keep the dialog open, so the test sets the pointer
// without giving the worker anything to do. OK, Enter, the close box, Escape and a system command
// are each tried, and none may end the dialog or write the file.
TEST_F(MainDialogTest, WhileATextOrSineWorkerRunsTheDialogDoesNotEnd) {
  Open();
  Worker running(host);
  WorkerThread = &running;
  // The click is still delivered and returns true: the button stays enabled, and it is the handler
  // that declines to end the dialog.
  EXPECT_TRUE(dialog->UserClick(kOkId));
  EXPECT_EQ(dialog->CancelRequest.load(), 1) << "OK asks the worker to stop all the same";
  dialog->UserEnter();
  dialog->UserClose();
  dialog->UserEscape();
  dialog->UserSysCommand(0xF060);
  EXPECT_FALSE(dialog->IsEnded());
  EXPECT_FALSE(fs::exists(iniPath));
  ASSERT_NE(dialog->Decoder, nullptr) << "the worker's decoder and its buffer stay";
  EXPECT_NE(dialog->Decoder->ReadBuff, nullptr);

  // The pointer must be cleared before the local worker goes out of scope. The same Escape that
  // was refused above now ends the dialog, which shows that the pointer was the only obstacle.
  WorkerThread = nullptr;
  dialog->UserEscape();
  EXPECT_TRUE(dialog->IsEnded());
}

// The value 999 is one below the lowest rate that the message allows. A failed check leaves
// TransRate at its earlier 88200 and puts the focus back on the field at fault.
TEST_F(MainDialogTest, OutOfRangeTransferRateKeepsThePreviousValue) {
  Open();
  dialog->UserSetText(kTransRateEditId, "999");
  // The answer is queued before the click because the message box opens while the click is being
  // handled.
  host.AnswerMessageBox(IDOK, "1000 から 800000 までの整数を入力してください。");
  dialog->UserClick(kAutoSerialCheckId);  // reads the controls
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"1000 から 800000 までの整数を入力してください。"});
  EXPECT_EQ(dialog->TransRate, 88200u);
  // The click did switch the check box off, but the reading stopped at the transfer rate, so the
  // member still holds 1.
  EXPECT_EQ(dialog->AutoSerialName, 1) << "fields after the failing one are not read";
  EXPECT_EQ(dialog->GetFocusId(), kTransRateEditId);
}

// The value is one above the highest count, 2147483646, which the message must name. TopDeleteSize
// keeps its 0, and AutoSerialName stays 1 although the box was clicked, because it is read after
// the failing field.
TEST_F(MainDialogTest, LeadingDeleteCountOutOfRangeStopsTheReading) {
  Open();
  dialog->UserSetText(kTopDeleteEditId, "2147483647");
  host.AnswerMessageBox(IDOK, "2147483646");
  dialog->UserClick(kAutoSerialCheckId);
  EXPECT_EQ(dialog->TopDeleteSize, 0u);
  EXPECT_EQ(dialog->AutoSerialName, 1);
}

}  // namespace
}  // namespace sonalt::testing
