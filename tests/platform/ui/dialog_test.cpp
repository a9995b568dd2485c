// The dialog's own behaviour as a user meets it: radio groups by the
// group-start flag, the order of a control's change and its handler, the
// default handling of OK, Cancel and the close box, timers by identifier,
// nested modal runs and the popup menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_host.h"
#include "tests/platform/ui/test_layout.h"

namespace sonalt {
namespace {

using namespace testing_layout;

// Records what its handlers saw at the moment they ran.
class ProbeDialog : public Dialog {
 public:
  // The handlers are mapped in the constructor, before any window exists, so they are in place
  // when the first control reports a change. The template can be replaced because the modal tests
  // need a dialog with another id or one more button.
  explicit ProbeDialog(Host& owner, const DialogTemplate& from = Layout()) : Dialog(from, owner) {
    MessageMapFor(this)
        .Command(kAdpcm, &ProbeDialog::OnAdpcm)
        .Command(kSerialCheck, &ProbeDialog::OnSerial)
        .Command(kRunButton, &ProbeDialog::OnRun)
        .Command(2000, &ProbeDialog::OnMenuItem)
        .ComboSelChange(kFrequencyCombo, &ProbeDialog::OnFrequencySelChange)
        .ComboEditChange(kFrequencyCombo, &ProbeDialog::OnFrequencyEditChange)
        .EditChange(kNameEdit, &ProbeDialog::OnNameChange)
        .Timer(&ProbeDialog::OnTimer)
        .RButtonUp(&ProbeDialog::OnRButtonUp)
        .SysCommand(&ProbeDialog::OnSysCommand)
        .Destroy(&ProbeDialog::OnDestroy);
  }

  // Each handler appends exactly one entry, so comparing the whole vector checks the order of the
  // calls and also that no other mapped handler ran.
  std::vector<std::string> log;
  std::uint32_t TransRate = 44100;
  bool closeBoxRefused = false;
  // Counts openings, not objects: a dialog run twice with DoModal reaches 2, because each run
  // initialises the window again.
  int initCount = 0;

  // Adds the close entry after construction, so only a test that calls this loses the default
  // cancel on the close box.
  void RefuseCloseBox() {
    closeBoxRefused = true;
    MessageMapFor(this).Close(&ProbeDialog::OnCloseRefused);
  }

 protected:
  // InsertString with -1 appends without applying the combo's Sorted style: "8000" stays at index
  // 0 and "44100" at index 1, though text order would swap them. The combo selection test relies
  // on index 1 being "44100".
  bool OnInitDialog() override {
    ++initCount;
    Item<ComboBox>(kFrequencyCombo)->InsertString(-1, "8000");
    Item<ComboBox>(kFrequencyCombo)->InsertString(-1, "44100");
    return Dialog::OnInitDialog();
  }
  // The range check is given the variable and no control id, so it must come after the transfer
  // that fills the variable. With "999" in the edit, OK shows the range message and the dialog
  // stays open; "88200" passes and ends up in TransRate.
  void DoDataExchange(DataExchange& dx) override {
    DDX_Text(dx, kRateEdit, TransRate);
    DDV_MinMaxDWord(dx, TransRate, 1000, 800000);
  }

 private:
  // Logs the position within the group, not the control id: kPcm is 0 and kAdpcm is 1. Reading it
  // inside the handler shows whether the check had already moved when the command arrived.
  void OnAdpcm() { log.push_back("adpcm index " + std::to_string(GetCheckedRadioIndex(kPcm))); }
  void OnSerial() {
    log.push_back(std::string("serial ") + (Item<CheckBox>(kSerialCheck)->GetCheck() ? "on" : "off"));
  }
  void OnRun() { log.push_back("run"); }
  void OnMenuItem() { log.push_back("menu 2000"); }
  // Logs the selection and the field side by side because they disagree at this moment: the
  // selection is already the new item while the field still holds the old text. A handler that
  // wants the new text has to take it from the selected list entry.
  void OnFrequencySelChange() {
    auto* combo = Item<ComboBox>(kFrequencyCombo);
    log.push_back("sel " + std::to_string(combo->GetCurSel()) + " field " + combo->GetWindowText());
  }
  void OnFrequencyEditChange() { log.push_back("edit " + GetDlgItemText(kFrequencyCombo)); }
  void OnNameChange() { log.push_back("name " + GetDlgItemText(kNameEdit)); }
  void OnTimer(unsigned id) { log.push_back("timer " + std::to_string(id)); }
  // The point arrives in client coordinates and the popup is tracked in screen coordinates, hence
  // the conversion. The menu is a local and is gone when the handler returns, while the test picks
  // its item later.
  void OnRButtonUp(unsigned, Point point) {
    log.push_back("right " + std::to_string(point.x) + "," + std::to_string(point.y));
    Menu popup;
    popup.AppendMenu(2000, "正弦波のテキストデータを出力");
    TrackPopupMenu(popup, ClientToScreen(point));
  }
  // Passing the command on to the base is what keeps the default behaviour. Without that call the
  // close command would only be logged and the dialog would stay open.
  void OnSysCommand(unsigned id, std::intptr_t param) {
    log.push_back("sys " + std::to_string(id));
    Dialog::OnSysCommand(id, param);
  }
  // The count is taken while the destroy message is being handled, so a 0 shows that the timers
  // were stopped before it and not after.
  void OnDestroy() { log.push_back("destroy, timers " + std::to_string(ArmedTimers().size())); }
  void OnCloseRefused() { log.push_back("close refused"); }
};

// The window is opened in the constructor because the controls do not exist before that. The host
// is declared ahead of the dialog, so it is there when the dialog takes its reference and is
// destroyed after it.
class DialogTest : public testing::Test {
 protected:
  DialogTest() { host.OpenWindow(dialog); }
  HeadlessHost host;
  ProbeDialog dialog{host};
};

// Builds its own host and dialog instead of using the fixture, which would already have opened the
// window.
TEST(DialogWindow, ControlsExistOnlyOnceTheWindowIsCreated) {
  HeadlessHost host;
  ProbeDialog dialog(host);
  EXPECT_EQ(dialog.GetDlgItem(kRateEdit), nullptr);
  host.OpenWindow(dialog);
  EXPECT_NE(dialog.GetDlgItem(kRateEdit), nullptr);
  // The layout does contain a label with this id, yet the lookup gives null: kNoControlId marks a
  // control that cannot be addressed.
  EXPECT_EQ(dialog.GetDlgItem(kNoControlId), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
  EXPECT_EQ(dialog.Item<ComboBox>(kRateEdit), nullptr);  // an edit, not a combo
  EXPECT_EQ(dialog.Controls().size(), Layout().controls.size());
  EXPECT_EQ(dialog.GetDlgItemText(kNameEdit), "初期");
  EXPECT_EQ(dialog.GetFocusId(), kRateEdit);  // the first control that takes focus
}

struct GroupRow {
  int id;
  std::vector<int> group;
};

// A group runs from one group-start flag to the next in template order, and its radios are
// returned whichever of them is asked for. From kMono the search goes back to kStereo and forward
// to kSerialCheck, which starts the next group; the combo and edit between are skipped. An id that
// is no radio, or does not exist, gives an empty list.
TEST_F(DialogTest, RadioGroupsRunFromAGroupStartToTheNext) {
  const std::vector<GroupRow> rows = {
      {kPcm, {kPcm, kAdpcm}},
      {kAdpcm, {kPcm, kAdpcm}},
      {kMono, {kStereo, kMono}},  // the combo and edit after it are no radios
      {kLateRadio, {kLateRadio}},  // the group a label started
      {kRateEdit, {}},
      {4711, {}},
  };
  for (const GroupRow& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<int> ids;
    for (RadioButton* radio : dialog.RadioGroupOf(row.id)) ids.push_back(radio->id());
    EXPECT_EQ(ids, row.group);
  }
}

TEST_F(DialogTest, ClickingARadioChecksItBeforeItsHandlerRuns) {
  EXPECT_EQ(dialog.GetCheckedRadioIndex(kPcm), -1);
  // Gives the channel group a checked radio, so that the click in the other group would have
  // something to disturb.
  dialog.CheckRadioButton(kMono);
  ASSERT_TRUE(dialog.UserClick(kAdpcm));
  EXPECT_EQ(dialog.log, std::vector<std::string>{"adpcm index 1"});
  EXPECT_FALSE(dialog.Item<RadioButton>(kPcm)->GetCheck());
  EXPECT_EQ(dialog.GetCheckedRadioIndex(kStereo), 1);  // the other group untouched

  dialog.UserClick(kPcm);
  EXPECT_EQ(dialog.GetCheckedRadioIndex(kAdpcm), 0);
  dialog.CheckRadioIndex(kPcm, 2);  // past the group: none checked
  EXPECT_EQ(dialog.GetCheckedRadioIndex(kPcm), -1);
}

// The box starts clear, so "serial on" after the first click can only come from a toggle made
// before the handler ran. In the opposite order the log would read off, then on.
TEST_F(DialogTest, CheckBoxTogglesBeforeItsHandler) {
  dialog.UserClick(kSerialCheck);
  dialog.UserClick(kSerialCheck);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"serial on", "serial off"}));
}

TEST_F(DialogTest, ComboSelectionHandlerSeesTheOldFieldText) {
  // Typing first puts a recognisable old text in the field. The selection handler then sees index
  // 1 with "4", and only after it has run does the field become "44100".
  dialog.UserSetText(kFrequencyCombo, "4");
  ASSERT_TRUE(dialog.UserSelectComboItem(kFrequencyCombo, 1));
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"edit 4", "sel 1 field 4"}));
  EXPECT_EQ(dialog.GetDlgItemText(kFrequencyCombo), "44100");
  // Two strings were inserted, so index 2 is past the end and the selection is refused.
  EXPECT_FALSE(dialog.UserSelectComboItem(kFrequencyCombo, 2));
}

TEST_F(DialogTest, TypingNotifiesOnlyWhereAUserCanType) {
  EXPECT_TRUE(dialog.UserSetText(kNameEdit, "abc"));
  EXPECT_FALSE(dialog.UserSetText(kStatusEdit, "x"));  // read-only
  EXPECT_FALSE(dialog.UserSetText(kRunButton, "x"));
  // This edit has a mapped change handler, so a notification for the program's write would show up
  // as a second log entry.
  dialog.SetDlgItemText(kNameEdit, "program");  // the program's own writes send nothing
  EXPECT_EQ(dialog.log, std::vector<std::string>{"name abc"});
  EXPECT_EQ(dialog.GetDlgItemText(kStatusEdit), "");
}

TEST_F(DialogTest, DisabledControlsIgnoreTheUser) {
  dialog.GetDlgItem(kRunButton)->EnableWindow(false);
  dialog.GetDlgItem(kAdpcm)->EnableWindow(false);
  dialog.GetDlgItem(kNameEdit)->EnableWindow(false);
  EXPECT_FALSE(dialog.UserClick(kRunButton));
  EXPECT_FALSE(dialog.UserClick(kAdpcm));
  EXPECT_FALSE(dialog.UserSetText(kNameEdit, "x"));
  EXPECT_TRUE(dialog.log.empty());
  // The refusal has to come before the automatic check as well as before the command, or the radio
  // would change without its handler running.
  EXPECT_FALSE(dialog.Item<RadioButton>(kAdpcm)->GetCheck());
  EXPECT_TRUE(dialog.GetDlgItem(kRunButton)->EnableWindow(true));  // it was disabled
  EXPECT_TRUE(dialog.UserClick(kRunButton));
}

TEST_F(DialogTest, EnterRunsOkWhichEndsOnlyWhenTheDataIsValid) {
  dialog.SetDlgItemText(kRateEdit, "999");
  // Queued before Enter because a message box without a scripted answer is an error. The second
  // argument is text the box must contain, which ties the answer to the range message; 999 is one
  // below the minimum.
  host.AnswerMessageBox(IDOK, "1000 から 800000");
  EXPECT_TRUE(dialog.UserEnter());
  EXPECT_FALSE(dialog.IsEnded());

  // No further answer is queued, so another message box during this valid OK would fail the test.
  dialog.SetDlgItemText(kRateEdit, "88200");
  dialog.UserEnter();
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_EQ(dialog.ModalResult(), IDOK);
  EXPECT_EQ(dialog.TransRate, 88200u);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
  dialog.SetDlgItemText(kRateEdit, "999");  // Cancel reads nothing
  dialog.UserEscape();
  EXPECT_EQ(dialog.ModalResult(), IDCANCEL);
  EXPECT_TRUE(host.Messages().empty());

  // Each way of closing gets a new dialog, since one that has already ended with IDCANCEL could
  // not show whether the next way did anything.
  ProbeDialog second(host);
  host.OpenWindow(second);
  second.UserClose();
  EXPECT_EQ(second.ModalResult(), IDCANCEL);

  ProbeDialog third(host);
  host.OpenWindow(third);
  // 0xF060 is 61536 in decimal, which is how the handler logs it before passing it to the base,
  // whose default ends the dialog.
  third.UserSysCommand(0xF060);
  EXPECT_EQ(third.ModalResult(), IDCANCEL);
  EXPECT_EQ(third.log, std::vector<std::string>{"sys 61536"});  // the mapped handler ran first
}

// The mapped handler neither ends the dialog nor calls the default, so nothing is left to close
// it.
TEST_F(DialogTest, AMappedCloseHandlerReplacesTheDefault) {
  dialog.RefuseCloseBox();
  dialog.UserClose();
  EXPECT_FALSE(dialog.IsEnded());
  EXPECT_EQ(dialog.log, std::vector<std::string>{"close refused"});
}

// SetTimer returns the identifier, or 0 on failure, which is why 0 cannot itself be an identifier.
// An identifier in use is refused, where the plain Windows call would replace the running timer.
TEST_F(DialogTest, TimersAreKeptByIdentifier) {
  EXPECT_EQ(dialog.SetTimer(1, 100), 1u);
  EXPECT_EQ(dialog.SetTimer(1, 100), 0u);  // in use
  EXPECT_EQ(dialog.SetTimer(0, 100), 0u);
  EXPECT_EQ(dialog.SetTimer(7, 250), 7u);
  EXPECT_EQ(host.TimerPeriod(dialog, 7), 250u);
  EXPECT_EQ(dialog.ArmedTimers(), (std::set<unsigned>{1, 7}));
  EXPECT_EQ(host.ArmedTimers(dialog), (std::vector<unsigned>{1, 7}));

  // Fired in the opposite order to their numbers, so the log shows that the script decides when a
  // timer runs.
  host.FireTimer(dialog, 7);
  host.FireTimer(dialog, 1);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"timer 7", "timer 1"}));
  EXPECT_TRUE(dialog.KillTimer(1));
  EXPECT_FALSE(dialog.KillTimer(1));
  EXPECT_THROW(host.FireTimer(dialog, 1), HeadlessScriptError);
  EXPECT_EQ(dialog.SetTimer(1, 100), 1u);  // free again

  // Stands for a backend that cannot provide a timer. The dialog must then not record the
  // identifier, or it would count as armed with nothing behind it.
  host.SetTimersAvailable(false);
  EXPECT_EQ(dialog.SetTimer(2, 100), 0u);
  EXPECT_FALSE(dialog.HasTimer(2));
}

TEST_F(DialogTest, DestroyingTheWindowStopsItsTimersThenSendsDestroy) {
  dialog.SetTimer(3, 100);
  host.CloseWindow(dialog);
  EXPECT_EQ(dialog.log, std::vector<std::string>{"destroy, timers 0"});
  EXPECT_TRUE(dialog.ArmedTimers().empty());
  EXPECT_EQ(host.TimerPeriod(dialog, 3), 0u);
  EXPECT_EQ(dialog.SetTimer(3, 100), 0u);  // no window
  EXPECT_FALSE(dialog.UserClick(kRunButton));
  EXPECT_NE(dialog.GetDlgItem(kRunButton), nullptr);  // what was shown last stays readable
}

TEST_F(DialogTest, RightClickTracksThePopupAtTheScreenPointAndItsItemIsACommand) {
  host.SetWindowOrigin({300, 200});
  dialog.UserRightButtonUp({12, 34});
  ASSERT_EQ(host.Popups().size(), 1u);
  EXPECT_EQ(host.Popups()[0].screen, (Point{312, 234}));
  EXPECT_EQ(host.Popups()[0].owner, &dialog);
  // A choice that is not in the menu throws but leaves the popup open, so the valid choice that
  // follows still works. That choice closes it, and a repeated one throws.
  EXPECT_THROW(host.ChoosePopupItem(1999), HeadlessScriptError);
  host.ChoosePopupItem(2000);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"right 12,34", "menu 2000"}));
  EXPECT_FALSE(host.IsPopupOpen());
  EXPECT_THROW(host.ChoosePopupItem(2000), HeadlessScriptError);
}

// One object observes the dialog and several controls, so control changes are stored with their
// id. The two kinds go into separate lists, and the order between them is therefore not checked.
class ChangeLog : public DialogObserver, public ControlObserver {
 public:
  void OnDialogChanged(Dialog&, DialogChange change) override { dialogChanges.push_back(change); }
  void OnControlChanged(Control& control, ControlChange change) override {
    controlChanges.emplace_back(control.id(), change);
  }
  std::vector<DialogChange> dialogChanges;
  std::vector<std::pair<int, ControlChange>> controlChanges;
};

TEST_F(DialogTest, ABackendSeesEachRealChangeOnce) {
  ChangeLog seen;
  dialog.AddObserver(&seen);
  for (int id : {kPcm, kAdpcm, kProgress, kSerialCheck}) dialog.GetDlgItem(id)->AddObserver(&seen);

  dialog.SetWindowText("別の題");
  dialog.SetWindowText("別の題");
  dialog.SetFocus(kNameEdit);
  dialog.SetIcon(128);
  dialog.UserClick(kAdpcm);
  dialog.UserClick(kAdpcm);  // already checked
  // One click gives two control changes here, PCM gaining its check and ADPCM losing it; Checked
  // is reported for both directions. The first ADPCM click gave only one, as no radio was checked
  // before it.
  dialog.UserClick(kPcm);
  auto* progress = dialog.Item<ProgressBar>(kProgress);
  // SetPos returns the previous position and limits the new one to 0..100. 150 becomes 100,
  // setting 100 again changes nothing and -3 becomes 0, so four calls lead to only two Position
  // changes.
  EXPECT_EQ(progress->SetPos(150), 0);  // shown full
  EXPECT_EQ(progress->GetPos(), 100);
  EXPECT_EQ(progress->SetPos(100), 100);
  progress->SetPos(-3);
  EXPECT_EQ(progress->GetPos(), 0);
  dialog.GetDlgItem(kSerialCheck)->EnableWindow(false);
  dialog.GetDlgItem(kSerialCheck)->EnableWindow(false);

  // Focus: the name edit, then each radio clicked (the second click on the
  // same radio changes nothing).
  EXPECT_EQ(seen.dialogChanges,
            (std::vector<DialogChange>{DialogChange::Caption, DialogChange::Focus, DialogChange::Icon,
                                       DialogChange::Focus, DialogChange::Focus}));
  using C = ControlChange;
  EXPECT_EQ(seen.controlChanges,
            (std::vector<std::pair<int, ControlChange>>{{kAdpcm, C::Checked},
                                                         {kPcm, C::Checked},
                                                         {kAdpcm, C::Checked},
                                                         {kProgress, C::Position},
                                                         {kProgress, C::Position},
                                                         {kSerialCheck, C::Enabled}}));
}

// A dialog that runs a nested modal one from a button, as the main dialog
// runs the test-text dialog and the about box.
class OwnerDialog : public ProbeDialog {
 public:
  explicit OwnerDialog(Host& owner) : ProbeDialog(owner, OwnLayout()), nested(owner, NestedLayout()) {
    MessageMapFor(this).Command(kOpenButton, &OwnerDialog::OnOpen);
  }
  static constexpr int kOpenButton = 300;
  static const DialogTemplate& NestedLayout() {
    static const DialogTemplate layout = [] {
      DialogTemplate t = Layout();
      // The host matches modal scripts by template id, so the nested dialog needs one that differs
      // from its owner's.
      t.id = 130;
      return t;
    }();
    return layout;
  }
  static const DialogTemplate& OwnLayout() {
    static const DialogTemplate layout = [] {
      DialogTemplate t = Layout();
      // Added to a copy, so the shared layout keeps its control count for the other tests.
      t.controls.push_back({kOpenButton, ControlKind::Button, "開く", {0, 0, 10, 10}, ControlStyle::None});
      return t;
    }();
    return layout;
  }
  ProbeDialog nested;
  std::vector<int> results;

 private:
  // DoModal returns only when the nested run has ended, so its result is stored by the time the
  // click on the button returns.
  void OnOpen() { results.push_back(nested.DoModal()); }
};

// Each script serves one run, in the order they were added. Both runs use the same dialog object:
// the controls are rebuilt from the template, while log, initCount and TransRate carry over. The
// cancelled second run therefore leaves TransRate at 1000 from the first.
TEST(ModalDialog, NestedRunsFollowTheScriptAndReopenFresh) {
  HeadlessHost host;
  OwnerDialog owner(host);
  host.OpenWindow(owner);
  host.OnModal(130, [](Dialog& d) {
    d.UserSetText(kNameEdit, "typed");
    d.SetDlgItemText(kRateEdit, "1000");
    d.UserEnter();
  });
  host.OnModal(130, [](Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kNameEdit), "初期");  // controls start again from the template
    d.UserEscape();
  });
  ASSERT_TRUE(owner.UserClick(OwnerDialog::kOpenButton));
  ASSERT_TRUE(owner.UserClick(OwnerDialog::kOpenButton));
  EXPECT_EQ(owner.results, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(owner.nested.initCount, 2);
  EXPECT_EQ(owner.nested.TransRate, 1000u);
  EXPECT_EQ(owner.nested.log, (std::vector<std::string>{"name typed", "destroy, timers 0", "destroy, timers 0"}));
  EXPECT_EQ(host.ModalRuns(), (std::vector<int>{130, 130}));
  EXPECT_FALSE(owner.nested.IsWindowOpen());
}

TEST(ModalDialog, AnUnscriptedOrUnendedRunFailsLoudly) {
  HeadlessHost host;
  ProbeDialog nested(host, OwnerDialog::NestedLayout());
  EXPECT_THROW(nested.DoModal(), HeadlessScriptError);

  std::vector<std::string> failures;
  // With a failure handler installed the host reports the problem instead of throwing, so DoModal
  // has to return something, and that is IDCANCEL. The empty script below never ends the dialog
  // and so causes one report.
  host.SetFailureHandler([&](const std::string& what) { failures.push_back(what); });
  host.OnModal(130, [](Dialog&) {});
  EXPECT_EQ(nested.DoModal(), IDCANCEL);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("did not end"), std::string::npos);
}

class EndsInInit : public Dialog {
 public:
  explicit EndsInInit(Host& owner) : Dialog(OwnerDialog::NestedLayout(), owner) {}

 protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    EndDialog(IDOK);
    return true;
  }
};

// No script is registered, and a run that asked for one would throw. DoModal must therefore notice
// that the dialog ended during initialisation before it looks for a script, and still close the
// window.
TEST(ModalDialog, ADialogEndingInItsInitialisationNeedsNoScript) {
  HeadlessHost host;
  EndsInInit dialog(host);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(dialog.IsWindowOpen());
}

}  // namespace
}  // namespace sonalt
