#pragma once
// A dialog: its control model built from a DialogTemplate, data exchange,
// the message map, timers by identifier and the modal run. The program's
// dialogs derive from it; a backend (through Host) shows it and reports the
// user's actions through the User... entry points, which carry the
// behaviour every backend shares (a radio checks itself before its handler
// runs; a combo's selection handler sees the old field text; ...).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/host.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_map.h"
#include "platform/ui/ui_types.h"

namespace sonalt {

class DataExchange;
class Dialog;

// What a backend may need to show again besides the controls themselves.
enum class DialogChange {
  Caption,
  Focus,
  Icon,
};

class DialogObserver {
 public:
  virtual ~DialogObserver() = default;
  virtual void OnDialogChanged(Dialog& dialog, DialogChange change) = 0;
};

class Dialog {
 public:
  // The template is kept by reference: it must outlive the dialog (the
  // resources' templates are static).
  Dialog(const DialogTemplate& from, Host& owner);
  Dialog(DialogTemplate&&, Host&) = delete;
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& Template() const { return dialogTemplate; }
  Host& GetHost() const { return hostServices; }

  // --- Modal run ----------------------------------------------------------
  // Runs the dialog modally through the host; returns EndDialog's result.
  int DoModal();
  // Ends the modal run with result (IDOK, IDCANCEL, ...).
  void EndDialog(int result);
  bool IsWindowOpen() const { return windowIsOpen; }
  bool IsEnded() const { return modalEnded; }
  int ModalResult() const { return modalResultCode; }

  // --- Controls -------------------------------------------------------------
  // The control with this id, or null (no such id, or no window yet). The
  // model is built when the window is created and kept after it is destroyed
  // until the next creation, so tests can read what was shown last.
  Control* GetDlgItem(int id) const;
  // Typed access: null when missing or of another kind.
  template <class T>
  T* Item(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
  // All controls in tab order (labels without id included).
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controlModel; }

  // Radio buttons of id's group: from the nearest control at or before it
  // with the group-start flag up to the next control with that flag,
  // radios only, in tab order. Empty when id is no radio.
  std::vector<RadioButton*> RadioGroupOf(int id) const;
  // Index of the checked radio in id's group, or −1.
  int GetCheckedRadioIndex(int id) const;
  // Checks the index-th radio of id's group and clears the others; −1 or an
  // index past the group clears them all.
  void CheckRadioIndex(int id, int index);
  // Checks checkId and clears the other radios of its group.
  void CheckRadioButton(int checkId);

  // The text of control id ("" when missing) / sets it; false when missing.
  std::string GetDlgItemText(int id) const;
  bool SetDlgItemText(int id, std::string_view text);

  std::string GetWindowText() const { return windowCaption; }
  void SetWindowText(std::string_view text);
  int GetFocusId() const { return focusControlId; }
  void SetFocus(int id);
  void SetIcon(int iconResourceId);
  int GetIcon() const { return windowIconId; }
  // The system menu's own items (the backend shows them where it can).
  Menu& GetSystemMenu() { return systemMenuItems; }
  const Menu& GetSystemMenu() const { return systemMenuItems; }

  // --- Data exchange ------------------------------------------------------
  // saveAndValidate true: controls to members, with checks; stops at the
  // first failing field (message shown, focus on it) and returns false.
  // false: members to controls, no checks.
  bool UpdateData(bool saveAndValidate = true);

  // --- Timers -------------------------------------------------------------
  // Returns id, or 0 when id is 0, already in use by this dialog, or no
  // timer can be had.
  unsigned SetTimer(unsigned id, unsigned milliseconds);
  bool KillTimer(unsigned id);
  bool HasTimer(unsigned id) const { return armedTimerIds.count(id) != 0; }
  const std::set<unsigned>& ArmedTimers() const { return armedTimerIds; }

  // --- Services -------------------------------------------------------------
  int MessageBox(std::string_view text, unsigned style = MB_OK) { return hostServices.MessageBox(text, style); }
  Point ClientToScreen(Point client) const { return hostServices.ClientToScreen(*this, client); }
  void TrackPopupMenu(const Menu& menu, Point screen) { hostServices.TrackPopupMenu(*this, menu, screen); }

  // --- Backend side ---------------------------------------------------------
  // Window lifetime, called by Host::RunModal (or a backend's modeless
  // open). CreateWindow is CreateControls then InitDialog; a backend that
  // wants to observe the controls during OnInitDialog calls the two itself.
  // DestroyWindow sends Destroy, stops the dialog's timers and marks the
  // window closed.
  void CreateWindow();
  void CreateControls();  // a fresh model from the template; window open
  void InitDialog();      // OnInitDialog, then the initial focus
  void DestroyWindow();

  // The user's actions. Each returns false when it had no effect (no such
  // control, control disabled, window not open).
  bool UserSetText(int id, std::string_view text);   // typing in an edit or a combo's field
  bool UserClick(int id);                              // button, radio, check box
  bool UserSelectComboItem(int id, int index);         // picking a combo list item
  bool UserRightButtonUp(Point client, unsigned flags = 0);
  bool UserMenuCommand(int id);
  bool UserSysCommand(unsigned id, std::intptr_t param = 0);
  bool UserClose();   // the close box
  bool UserEscape();  // command 2
  bool UserEnter();   // the default button's command (1 when there is none)
  bool DeliverTimer(unsigned id);  // a tick of an armed timer

  void AddObserver(DialogObserver* observer);
  void RemoveObserver(DialogObserver* observer);

  // Sends a message through the map, then the default handling.
  void SendMessage(const UiMessage& message);

 protected:
  // Dialogs fill the map in their constructor (see MessageMapOf).
  template <class D>
  MessageMapOf<D> MessageMapFor(D* self) { return MessageMapOf<D>(*self, messageMap); }
  MessageMap& GetMessageMap() { return messageMap; }

  virtual void DoDataExchange(DataExchange& dx);
  // Default: shows the members (UpdateData(false)); returns true to let the
  // framework focus the first control.
  virtual bool OnInitDialog();
  // Default: UpdateData(true) and, when it succeeds, EndDialog(IDOK).
  virtual void OnOK();
  // Default: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // Default handling of the close box: command 2 (Cancel).
  virtual void OnClose();
  // Default handling of a system command (a mapped handler calls it for the
  // commands it leaves alone): the close command closes.
  void OnSysCommand(unsigned id, std::intptr_t param);

 private:
  void DefaultHandling(const UiMessage& message);
  void Notify(DialogChange change);

  const DialogTemplate& dialogTemplate;
  Host& hostServices;
  MessageMap messageMap;
  std::vector<std::unique_ptr<Control>> controlModel;
  std::vector<DialogObserver*> dialogObservers;
  std::set<unsigned> armedTimerIds;
  Menu systemMenuItems;
  std::string windowCaption;
  int focusControlId = kNoControlId;
  int windowIconId = 0;
  bool windowIsOpen = false;
  bool modalEnded = false;
  int modalResultCode = 0;
};

}  // namespace sonalt
