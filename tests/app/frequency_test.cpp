// The sampling-frequency list's Add button and the frequency entry checks
// that SetHeaderFromPanel makes before a file is prepared.

#include <string>
#include <vector>

#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {
namespace {

struct AddRow {
  const char* typed;
  bool added;
  const char* message;  // "" for none
  const char* status;   // "" when the status line stays as it was
};

TEST_F(MainDialogTest, AddButtonCases) {
  // clang-format off
  const AddRow rows[] = {
      {"12000", true, "[ 12000 ]を追加しました", "12,000 Hz を追加しました。"},
      {"4410", false, "", "4,410 Hz を追加しました。"},   // "44100" begins with it
      {"500", true, "[ 500 ]を追加しました", "500 Hz を追加しました。"},
      {"800", false, "", "800 Hz を追加しました。"},      // "8000" begins with it
      {"044100", true, "[ 044100 ]を追加しました", "044,100 Hz を追加しました。"},
      {"1234567", false, "", ""},                          // seven characters: nothing at all
      {"", false, "", ""},
      {"12a4", false, "数字以外の文字があります。[12a4]", ""},
      // Lengths in Shift-JIS bytes: a full-width digit is two, a half-width
      // katakana one.
      {"１２３", false, "数字以外の文字があります。[１２３]", ""},
      {"１２３４", false, "", ""},                          // eight: nothing at all
      {"ｱｲｳｴｵｶ", false, "数字以外の文字があります。[ｱｲｳｴｵｶ]", ""},
  };
  // clang-format on
  for (const AddRow& row : rows) {
    SCOPED_TRACE(row.typed);
    Open();
    dialog->SetDlgItemText(kStatusEditId, "");
    Frequency().SetWindowText(row.typed);
    const int before = Frequency().GetCount();
    if (*row.message) host.AnswerMessageBox(IDOK, row.message);
    ASSERT_TRUE(dialog->UserClick(kAddFrequencyButtonId));
    EXPECT_EQ(Frequency().GetCount(), before + (row.added ? 1 : 0));
    if (row.added) {
      EXPECT_NE(Frequency().FindStringExact(-1, row.typed), CB_ERR);
    }
    EXPECT_EQ(host.MessageTexts(), *row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{});
    EXPECT_EQ(Text(kStatusEditId), row.status);
    host.ClearMessages();
    Destroy();
  }
}

TEST_F(MainDialogTest, AnAddedRateIsSavedAndComesBack) {
  Open();
  Frequency().SetWindowText("12000");
  host.AnswerMessageBox(IDOK);
  dialog->UserClick(kAddFrequencyButtonId);
  dialog->UserClick(kOkId);
  Destroy();
  const std::vector<std::string> lines = IniLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ListCount=13"), lines.end());

  Open();
  EXPECT_EQ(Frequency().GetCount(), 13);
  EXPECT_NE(Frequency().FindStringExact(-1, "12000"), CB_ERR);
}

}  // namespace
}  // namespace sonalt::testing
