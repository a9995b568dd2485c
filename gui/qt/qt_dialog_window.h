#pragma once
// One dialog's window: a fixed-size QDialog with a widget per control of
// its template, placed by converting dialog units with the template font's
// measures. Model and widgets are bound both ways: a change of the model
// (ControlObserver) updates its widget; a user's change goes to the model
// through the Dialog's User... entry points, which deliver the notification
// through the message map. Keys and mouse work as the dialogs expect: Escape
// is command 2, Enter clicks the focused button or else the default one,
// the close box is the close request, a right-button release over the
// background (or a label) reaches the dialog with its client point. The
// system menu's own items are reached by their mnemonic (Alt+A for "(&A)")
// and the first of them also by F1, since a window manager's menu cannot
// be extended from here. A radio group is one tab stop (its checked button,
// else its first), and the arrow keys move within the group and click the
// button they reach, as a user's click would. A radio or check box whose
// template asks for a client edge is drawn with the sunken edge.

#include <QDialog>
#include <QFont>
#include <QList>
#include <QUrl>
#include <map>
#include <vector>

#include "gui/qt/dialog_units.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class QWidget;

namespace sonalt {

class QtHost;
struct FileDrop;

class QtDialogWindow : public QDialog, private ControlObserver, private DialogObserver {
 public:
  // The dialog's controls must exist (Dialog::CreateControls); the host
  // runs the dialog's initialisation with the window in place and then
  // calls InitDone.
  QtDialogWindow(Dialog& dialog, QtHost& host, QWidget* parent);
  ~QtDialogWindow() override;

  Dialog& GetDialog() const { return dialog; }
  const DialogBaseUnits& BaseUnits() const { return units; }
  // The widget of the control with this id, or null.
  QWidget* Widget(int id) const;
  // A widget per control of the template, in tab order (labels included).
  const std::vector<QWidget*>& Widgets() const { return widgets; }
  // The model's control a widget shows, or null.
  Control* ControlOf(const QWidget* widget) const;

  // After OnInitDialog: the system menu's items are known now.
  void InitDone();

  // A drop as the window receives it from a file manager (tests call it
  // with the URLs a file manager would send).
  void DropUrls(const QList<QUrl>& urls);

  // Brings every widget in line with the model (after OnInitDialog, and
  // after each user action, since Qt changes some widgets by itself).
  void SyncAll();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void OnControlChanged(Control& control, ControlChange change) override;
  void OnDialogChanged(Dialog& changed, DialogChange change) override;
  QWidget* MakeWidget(Control& control);
  void Place(QWidget* widget, const Control& control);
  void Sync(Control& control, ControlChange change);
  void SyncControl(Control& control);
  void SyncCaption();
  void SyncFocus();
  void AfterUserAction(Control* control);
  void HandleEnter();
  void InstallSystemMenuKeys();
  void SyncRadioTabStop(const Control& radio);
  bool MoveInRadioGroup(const Control& from, bool forward);

  Dialog& dialog;
  QtHost& host;
  QFont templateFont;
  DialogBaseUnits units;
  std::vector<QWidget*> widgets;
  std::map<const Control*, QWidget*> widgetOf;
  std::map<const QWidget*, Control*> controlOf;
  bool syncing = false;
  // Until InitDone, list changes wait for its SyncAll: OnInitDialog may
  // add thousands of items, and each would rebuild the whole widget list.
  bool initDone = false;
};

}  // namespace sonalt
