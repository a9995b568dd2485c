// The Qt backend as a user meets it: real widgets on the offscreen
// platform, driven with synthesised keys and clicks. A recording dialog
// over template 102 shows what reaches the message map and when.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "gui/qt/qt_translations.h"
#include "platform/ui/dialog.h"
#include "platform/ui/worker.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// One message as the handler saw it. The texts and selections are copied at that moment, because a
// combo's field changes only after its handler has run. The defaulted comparison covers the five
// members, so a test can compare whole sequences.
struct Seen {
  UiEvent event;
  int id;
  std::string fieldText;  // the control's text when the handler ran
  int selection = CB_ERR; // a combo's selection when the handler ran
  Point point;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Records every message; ends on OK, Cancel and the close box.
class RecordingDialog : public Dialog {
 public:
  // One handler for any id serves the listed events, so a message sent twice or to the wrong id
  // shows up in the record too. Destroy goes to a hook of its own and is not recorded.
  RecordingDialog(const DialogTemplate& layout, Host& host) : Dialog(layout, host) {
    for (UiEvent event : {UiEvent::Command, UiEvent::ComboSelChange, UiEvent::ComboEditChange,
                          UiEvent::EditChange, UiEvent::RButtonUp, UiEvent::Close, UiEvent::SysCommand,
                          UiEvent::Timer}) {
      GetMessageMap().Add(event, kAnyId, [this](const UiMessage& m) { Record(m); });
    }
    GetMessageMap().Add(UiEvent::Destroy, kAnyId, [this](const UiMessage&) {
      // The hook is looked up when the window goes, not when the map is filled, so a test can set
      // it after the window has opened.
      if (onDestroy) onDestroy();
    });
  }
  std::vector<Seen> seen;
  // Ticks are kept apart from the other messages, as their number depends on timing and would
  // upset the exact counts the tests make on seen.
  std::vector<unsigned> ticks;
  std::function<void()> onDestroy;

 protected:
  // Runs at each opening of the window, and the key test opens the same dialog several times.
  // Clearing the system menu first leaves one separator and one item, whatever an earlier opening
  // put there.
  bool OnInitDialog() override {
    GetSystemMenu().Clear();  // a new window's system menu
    GetSystemMenu().AppendSeparator();
    GetSystemMenu().AppendMenu(static_cast<int>(kAboutSysCommandId), *LoadString(kAboutMenuStringId));
    auto* offset = Item<ComboBox>(kOffsetComboId);
    for (std::string_view item : InitialComboItems(kConvertDialogId, kOffsetComboId)) offset->AddString(item);
    // The field starts as "0", the value the combo test moves away from. A selection made by the
    // program sends no message: that test finds one message after its own key press.
    offset->SetCurSel(0);
    return Dialog::OnInitDialog();
  }

 private:
  void Record(const UiMessage& m) {
    if (m.event == UiEvent::Timer) {
      ticks.push_back(m.timerId);
      return;
    }
    // The id need not belong to a control, as with a menu command. The text then stays empty, and
    // the selection stays CB_ERR for anything but a combo.
    Seen s{m.event, m.id, {}, CB_ERR, m.point};
    if (const Control* c = GetDlgItem(m.id)) s.fieldText = c->GetWindowText();
    if (const auto* combo = Item<ComboBox>(m.id)) s.selection = combo->GetCurSel();
    seen.push_back(s);
    // Ending the dialog does not close its window here; the host does that through CloseWindow.
    // Until then a test can still read the record and IsEnded.
    if (m.event == UiEvent::Command && (m.id == IDOK || m.id == IDCANCEL)) EndDialog(m.id);
    if (m.event == UiEvent::Close) EndDialog(IDCANCEL);
  }
};

// Opens a fresh dialog for each test. The host is declared before the dialog, which refers to it,
// so the dialog is destroyed first. The window pointer is only borrowed: the host opens and closes
// the window, and the pointer must be fetched again after a reopening.
class QtBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<RecordingDialog>(ConvertDialogTemplate(), host);
    window = host.OpenWindow(*dialog);
    ASSERT_NE(window, nullptr);
    // Keys reach the focused widget and window shortcuts only in the
    // active window, as on a desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  void TearDown() override {
    // A test may have closed the window itself, so this asks first.
    if (dialog->IsWindowOpen()) host.CloseWindow(*dialog);
  }
  template <class W>
  W* W_(int id) const {
    // A missing widget and one of another kind both give null here. The expectation then names the
    // control's id, which a bare null would not.
    auto* w = qobject_cast<W*>(window->Widget(id));
    EXPECT_NE(w, nullptr) << "no widget of that kind for control " << id;
    return w;
  }

  QtHost host;
  std::unique_ptr<RecordingDialog> dialog;
  QtDialogWindow* window = nullptr;
};

TEST_F(QtBackendTest, ModelChangesShowInTheWidgets) {
  dialog->GetDlgItem(kTransRateEditId)->SetWindowText("88200");
  dialog->Item<RadioButton>(kRadioMonoId)->SetCheck(true);
  dialog->Item<CheckBox>(kAutoSerialCheckId)->SetCheck(true);
  dialog->Item<ProgressBar>(kProgressBarId)->SetPos(42);
  dialog->GetDlgItem(kExecuteButtonId)->EnableWindow(false);
  // The items are sorted as text, so "11025", "44100", "8000" is the order: '1' comes before '4'
  // and '4' before '8'. Sorting by number would put 8000 first. Index 1 is therefore "44100",
  // although it was also the second one added.
  auto* frequency = dialog->Item<ComboBox>(kFrequencyComboId);
  frequency->AddString("8000");
  frequency->AddString("44100");
  frequency->AddString("11025");
  frequency->SetCurSel(1);
  dialog->GetDlgItem(kStatusEditId)->SetWindowText("実行完了しました");

  EXPECT_EQ(W_<QLineEdit>(kTransRateEditId)->text(), "88200");
  EXPECT_TRUE(W_<QRadioButton>(kRadioMonoId)->isChecked());
  EXPECT_TRUE(W_<QCheckBox>(kAutoSerialCheckId)->isChecked());
  EXPECT_EQ(W_<QProgressBar>(kProgressBarId)->value(), 42);
  EXPECT_FALSE(W_<QPushButton>(kExecuteButtonId)->isEnabled());
  QComboBox* combo = W_<QComboBox>(kFrequencyComboId);
  ASSERT_EQ(combo->count(), 3);
  // The model keeps the sorted order; the widget shows it as it is.
  EXPECT_EQ(combo->itemText(0), "11025");
  EXPECT_EQ(combo->itemText(1), "44100");
  EXPECT_EQ(combo->itemText(2), "8000");
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->currentText(), "44100");
  EXPECT_EQ(W_<QLineEdit>(kStatusEditId)->text(), QString::fromUtf8("実行完了しました"));
}

// For a plain edit the model already has the new text when the handler runs, unlike a pick in a
// combo. Three keys must give three messages with the text growing by one character.
TEST_F(QtBackendTest, TypingUpdatesTheModelAndNotifiesPerKeystroke) {
  QLineEdit* rate = W_<QLineEdit>(kTransRateEditId);
  rate->setFocus();
  QTest::keyClicks(rate, "123");
  EXPECT_EQ(dialog->GetDlgItem(kTransRateEditId)->GetWindowText(), "123");
  const std::vector<Seen> expected = {
      {UiEvent::EditChange, kTransRateEditId, "1", CB_ERR, {}},
      {UiEvent::EditChange, kTransRateEditId, "12", CB_ERR, {}},
      {UiEvent::EditChange, kTransRateEditId, "123", CB_ERR, {}},
  };
  EXPECT_EQ(dialog->seen, expected);

  // A read-only edit takes no typing at all.
  QTest::keyClicks(W_<QLineEdit>(kFileNameEditId), "x");
  // Neither the text nor the number of messages may change, so the key is refused before it
  // reaches the model.
  EXPECT_EQ(dialog->GetDlgItem(kFileNameEditId)->GetWindowText(), "");
  EXPECT_EQ(dialog->seen.size(), 3u);
}

TEST_F(QtBackendTest, RadioClickChecksInItsGroupOnlyAndIsDeliveredOnce) {
  // Sets one radio in each of two groups. These calls send no messages, as the count of 2 further
  // down holds only the two clicks.
  dialog->CheckRadioButton(kRadioPcmId);
  dialog->CheckRadioButton(kRadioStereoId);
  QTest::mouseClick(W_<QRadioButton>(kRadioMonoId), Qt::LeftButton);
  EXPECT_TRUE(dialog->Item<RadioButton>(kRadioMonoId)->GetCheck());
  EXPECT_FALSE(dialog->Item<RadioButton>(kRadioStereoId)->GetCheck());
  EXPECT_TRUE(dialog->Item<RadioButton>(kRadioPcmId)->GetCheck()) << "another group is untouched";
  EXPECT_FALSE(W_<QRadioButton>(kRadioStereoId)->isChecked());
  EXPECT_TRUE(W_<QRadioButton>(kRadioPcmId)->isChecked());

  // Clicking the checked radio again leaves it checked, as a radio does
  // (Qt alone would clear it).
  QTest::mouseClick(W_<QRadioButton>(kRadioMonoId), Qt::LeftButton);
  EXPECT_TRUE(W_<QRadioButton>(kRadioMonoId)->isChecked());
  // The two clicks on Mono gave one command each. The Stereo radio that was cleared by the first
  // click sends none, and the second click counts although it changes nothing.
  ASSERT_EQ(dialog->seen.size(), 2u);
  EXPECT_EQ(dialog->seen[0].event, UiEvent::Command);
  EXPECT_EQ(dialog->seen[0].id, kRadioMonoId);

  QCheckBox* serial = W_<QCheckBox>(kAutoSerialCheckId);
  // The widget may be wider than its box and text, and Qt takes clicks only on those. The middle
  // of the widget could miss them, so the point lies near the left edge, halfway down.
  QTest::mouseClick(serial, Qt::LeftButton, Qt::NoModifier, QPoint(8, serial->height() / 2));  // on the box
  EXPECT_TRUE(dialog->Item<CheckBox>(kAutoSerialCheckId)->GetCheck());
}

// The order matters to handlers that compare the old value with the new one: when ComboSelChange
// arrives the selection is already 1, while the field still reads "0". The field becomes "01" only
// after the handler has returned.
TEST_F(QtBackendTest, ComboPickReachesTheHandlerBeforeTheFieldChanges) {
  QComboBox* offset = W_<QComboBox>(kOffsetComboId);
  ASSERT_EQ(offset->count(), 17);
  offset->setFocus();
  QTest::keyClick(offset, Qt::Key_Down);  // "0" to "01"
  ASSERT_EQ(dialog->seen.size(), 1u);
  const Seen& s = dialog->seen[0];
  EXPECT_EQ(s.event, UiEvent::ComboSelChange);
  EXPECT_EQ(s.selection, 1);
  EXPECT_EQ(s.fieldText, "0") << "the handler reads the old field text";
  EXPECT_EQ(dialog->GetDlgItem(kOffsetComboId)->GetWindowText(), "01");
  EXPECT_EQ(offset->currentText(), "01");

  // Typing into the field is an edit change of the combo.
  offset->lineEdit()->selectAll();
  QTest::keyClicks(offset->lineEdit(), "7");
  EXPECT_EQ(dialog->seen.back().event, UiEvent::ComboEditChange);
  EXPECT_EQ(dialog->GetDlgItem(kOffsetComboId)->GetWindowText(), "7");
}

// Focus is kept in two places, the model's focus id and Qt's focus widget, and a change on either
// side must reach the other.
TEST_F(QtBackendTest, FocusFollowsTheProgramAndTheModelFollowsTheUser) {
  // The program moves it, as a failed field check does.
  dialog->SetFocus(kTransRateEditId);
  EXPECT_TRUE(W_<QLineEdit>(kTransRateEditId)->hasFocus());
  // The user moves it (a click or the tab key).
  W_<QLineEdit>(kTopDeleteEditId)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(dialog->GetFocusId(), kTopDeleteEditId);
  // A combo's field counts as the combo.
  W_<QComboBox>(kFrequencyComboId)->lineEdit()->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(dialog->GetFocusId(), kFrequencyComboId);
}

TEST_F(QtBackendTest, DisabledControlsTakeNoClicks) {
  // Disabling goes through the model, so this also needs the state to have reached the widget.
  dialog->GetDlgItem(kExecuteButtonId)->EnableWindow(false);
  QTest::mouseClick(W_<QPushButton>(kExecuteButtonId), Qt::LeftButton);
  EXPECT_TRUE(dialog->seen.empty());
}

// The rows share one dialog. Those that send OK or Cancel make RecordingDialog end itself, so the
// next row needs a new window.
TEST_F(QtBackendTest, EnterEscapeAndAltKeysReachTheirCommands) {
  struct Row {
    const char* name;
    int focusId;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    UiEvent event;
    int id;
  };
  const Row rows[] = {
      {"Enter in an edit presses the default button", kTransRateEditId, Qt::Key_Return, Qt::NoModifier,
       UiEvent::Command, kOkId},
      {"Enter in a combo's field presses the default button", kOffsetComboId, Qt::Key_Enter,
       Qt::KeypadModifier, UiEvent::Command, kOkId},
      {"Enter on a button presses that button", kExecuteButtonId, Qt::Key_Return, Qt::NoModifier,
       UiEvent::Command, kExecuteButtonId},
      {"Escape is command 2", kTransRateEditId, Qt::Key_Escape, Qt::NoModifier, UiEvent::Command, kCancelId},
      {"Alt+A is the system menu's (&A) item", kTransRateEditId, Qt::Key_A, Qt::AltModifier,
       UiEvent::SysCommand, static_cast<int>(kAboutSysCommandId)},
      {"F1 is the system menu's first item", kExecuteButtonId, Qt::Key_F1, Qt::NoModifier, UiEvent::SysCommand,
       static_cast<int>(kAboutSysCommandId)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Closes the ended dialog's window and opens another, then waits until it is active again,
    // since shortcuts work only there. The old window pointer is of no use after this.
    if (!dialog->IsWindowOpen() || dialog->IsEnded()) {
      host.CloseWindow(*dialog);
      window = host.OpenWindow(*dialog);
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Cleared after the possible reopening, so only what this row's key causes is left to be
    // looked at.
    dialog->seen.clear();
    QWidget* target = window->Widget(row.focusId);
    target->setFocus();
    // The user types into the combo's inner line edit, so the key is sent there. That is also why
    // the check below accepts focus on either the inner edit or the combo.
    if (auto* combo = qobject_cast<QComboBox*>(target)) target = combo->lineEdit();
    ASSERT_TRUE(target->hasFocus() || window->Widget(row.focusId)->hasFocus());
    QTest::keyClick(target, row.key, row.modifiers);
    ASSERT_FALSE(dialog->seen.empty());
    EXPECT_EQ(dialog->seen.back().event, row.event);
    EXPECT_EQ(dialog->seen.back().id, row.id);
  }
}

TEST_F(QtBackendTest, CloseBoxIsTheCloseRequestAndTheDialogDecides) {
  // Stands for a click on the close box. The window only asks; it is the dialog's own Close
  // handler that calls EndDialog.
  window->close();
  ASSERT_EQ(dialog->seen.size(), 1u);
  EXPECT_EQ(dialog->seen[0].event, UiEvent::Close);
  EXPECT_TRUE(dialog->IsEnded());
}

TEST_F(QtBackendTest, RightButtonUpOnBackgroundAndLabelsReachesTheDialogInClientPoints) {
  // A point near the right edge and a little below the middle, where this template has no control.
  // The next line makes sure of that, so a changed layout fails with a clear message instead of
  // testing the wrong thing.
  const QPoint background(window->width() - 3, window->height() / 2 + 30);
  ASSERT_EQ(window->childAt(background), nullptr) << "the test needs a point on the background";
  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, background);
  ASSERT_EQ(dialog->seen.size(), 1u);
  EXPECT_EQ(dialog->seen[0].event, UiEvent::RButtonUp);
  EXPECT_EQ(dialog->seen[0].point, (Point{background.x(), background.y()}));

  // A label passes the click to the dialog, in the dialog's coordinates.
  QLabel* label = nullptr;
  // Looks for the label by its text among the window's widgets; the loop does not stop at the
  // first match.
  for (QWidget* w : window->Widgets()) {
    if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->text() == QString::fromUtf8("転送レート")) label = l;
  }
  ASSERT_NE(label, nullptr);
  QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(dialog->seen.size(), 2u);
  // A click at (5, 5) in the label must arrive moved by the label's own position, as handlers
  // expect points measured from the dialog's client area.
  EXPECT_EQ(dialog->seen[1].point, (Point{label->x() + 5, label->y() + 5}));

  // A control keeps its own clicks.
  QTest::mouseClick(W_<QPushButton>(kExecuteButtonId), Qt::RightButton);
  // The count stays at 2: the button neither reports the right click itself nor passes it on to
  // the dialog.
  EXPECT_EQ(dialog->seen.size(), 2u);
}

TEST_F(QtBackendTest, PopupChoiceArrivesAsACommandAfterTheHandler) {
  Menu popup;
  popup.AppendMenu(kTextTestCommandId, std::string(kTextTestMenuText));
  Point shownAt;
  // The hook takes the place of the real menu, which would wait for a user. It returns the chosen
  // command's id, or nothing for a dismissed menu.
  host.Hooks().popupMenu = [&](const Menu& menu, Point screen) -> std::optional<int> {
    EXPECT_EQ(menu.Items().size(), 1u);
    shownAt = screen;
    return kTextTestCommandId;
  };
  // The popup is placed in screen coordinates, so the client point is converted first; the hook
  // must be given that same point unchanged.
  const Point screen = dialog->ClientToScreen({10, 20});
  dialog->TrackPopupMenu(popup, screen);
  EXPECT_TRUE(dialog->seen.empty()) << "the command is posted, not run inside TrackPopupMenu";
  EXPECT_EQ(shownAt, screen);
  // The posted command sits in the event queue until the event loop runs, and this short wait lets
  // it run.
  QTest::qWait(20);
  ASSERT_EQ(dialog->seen.size(), 1u);
  EXPECT_EQ(dialog->seen[0].event, UiEvent::Command);
  EXPECT_EQ(dialog->seen[0].id, kTextTestCommandId);

  host.Hooks().popupMenu = [](const Menu&, Point) -> std::optional<int> { return std::nullopt; };
  dialog->TrackPopupMenu(popup, screen);
  QTest::qWait(20);
  EXPECT_EQ(dialog->seen.size(), 1u) << "a dismissed popup sends nothing";
}

TEST_F(QtBackendTest, TimersTickByIdentifierUntilKilled) {
  // SetTimer returns the identifier it was given. The ticks must carry the same one, which the
  // loop at the end checks.
  ASSERT_EQ(dialog->SetTimer(7, 5), 7u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ticks.size() >= 3; }, 2000));
  EXPECT_TRUE(dialog->KillTimer(7));
  const std::size_t ticks = dialog->ticks.size();
  // 40 ms are eight periods of 5 ms, so a timer still running would show in the count.
  QTest::qWait(40);
  EXPECT_EQ(dialog->ticks.size(), ticks);
  for (unsigned id : dialog->ticks) EXPECT_EQ(id, 7u);
}

// While the destroy handler waits for a worker, the host goes on serving events, and a 2 ms timer
// would have about thirty chances to fire in the worker's 60 ms. A tick then would reach a dialog
// that is already being taken down, so timers have to stop before the handler runs.
TEST_F(QtBackendTest, ClosingWindowTakesNoMoreTicksWhileItsDestroyHandlerWaits) {
  ASSERT_EQ(dialog->SetTimer(3, 2), 3u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ticks.empty(); }, 2000));
  Worker worker(host);
  std::size_t ticksAtDestroy = 0;
  dialog->onDestroy = [&] {
    // Counted at the start of the handler, so that later ticks, during the wait or after it, show
    // as a difference.
    ticksAtDestroy = dialog->ticks.size();
    ASSERT_TRUE(worker.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }));
    EXPECT_TRUE(host.WaitForWorker(worker, std::chrono::seconds(10)));
  };
  host.CloseWindow(*dialog);
  EXPECT_EQ(dialog->ticks.size(), ticksAtDestroy);
  EXPECT_FALSE(dialog->HasTimer(3));
}

TEST_F(QtBackendTest, WaitingForAWorkerServesItsInvokeAndPostRequests) {
  // A worker that writes the status line through the UI thread while that
  // thread waits for it: without the waiting loop serving it, a deadlock.
  Worker worker(host);
  std::atomic<int> posted{0};
  ASSERT_TRUE(worker.Start([&] {
    for (int i = 1; i <= 20; ++i) {
      // Invoke does not return before the UI thread has run the function, while Post only queues
      // it. Both are used in turn, so the wait has to serve both kinds.
      host.Invoke([&, i] { dialog->GetDlgItem(kStatusEditId)->SetWindowText("step " + std::to_string(i)); });
      host.Post([&] { ++posted; });
    }
  }));
  ASSERT_TRUE(host.WaitForWorker(worker, std::chrono::seconds(10)));
  // A wait that succeeds also joins the thread, so nothing is left to join.
  EXPECT_FALSE(worker.Joinable());
  EXPECT_EQ(W_<QLineEdit>(kStatusEditId)->text(), "step 20");
  // Posted requests may still be queued when the worker has finished, as nobody waits for them.
  // The queue is served once more before they are counted.
  QTest::qWait(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(posted.load(), 20);
}

TEST_F(QtBackendTest, WaitWithATimeoutGivesUpWhileTheWorkerRuns) {
  Worker worker(host);
  std::atomic<bool> release{false};
  ASSERT_TRUE(worker.Start([&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  // The worker cannot finish before release is set, so this wait must run out, whatever the
  // machine's speed. A failed expectation does not leave the test, so the worker is still released
  // below.
  EXPECT_FALSE(host.WaitForWorker(worker, std::chrono::milliseconds(30)));
  EXPECT_TRUE(worker.IsRunning());
  release = true;
  // After a wait that timed out the worker is still joinable, and a second wait may finish the
  // job.
  EXPECT_TRUE(host.WaitForWorker(worker, std::chrono::seconds(10)));
}

// Post must return without waiting for the UI thread: that thread is blocked in join, so a Post
// that waited would never come back. The vector needs no lock, since the functions that fill it
// run later, on this thread.
TEST_F(QtBackendTest, PostedRequestsRunInOrderOnTheUiThread) {
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) host.Post([&order, i] { order.push_back(i); });
  });
  poster.join();
  EXPECT_TRUE(order.empty()) << "nothing runs before the UI thread serves its queue";
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// --- Message boxes and file dialogs -------------------------------------------

// Runs check on the modal widget Qt shows next, from inside its loop.
template <class W>
void OnNextModal(std::function<void(W*)> check) {
  // Must be called before the call that shows the modal, since that one blocks. The timer fires
  // once an event loop runs, which is then the modal's own loop. The check is copied into the
  // timer's function because it runs after OnNextModal has returned; what it refers to must live
  // until the modal is closed. The check has to close the modal itself, or the blocked call stays
  // blocked.
  QTimer::singleShot(0, [check] {
    // The modal may not be up yet when the timer fires, so this serves events for up to two
    // seconds until one of the wanted kind is active.
    const bool shown =
        QTest::qWaitFor([] { return qobject_cast<W*>(QApplication::activeModalWidget()) != nullptr; }, 2000);
    ASSERT_TRUE(shown) << "no modal window appeared";
    auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr) << "no modal window of the expected kind appeared";
    check(modal);
  });
}

// Enter answers with the default button: No with MB_DEFBUTTON2, Yes without it. That keeps a quick
// Enter from overwriting a file when the caller asks for the second button.
TEST_F(QtBackendTest, YesNoBoxCarriesTheProductsNameWholeAndDefaultsToNoWhenAsked) {
  // Installed, the program file is lower case; the caption is the product's
  // own spelling all the same.
  host.SetProgramFilePath("/usr/bin/sonalt");
  struct Row {
    unsigned style;
    const char* defaultText;
    int enterAnswer;
  };
  const Row rows[] = {
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "&No", IDNO},
      {MB_YESNO | MB_ICONQUESTION, "&Yes", IDYES},
      {MB_OK, "OK", IDOK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    QString caption, defaultButton;
    int width = 0, captionWidth = 0;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
      // The values are copied out while the box is open, as it may be gone once MessageBox has
      // returned.
      caption = box->windowTitle();
      width = box->width();
      captionWidth = QFontMetrics(box->font()).horizontalAdvance(caption);
      defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(dialog->MessageBox("上書きしますか?", row.style), row.enterAnswer);
    EXPECT_EQ(caption, "Sonalt");
    // A title bar holds the caption beside an icon and three buttons.
    EXPECT_GE(width, captionWidth + 4 * 24) << "the caption would be cut";
    // The marks for the access keys are removed on both sides, so the comparison does not depend
    // on whether the button's text carries them.
    EXPECT_EQ(defaultButton.remove(u'&'), QString::fromUtf8(row.defaultText).remove(u'&'));
  }
  ASSERT_EQ(host.Messages().size(), 3u);
  EXPECT_EQ(host.Messages()[0].text, "上書きしますか?");
  EXPECT_EQ(host.Messages()[0].caption, "Sonalt");
}

TEST_F(QtBackendTest, OpenFilesDialogShowsEveryFileAndReturnsTheChosenOnes) {
  const fs::path folder = fs::temp_directory_path() / ("sonalt_qt_open_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // README has no dot, so a filter that took "*.*" literally would hide it.
  for (const char* name : {"b.bin", "README", "a.bin"}) std::ofstream(folder / name) << "x";
  OpenFilesRequest request;
  request.filters = {{"Select File", "*.*"}};
  request.startFolder = folder.string();
  request.allowMultiSelect = true;
  request.changeCurrentDirectory = false;
  OnNextModal<QFileDialog>([&](QFileDialog* files) {
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(files->directory().absolutePath(), QString::fromStdString(folder.string()));
    EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("All Files (*)")}) << "*.* must show names without a dot";
    // Several names are given in quotes, the way a user types them into the name field. The result
    // keeps this order, README before a.bin, and adds the folder to each name.
    files->selectFile("\"README\" \"a.bin\"");
    // QFileDialog makes accept protected, while it is public in QDialog, so the call goes through
    // the base class.
    static_cast<QDialog*>(files)->accept();
  });
  const auto chosen = host.GetOpenFileNames(request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (std::vector<std::string>{(folder / "README").string(), (folder / "a.bin").string()}));
  fs::remove_all(folder);
}

// The file dialog in the interface's language: its filter named as Qt's
// own words name every file (not "Select File" in the Japanese one), and
// at its first size in either language no column after the name and no
// place on the left is cut.
TEST_F(QtBackendTest, TheFileDialogSpeaksTheInterfacesLanguageAndCutsNoColumn) {
  const fs::path folder = fs::temp_directory_path() / ("sonalt_qt_columns_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // 881000 bytes give the size column a longer text than the one-byte file does, so a column made
  // too narrow shows.
  std::ofstream(folder / "large.bin", std::ios::binary) << std::string(881000, 'x');
  std::ofstream(folder / "small.bin", std::ios::binary) << "x";
  struct Row {
    const char* Language;
    const char* Filter;
  };
  for (const Row& row : {Row{"ja", "すべてのファイル(*)"}, Row{"en", "All Files (*)"}}) {
    SCOPED_TRACE(row.Language);
    // The language has to be in place before the dialog is built, as its filter and columns take
    // their words from it.
    ASSERT_TRUE(InstallQtTranslations(*qApp, QString::fromLatin1(row.Language)));
    OpenFilesRequest request;
    request.filters = {{"Select File", "*.*"}};
    request.startFolder = folder.string();
    OnNextModal<QFileDialog>([&](QFileDialog* files) {
      EXPECT_EQ(files->nameFilters(), QStringList{QString::fromUtf8(row.Filter)});
      auto* tree = files->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(tree, nullptr);
      files->setViewMode(QFileDialog::Detail);
      // The file model reads the folder in the background, so the rows are not there at once. The
      // short wait after it gives the view time to lay out its columns.
      ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 2; }, 3000));
      QTest::qWait(50);
      const QFontMetrics fm(tree->font());
      for (int r = 0; r < 2; ++r) {
        // Starts at 1 because column 0 is the name, which may be cut when it is long. Hidden
        // columns have no width to compare with.
        for (int c = 1; c < tree->header()->count(); ++c) {
          if (tree->isColumnHidden(c)) continue;
          const QString text = tree->model()->index(r, c, tree->rootIndex()).data().toString();
          SCOPED_TRACE(text.toStdString());
          EXPECT_LE(fm.horizontalAdvance(text), tree->columnWidth(c)) << "column " << c << " cut";
        }
      }
      if (auto* sidebar = files->findChild<QListView*>(QStringLiteral("sidebar"))) {
        EXPECT_LE(sidebar->sizeHintForColumn(0), sidebar->viewport()->width()) << "a place's name cut";
      }
      static_cast<QDialog*>(files)->reject();
    });
    EXPECT_FALSE(host.GetOpenFileNames(request).has_value());
  }
  // The translators belong to the application object, which the other tests share, so it is left
  // in English.
  InstallQtTranslations(*qApp, QStringLiteral("en"));
  fs::remove_all(folder);
}

TEST_F(QtBackendTest, FolderBrowserStartsAtTheRootWhenNoFolderIsGiven) {
  OnNextModal<QFileDialog>([&](QFileDialog* folders) {
    EXPECT_EQ(folders->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(folders->directory().absolutePath(), "/");
    folders->reject();
  });
  // An empty start folder means the root and not the current directory, and a cancelled browser
  // gives no value instead of an empty path.
  EXPECT_EQ(host.BrowseForFolder({"フォルダを選択してください", ""}), std::nullopt);
}

TEST_F(QtBackendTest, SaveChoiceOfAnExistingFileAsksWithNoFirstAndNoChoosesAgain) {
  const fs::path folder = fs::temp_directory_path() / ("sonalt_qt_save_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string existing = (folder / "TextWave.txt").string();
  const std::string fresh = (folder / "Other.txt").string();
  std::ofstream(existing) << "x";
  // The first call uses two answers: the existing file, refused with No, then the same file again,
  // accepted with Yes. The new file is left for the second call.
  std::vector<std::string> answers = {existing, existing, fresh};
  host.Hooks().saveFile = [&](const SaveFileRequest&) -> std::optional<std::string> {
    std::string next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  std::vector<int> replies = {IDNO, IDYES};
  host.Hooks().messageBox = [&](const QtHost::ShownMessage&) {
    const int reply = replies.front();
    replies.erase(replies.begin());
    return reply;
  };
  SaveFileRequest request;
  request.changeCurrentDirectory = false;
  EXPECT_EQ(host.GetSaveFileName(request), existing) << "No, then the same file and Yes";
  ASSERT_EQ(host.Messages().size(), 2u);
  // The second button is the default, so Enter alone does not overwrite the file.
  EXPECT_EQ(host.Messages()[0].style, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
  EXPECT_NE(host.Messages()[0].text.find(existing), std::string::npos);

  EXPECT_EQ(host.GetSaveFileName(request), fresh) << "a new file is taken without a question";
  // Still the two questions of the first call, so the new file was taken without one.
  EXPECT_EQ(host.Messages().size(), 2u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sonalt
