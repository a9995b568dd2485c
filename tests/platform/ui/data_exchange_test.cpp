// Data exchange on its own: reading stops at the first failing field with
// the framework's message, the members after it keep their values, a range
// failure gives the member its old value back; showing never checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_host.h"
#include "tests/platform/ui/test_layout.h"

namespace sonalt {
namespace {

using namespace testing_layout;

// Each test moves values between a dialog's members and its controls through UpdateData, on a
// headless host that records message boxes instead of showing them. Reading tests fill the
// controls, call UpdateData(true) and compare members, messages and focus; showing tests set the
// members, call UpdateData(false) and compare the controls. Both directions run through
// PanelDialog::DoDataExchange, whose order of fields decides which members a failed read has
// already changed. A test that expects a failure queues the answer to the message box before it
// reads.
constexpr std::string_view kRateRange = "1000 から 800000 までの整数を入力してください。";
// Also the answer to a number too large for the member: 4294967296 does not fit in 32 bits and
// ends here, while 4294967295 is read and then fails the range.
constexpr std::string_view kNotInteger = "整数を入力してください。";

class PanelDialog : public Dialog {
 public:
  explicit PanelDialog(Host& host) : Dialog(Layout(), host) {}

  // These start values differ from what TypeOtherValues puts into the controls, so an unchanged
  // member proves that its field was not read.
  std::uint32_t TransRate = 44100;
  int DataType = 0;
  int ChannelType = 1;
  std::uint32_t TopDeleteSize = 7;
  int AutoSerialName = 0;
  ComboBox* FrequencyCombo = nullptr;

 protected:
  // The order is part of what is tested. A bad rate leaves the radio groups, the skip length and
  // the check box unread; a bad skip length comes after the rate and both groups have been stored.
  // Each range check directly follows the read of its own member.
  void DoDataExchange(DataExchange& dx) override {
    DDX_Control(dx, kFrequencyCombo, FrequencyCombo);
    DDX_Text(dx, kRateEdit, TransRate);
    DDV_MinMaxDWord(dx, TransRate, 1000, 800000);
    // A group is named by its first button and stored as an index: kPcm reads as 0, kAdpcm as 1,
    // and no checked button as -1.
    DDX_Radio(dx, kPcm, DataType);
    DDX_Radio(dx, kStereo, ChannelType);
    DDX_Text(dx, kSkipEdit, TopDeleteSize);
    DDV_MinMaxDWord(dx, TopDeleteSize, 0, 2147483646);
    DDX_Check(dx, kSerialCheck, AutoSerialName);
  }
};

class DataExchangeTest : public testing::Test {
 protected:
  DataExchangeTest() {
    host.SetProgramFilePath("/opt/sonalt/bin/Sonalt.exe");
    host.OpenWindow(dialog);
    // Drops anything recorded while the window opened, so that a test counts only its own
    // messages.
    host.ClearMessages();
  }

  // Controls that differ from every member, so a member that was read shows it.
  void TypeOtherValues(std::string_view rate) {
    dialog.SetDlgItemText(kRateEdit, rate);
    dialog.CheckRadioButton(kAdpcm);
    dialog.CheckRadioButton(kStereo);
    dialog.SetDlgItemText(kSkipEdit, "123");
    dialog.Item<CheckBox>(kSerialCheck)->SetCheck(true);
  }

  // Must stay declared before the dialog, which is constructed with a reference to it; members are
  // built in this order and destroyed in reverse.
  HeadlessHost host;
  PanelDialog dialog{host};
};

struct RateRow {
  const char* text;
  bool ok;
  std::uint32_t value;     // the member afterwards
  std::string_view message;  // shown on failure
};

void PrintTo(const RateRow& row, std::ostream* os) { *os << '"' << row.text << '"'; }

// The parameter comes in through WithParamInterface because DataExchangeTest already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class RateField : public DataExchangeTest, public testing::WithParamInterface<RateRow> {};

TEST_P(RateField, ReadsOrStopsWithTheFrameworkMessage) {
  const RateRow& row = GetParam();
  TypeOtherValues(row.text);
  if (!row.ok) host.AnswerMessageBox(IDOK);

  EXPECT_EQ(dialog.UpdateData(true), row.ok);
  EXPECT_EQ(dialog.TransRate, row.value);
  if (row.ok) {
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_EQ(dialog.DataType, 1);
    EXPECT_EQ(dialog.ChannelType, 0);
    EXPECT_EQ(dialog.TopDeleteSize, 123u);
    EXPECT_EQ(dialog.AutoSerialName, 1);
    return;
  }
  // Has to be an ASSERT: with no message recorded, the index 0 below would read past the end of
  // the list.
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].text, row.message);
  EXPECT_EQ(host.Messages()[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(host.Messages()[0].caption, "Sonalt");
  EXPECT_EQ(dialog.GetFocusId(), kRateEdit);
  // Nothing after the failing field was read.
  EXPECT_EQ(dialog.DataType, 0);
  EXPECT_EQ(dialog.ChannelType, 1);
  EXPECT_EQ(dialog.TopDeleteSize, 7u);
  EXPECT_EQ(dialog.AutoSerialName, 0);
}

// Both limits are accepted and their outer neighbours 999 and 800001 refused. Blanks around the
// number are skipped, but a blank inside it, a sign, a letter, a hex prefix or full-width digits
// make the text no integer.
INSTANTIATE_TEST_SUITE_P(Rows, RateField,
                         testing::Values(RateRow{"1000", true, 1000, {}},        //
                                         RateRow{"800000", true, 800000, {}},    //
                                         RateRow{" 88200 ", true, 88200, {}},    //
                                         RateRow{"999", false, 44100, kRateRange},
                                         RateRow{"800001", false, 44100, kRateRange},
                                         RateRow{"4294967295", false, 44100, kRateRange},
                                         RateRow{"4294967296", false, 44100, kNotInteger},
                                         RateRow{"", false, 44100, kNotInteger},
                                         RateRow{"12a", false, 44100, kNotInteger},
                                         RateRow{"-1", false, 44100, kNotInteger},
                                         RateRow{"1 2", false, 44100, kNotInteger},
                                         RateRow{"１２０００", false, 44100, kNotInteger},
                                         RateRow{"0x1000", false, 44100, kNotInteger}));

TEST_F(DataExchangeTest, ALaterFailureKeepsWhatWasReadBeforeIt) {
  TypeOtherValues("48000");
  // One above the upper limit of 2147483646, so the text is read as a number and the range check
  // refuses it.
  dialog.SetDlgItemText(kSkipEdit, "2147483647");
  host.AnswerMessageBox(IDOK);

  EXPECT_FALSE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.TransRate, 48000u);
  EXPECT_EQ(dialog.DataType, 1);
  EXPECT_EQ(dialog.ChannelType, 0);
  EXPECT_EQ(dialog.TopDeleteSize, 7u);
  EXPECT_EQ(dialog.AutoSerialName, 0);
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"0 から 2147483646 までの整数を入力してください。"});
  EXPECT_EQ(dialog.GetFocusId(), kSkipEdit);
}

TEST_F(DataExchangeTest, NoCheckedRadioReadsAsMinusOne) {
  TypeOtherValues("48000");
  dialog.CheckRadioIndex(kPcm, -1);
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.DataType, -1);
  EXPECT_EQ(dialog.ChannelType, 0);
}

TEST_F(DataExchangeTest, ShowingWritesMembersWithoutChecks) {
  dialog.TransRate = 999;
  dialog.DataType = 1;
  dialog.ChannelType = 5;  // past its group: no button checked
  dialog.TopDeleteSize = 4294967295u;
  // Any value but zero is expected to show as checked, not just 1.
  dialog.AutoSerialName = 2;
  // Checked beforehand so that the test can see the group being cleared by the index 5, which
  // matches none of its buttons.
  dialog.CheckRadioButton(kMono);

  EXPECT_TRUE(dialog.UpdateData(false));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_EQ(dialog.GetDlgItemText(kRateEdit), "999");
  EXPECT_FALSE(dialog.Item<RadioButton>(kPcm)->GetCheck());
  EXPECT_TRUE(dialog.Item<RadioButton>(kAdpcm)->GetCheck());
  EXPECT_FALSE(dialog.Item<RadioButton>(kStereo)->GetCheck());
  EXPECT_FALSE(dialog.Item<RadioButton>(kMono)->GetCheck());
  EXPECT_EQ(dialog.GetDlgItemText(kSkipEdit), "4294967295");
  EXPECT_TRUE(dialog.Item<CheckBox>(kSerialCheck)->GetCheck());
  EXPECT_EQ(dialog.FrequencyCombo, dialog.Item<ComboBox>(kFrequencyCombo));
  // Without this, the comparison above would also pass if both pointers were null.
  ASSERT_NE(dialog.FrequencyCombo, nullptr);

  // The box is still checked from the value 2, so finding it clear shows that zero is written as
  // well.
  dialog.AutoSerialName = 0;
  dialog.UpdateData(false);
  EXPECT_FALSE(dialog.Item<CheckBox>(kSerialCheck)->GetCheck());
}

TEST_F(DataExchangeTest, ShownValuesReadBackUnchanged) {
  dialog.TransRate = 800000;
  dialog.DataType = 1;
  dialog.ChannelType = 0;
  dialog.TopDeleteSize = 2147483646u;
  dialog.AutoSerialName = 1;
  dialog.UpdateData(false);

  // The second dialog starts with its own member values, all different from those shown, so a
  // match at the end can only come from reading the controls.
  PanelDialog copy(host);
  host.OpenWindow(copy);
  for (const auto& c : dialog.Controls()) {
    // The text is copied by id, so a control without one cannot be addressed in the other dialog.
    if (c->id() == kNoControlId) continue;
    copy.SetDlgItemText(c->id(), c->GetWindowText());
  }
  // Which button or box is checked is not part of the window text, so it is carried over
  // separately.
  copy.CheckRadioIndex(kPcm, dialog.GetCheckedRadioIndex(kPcm));
  copy.CheckRadioIndex(kStereo, dialog.GetCheckedRadioIndex(kStereo));
  copy.Item<CheckBox>(kSerialCheck)->SetCheck(dialog.Item<CheckBox>(kSerialCheck)->GetCheck());
  // Both numbers sit exactly on their upper limits, 800000 and 2147483646, and must still pass the
  // range checks.
  ASSERT_TRUE(copy.UpdateData(true));
  EXPECT_EQ(copy.TransRate, 800000u);
  EXPECT_EQ(copy.DataType, 1);
  EXPECT_EQ(copy.ChannelType, 0);
  EXPECT_EQ(copy.TopDeleteSize, 2147483646u);
  EXPECT_EQ(copy.AutoSerialName, 1);
}

}  // namespace
}  // namespace sonalt
