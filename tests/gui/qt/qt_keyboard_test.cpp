// The dialogs' keyboard as a desktop dialog's: a radio group is one tab
// stop, the arrow keys move the choice within it and the dialog hears of it
// as of a click (the panel follows), Enter and Escape keep their meaning on
// a radio. Keys are synthesised with QTest on the offscreen platform.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "app/text_test_dlg.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/sys/profile.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder, a host and a profile, but opens no dialog itself. Tests of
// the main dialog call OpenMain; the others bring their own dialog and leave the pointer null.
class QtKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    folder = fs::temp_directory_path() /
             ("sonalt_qt_keys_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    host.SetProgramFilePath((folder / "sonalt").string());
    profile.SetPath((folder / "Sonalt.ini").string());
    // Any message box is answered with OK at once, so none can hold up a test.
    host.Hooks().messageBox = [](const QtHost::ShownMessage&) { return IDOK; };
  }
  void TearDown() override {
    // The pointer is null in tests that never called OpenMain.
    if (dialog && dialog->IsWindowOpen()) host.CloseWindow(*dialog);
    dialog.reset();
    fs::remove_all(folder);
    ResetProcessState();
  }
  QtDialogWindow* OpenMain() {
    dialog = std::make_unique<CConvertDlg>(host, profile);
    QtDialogWindow* window = host.OpenWindow(*dialog);
    // QApplication::focusWidget gives null while no window of the program is active, and the tests
    // send their keys to that widget.
    QApplication::setActiveWindow(window);
    return window;
  }
  // Reads the dialog's control, while Shown reads the Qt widget. Tests ask both, so a control and
  // its widget that have drifted apart are noticed. The cast is unchecked: the id must be that of
  // a radio or check box.
  bool Checked(int id) const { return static_cast<const CheckableControl*>(dialog->GetDlgItem(id))->GetCheck(); }
  bool Shown(QtDialogWindow* window, int id) const {
    return qobject_cast<QAbstractButton*>(window->Widget(id))->isChecked();
  }

  fs::path folder;
  QtHost host;
  Profile profile;
  std::unique_ptr<CConvertDlg> dialog;
};

TEST_F(QtKeyboardTest, ArrowKeysChooseWithinTheGroupAndThePanelFollowsAsAfterAClick) {
  QtDialogWindow* window = OpenMain();
  // A fresh start: PCM, mono, 2byte, 16bit, 88200.
  ASSERT_TRUE(Checked(kRadioMonoId) && Checked(kRadio16BitId) && Checked(kRadio2ByteId));
  window->Widget(kRadioMonoId)->setFocus();
  struct Step {
    Qt::Key key;
    int chosen;
    int blockSize;  // the panel's answer
    int dataType;
    const char* transRate;
  };
  // The steps form a chain, each starting from the state the last one left. The rate is 44100
  // times the block size in PCM: stereo at 16 bit gives 4 bytes and 176400, at 8 bit 2 bytes and
  // 88200. With 4 bit the old rate stays, so the two 4 bit rows differ.
  const Step steps[] = {
      {Qt::Key_Left, kRadioStereoId, kRadio4ByteId, kRadioPcmId, "176400"},
      {Qt::Key_Tab, kRadio16BitId, kRadio4ByteId, kRadioPcmId, "176400"},  // on to the bits' choice
      {Qt::Key_Left, kRadio8BitId, kRadio2ByteId, kRadioPcmId, "88200"},
      {Qt::Key_Up, kRadio4BitId, kRadio1ByteId, kRadioAdpcmId, "88200"},  // 4 bit keeps the rate
      {Qt::Key_Left, kRadio16BitId, kRadio4ByteId, kRadioPcmId, "176400"},  // round to the last
      {Qt::Key_Down, kRadio4BitId, kRadio1ByteId, kRadioAdpcmId, "176400"},  // round to the first
      {Qt::Key_Right, kRadio8BitId, kRadio2ByteId, kRadioPcmId, "88200"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.chosen);
    if (step.key == Qt::Key_Tab) {
      // Past the frequency, the rate and the data size to the next group.
      for (int k = 0; k < 4; ++k) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
      QTest::keyClick(QApplication::focusWidget(), step.key);
    }
    // An arrow key moves the focus together with the choice, and the dialog's own record of the
    // focus must agree with Qt's.
    EXPECT_EQ(QApplication::focusWidget(), window->Widget(step.chosen));
    EXPECT_EQ(dialog->GetFocusId(), step.chosen);
    // Goes through the whole group, so a button left checked beside the chosen one fails too.
    for (const RadioButton* r : dialog->RadioGroupOf(step.chosen)) {
      EXPECT_EQ(r->GetCheck(), r->id() == step.chosen) << r->id();
      EXPECT_EQ(Shown(window, r->id()), r->id() == step.chosen) << r->id();
    }
    EXPECT_TRUE(Checked(step.blockSize) && Shown(window, step.blockSize));
    EXPECT_TRUE(Checked(step.dataType) && Shown(window, step.dataType));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->Widget(kTransRateEditId))->text(), step.transRate);
  }
}

TEST_F(QtKeyboardTest, TabStopsOnceInEachRadioGroupAtItsCheckedButton) {
  QtDialogWindow* window = OpenMain();
  // A fresh start: PCM, mono, 2byte, 16bit.
  for (int id : {kRadio4BitId, kRadio8BitId, kRadio1ByteId, kRadio4ByteId, kRadioStereoId, kRadioAdpcmId}) {
    // The single tab stop is made through the focus policy: a radio that is not checked does not
    // accept Tab.
    EXPECT_FALSE(window->Widget(id)->focusPolicy() & Qt::TabFocus) << id;
  }
  // The transfer rate is the last stop before the data size group.
  window->Widget(kTransRateEditId)->setFocus();
  // One Tab enters each group at its checked button and the next one leaves it, past the unchecked
  // buttons.
  const int forward[] = {kRadio2ByteId, kRadio16BitId, kOffsetComboId};
  for (int id : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->Widget(id)) << id;
  }
  // Going backwards, the group must be entered at the checked button as well, not at the one
  // nearest in the chain.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), window->Widget(kRadio16BitId));

  // The tab stop follows the choice.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_TRUE(window->Widget(kRadio8BitId)->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(window->Widget(kRadio16BitId)->focusPolicy() & Qt::TabFocus);
  // The focus is set straight into the data size group, so the following Tab enters the bits group
  // afresh and has to find the new choice.
  window->Widget(kRadio2ByteId)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window->Widget(kRadio8BitId));
}

TEST_F(QtKeyboardTest, ArrowKeysStepOverAButtonThatCannotTakeTheFocus) {
  // A host and a plain Dialog of their own: no button is checked at the start, and none of the
  // main dialog's rules changes the choice.
  QtHost plain;
  Dialog layout(ConvertDialogTemplate(), plain);
  QtDialogWindow* window = plain.OpenWindow(layout);
  QApplication::setActiveWindow(window);
  // Disabled through the dialog's control, not the widget, so the change has to reach Qt by way of
  // the host.
  layout.GetDlgItem(kRadio2ByteId)->EnableWindow(false);
  window->Widget(kRadio1ByteId)->setFocus();
  // The middle button of 1byte, 2byte and 4byte is disabled, so Right from the first must land on
  // the third and check it.
  QTest::keyClick(window->Widget(kRadio1ByteId), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), window->Widget(kRadio4ByteId));
  EXPECT_TRUE(static_cast<RadioButton*>(layout.GetDlgItem(kRadio4ByteId))->GetCheck());
  EXPECT_FALSE(static_cast<RadioButton*>(layout.GetDlgItem(kRadio2ByteId))->GetCheck());
  // With nothing checked the tab stop was the first; the disabled one never is.
  EXPECT_TRUE(window->Widget(kRadio4ByteId)->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(window->Widget(kRadio2ByteId)->focusPolicy() & Qt::TabFocus);
  plain.CloseWindow(layout);
}

TEST_F(QtKeyboardTest, OnARadioEnterIsTheDefaultButtonAndEscapeCloses) {
  CTextTestDlg test(host);
  int saveRequests = 0;
  // Counts the requests and answers as a cancelled file dialog.
  host.Hooks().saveFile = [&](const SaveFileRequest&) -> std::optional<std::string> {
    ++saveRequests;
    return std::nullopt;  // cancelled: the dialog stays open
  };
  // Runs while DoModal is under way. All keys are sent from here, and the last one, Escape, lets
  // DoModal return.
  host.Hooks().windowShown = [&](Dialog& shown, QtDialogWindow& window) {
    // Needed for focusWidget to give this dialog's controls.
    QApplication::setActiveWindow(&window);
    window.Widget(kTestRadioStereoId)->setFocus();
    QTest::keyClick(window.Widget(kTestRadioStereoId), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), window.Widget(kTestRadioMonoId));
    EXPECT_TRUE(static_cast<RadioButton*>(shown.GetDlgItem(kTestRadioMonoId))->GetCheck());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Widget(kTestRadio8BitId)) << "the next group's checked button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(saveRequests, 1) << "Enter ran 実行, which asks for the file";
    // The cancelled request must not have ended the dialog, or Escape below would have nothing
    // left to close.
    EXPECT_FALSE(shown.IsEnded());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  };
  EXPECT_EQ(test.DoModal(), IDCANCEL);
  // The index counts from 0 within the group: STEREO is 0, MONORAL is 1. It keeps its value
  // although the dialog was cancelled.
  EXPECT_EQ(test.ChannelIndex, 1) << "the arrow's choice reached the data exchange";
}

}  // namespace
}  // namespace sonalt
