/*
 * Builds a dialog's controls from its template and turns user actions into messages. A User...
 * call checks that the window is open, changes the model where the action does so, and then calls
 * SendMessage, which tries the message map first and falls back to DefaultHandling and the virtual
 * handlers. A window's life runs CreateControls, InitDialog, DestroyWindow; the host runs the
 * modal loop and the timers. The open flag and the set of armed timer ids decide whether actions
 * and ticks are still accepted.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include "platform/i18n/translation.h"
#include "platform/ui/data_exchange.h"

namespace sonalt {

namespace {

// The system-menu command of the close box.
constexpr unsigned kSysCommandClose = 0xF060;

// The context a template's texts may be worded for in the catalogue.
std::string ContextOf(const DialogTemplate& t) { return "dialog " + std::to_string(t.id); }

std::unique_ptr<Control> MakeControl(const ControlTemplate& source, const std::string& context) {
  // The template stays in the source language; the control shows its text
  // in the interface's. An icon's text is its resource id, a combo's none.
  ControlTemplate t = source;
  // Only the local copy is translated, so creating the window again starts from the source text
  // once more.
  if (t.kind != ControlKind::Icon && t.kind != ControlKind::ComboBox) t.text = std::string(Translate(context, t.text));
  switch (t.kind) {
    case ControlKind::Edit:
      return std::make_unique<Edit>(t);
    case ControlKind::Button:
    case ControlKind::DefaultButton:
      return std::make_unique<Button>(t);
    case ControlKind::Radio:
      return std::make_unique<RadioButton>(t);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBox>(t);
    case ControlKind::Label:
      return std::make_unique<Label>(t);
    case ControlKind::Icon:
      return std::make_unique<Icon>(t);
    case ControlKind::ProgressBar:
      return std::make_unique<ProgressBar>(t);
    case ControlKind::ComboBox: {
      auto combo = std::make_unique<ComboBox>(t);
      // A combo's template text is no item; its field starts empty.
      combo->SetWindowText("");
      return combo;
    }
  }
  // Reached only by a kind value outside the enumeration, which is shown as a label.
  return std::make_unique<Label>(t);
}

// Decides which controls may get the initial focus: the kinds that take input, and only while
// enabled.
bool TakesFocus(const Control& c) {
  switch (c.kind()) {
    case ControlKind::Label:
    case ControlKind::Icon:
    case ControlKind::ProgressBar:
      return false;
    case ControlKind::Edit:
    case ControlKind::Button:
    case ControlKind::DefaultButton:
    case ControlKind::Radio:
    case ControlKind::CheckBox:
    case ControlKind::ComboBox:
      return c.IsWindowEnabled();
  }
  return false;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& from, Host& owner)
    : dialogTemplate(from), hostServices(owner), windowCaption(Translate(ContextOf(from), from.caption)) {}

// Covers a dialog destroyed with timers still armed; after DestroyWindow the set is normally
// empty. No Destroy message is sent from here.
Dialog::~Dialog() {
  for (unsigned id : armedTimerIds) hostServices.StopTimer(*this, id);
}

int Dialog::DoModal() {
  modalEnded = false;
  modalResultCode = 0;
  return hostServices.RunModal(*this);
}

// The result is stored before the host is told, so IsEnded and ModalResult already answer
// correctly inside EndModal. The window stays open until DestroyWindow is called.
void Dialog::EndDialog(int result) {
  modalResultCode = result;
  modalEnded = true;
  hostServices.EndModal(*this, result);
}

void Dialog::CreateWindow() {
  CreateControls();
  InitDialog();
}

void Dialog::CreateControls() {
  // This deletes the controls of the previous window, so pointers taken from GetDlgItem or bound
  // by DDX_Control before this point are no longer valid and must be fetched again.
  controlModel.clear();
  controlModel.reserve(dialogTemplate.controls.size());
  const std::string context = ContextOf(dialogTemplate);
  for (const ControlTemplate& t : dialogTemplate.controls) controlModel.push_back(MakeControl(t, context));
  windowCaption = std::string(Translate(context, dialogTemplate.caption));
  // Each window gets a fresh system menu, as the window system gives it.
  systemMenuItems.Clear();
  windowIsOpen = true;
  // Reset here as well as in DoModal, because a window can be opened without DoModal.
  modalEnded = false;
  modalResultCode = 0;
  focusControlId = kNoControlId;
}

void Dialog::InitDialog() {
  // A false result means that OnInitDialog has dealt with the focus itself, so it is left as it
  // is.
  if (OnInitDialog()) {
    for (const auto& c : controlModel) {
      if (TakesFocus(*c)) {
        SetFocus(c->id());
        break;
      }
    }
  }
}

void Dialog::DestroyWindow() {
  if (!windowIsOpen) return;
  // Timers stop first: a destroy handler that waits for a worker serves the
  // UI queue meanwhile, and a run tick then must not start more work.
  for (unsigned id : armedTimerIds) hostServices.StopTimer(*this, id);
  armedTimerIds.clear();
  // The window still counts as open while the Destroy handler runs, and the controls can still be
  // read.
  SendMessage({.event = UiEvent::Destroy});
  windowIsOpen = false;
}

Control* Dialog::GetDlgItem(int id) const {
  // Controls without an id all share kNoControlId, so looking it up would return an arbitrary one
  // of them.
  if (id == kNoControlId) return nullptr;
  for (const auto& c : controlModel) {
    if (c->id() == id) return c.get();
  }
  return nullptr;
}

// Finds the radio, walks back to the start of its group, then collects forward. With controls A
// (group flag), B, C, D (group flag), all radios, asking for C walks back to A and returns A, B,
// C.
std::vector<RadioButton*> Dialog::RadioGroupOf(int id) const {
  std::vector<RadioButton*> group;
  std::size_t at = controlModel.size();
  for (std::size_t i = 0; i < controlModel.size(); ++i) {
    if (controlModel[i]->id() == id && controlModel[i]->kind() == ControlKind::Radio) {
      at = i;
      break;
    }
  }
  if (at == controlModel.size()) return group;
  // If no control up to here has the flag, the walk stops at index 0 and the group starts with the
  // first control.
  std::size_t first = at;
  while (first > 0 && !controlModel[first]->HasStyle(ControlStyle::Group)) --first;
  for (std::size_t i = first; i < controlModel.size(); ++i) {
    // The starting control normally has the flag itself, so it must not end the group it opens.
    if (i != first && controlModel[i]->HasStyle(ControlStyle::Group)) break;
    // Other controls between the radios are skipped and do not count in the group's indexes.
    if (auto* radio = dynamic_cast<RadioButton*>(controlModel[i].get())) group.push_back(radio);
  }
  return group;
}

int Dialog::GetCheckedRadioIndex(int id) const {
  const std::vector<RadioButton*> group = RadioGroupOf(id);
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i]->GetCheck()) return static_cast<int>(i);
  }
  return -1;
}

void Dialog::CheckRadioIndex(int id, int index) {
  const std::vector<RadioButton*> group = RadioGroupOf(id);
  // Every radio is set, not just the chosen one, so an index that matches none, such as −1, leaves
  // the whole group clear.
  for (std::size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == index);
}

void Dialog::CheckRadioButton(int checkId) {
  // An id that is no radio gives an empty group, and nothing changes.
  for (RadioButton* radio : RadioGroupOf(checkId)) radio->SetCheck(radio->id() == checkId);
}

std::string Dialog::GetDlgItemText(int id) const {
  const Control* c = GetDlgItem(id);
  return c == nullptr ? std::string() : c->GetWindowText();
}

bool Dialog::SetDlgItemText(int id, std::string_view text) {
  Control* c = GetDlgItem(id);
  if (c == nullptr) return false;
  c->SetWindowText(text);
  return true;
}

void Dialog::SetWindowText(std::string_view text) {
  if (windowCaption == text) return;
  windowCaption.assign(text);
  Notify(DialogChange::Caption);
}

void Dialog::SetFocus(int id) {
  // Observers hear only of real changes, so a backend that reports back the focus it was just
  // given causes no loop.
  if (focusControlId == id) return;
  focusControlId = id;
  Notify(DialogChange::Focus);
}

void Dialog::SetIcon(int iconResourceId) {
  if (windowIconId == iconResourceId) return;
  windowIconId = iconResourceId;
  Notify(DialogChange::Icon);
}

void Dialog::AddObserver(DialogObserver* observer) {
  if (observer == nullptr) return;
  if (std::find(dialogObservers.begin(), dialogObservers.end(), observer) != dialogObservers.end()) return;
  dialogObservers.push_back(observer);
}

void Dialog::RemoveObserver(DialogObserver* observer) {
  dialogObservers.erase(std::remove(dialogObservers.begin(), dialogObservers.end(), observer), dialogObservers.end());
}

void Dialog::Notify(DialogChange change) {
  // Iterates over a copy, so an observer may add or remove observers during the call without
  // breaking the loop; such changes count from the next notification.
  const std::vector<DialogObserver*> current = dialogObservers;
  for (DialogObserver* observer : current) observer->OnDialogChanged(*this, change);
}

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(*this, saveAndValidate);
  try {
    DoDataExchange(dx);
  } catch (const DataExchangeFailure&) {
    // Fields read before the failing one keep their new values; there is no rollback of the whole
    // exchange. Other exceptions pass through to the caller.
    return false;
  }
  return true;
}

unsigned Dialog::SetTimer(unsigned id, unsigned milliseconds) {
  // An armed id is refused, not restarted: to change an interval, call KillTimer first.
  if (id == 0 || !windowIsOpen || armedTimerIds.count(id) != 0) return 0;
  if (!hostServices.StartTimer(*this, id, milliseconds)) return 0;
  // Recorded only once the host has started the timer, so the set never holds an id the host
  // refused.
  armedTimerIds.insert(id);
  return id;
}

bool Dialog::KillTimer(unsigned id) {
  // The id leaves the set before the host is told, so DeliverTimer drops a tick that still arrives
  // late.
  if (armedTimerIds.erase(id) == 0) return false;
  hostServices.StopTimer(*this, id);
  return true;
}

// --- The user's actions ----------------------------------------------------

bool Dialog::UserSetText(int id, std::string_view text) {
  Control* c = windowIsOpen ? GetDlgItem(id) : nullptr;
  if (c == nullptr || !c->IsWindowEnabled()) return false;
  switch (c->kind()) {
    case ControlKind::Edit:
      if (c->HasStyle(ControlStyle::ReadOnly)) return false;
      c->SetWindowText(text);
      // The text is set first, so the handler reads the new one. SetWindowText alone sends no
      // message, so text set by the program does not run this handler.
      SendMessage({.event = UiEvent::EditChange, .id = id});
      return true;
    case ControlKind::ComboBox:
      // A drop-down list has no field to type in; its text changes only through a selection.
      if (c->HasStyle(ControlStyle::DropDownList)) return false;
      c->SetWindowText(text);
      SendMessage({.event = UiEvent::ComboEditChange, .id = id});
      return true;
    case ControlKind::Button:
    case ControlKind::DefaultButton:
    case ControlKind::Radio:
    case ControlKind::CheckBox:
    case ControlKind::Label:
    case ControlKind::Icon:
    case ControlKind::ProgressBar:
      return false;
  }
  return false;
}

bool Dialog::UserClick(int id) {
  Control* c = windowIsOpen ? GetDlgItem(id) : nullptr;
  if (c == nullptr || !c->IsWindowEnabled()) return false;
  switch (c->kind()) {
    case ControlKind::Button:
    case ControlKind::DefaultButton:
      break;
    case ControlKind::Radio:
      // Radios and check boxes change state before the command goes out, so the handler sees the
      // new state.
      CheckRadioButton(id);
      break;
    case ControlKind::CheckBox: {
      auto* box = static_cast<CheckBox*>(c);
      box->SetCheck(!box->GetCheck());
      break;
    }
    case ControlKind::Edit:
    case ControlKind::Label:
    case ControlKind::Icon:
    case ControlKind::ProgressBar:
    case ControlKind::ComboBox:
      return false;
  }
  SetFocus(id);
  SendMessage({.event = UiEvent::Command, .id = id});
  return true;
}

bool Dialog::UserSelectComboItem(int id, int index) {
  auto* combo = windowIsOpen ? Item<ComboBox>(id) : nullptr;
  if (combo == nullptr || !combo->IsWindowEnabled()) return false;
  if (index < 0 || index >= combo->GetCount()) return false;
  // The handler runs between these two steps, while the selection is already new and the edit
  // field still holds the old text.
  combo->BeginUserSelection(index);
  SendMessage({.event = UiEvent::ComboSelChange, .id = id});
  combo->FinishUserSelection();
  return true;
}

bool Dialog::UserRightButtonUp(Point client, unsigned flags) {
  if (!windowIsOpen) return false;
  SendMessage({.event = UiEvent::RButtonUp, .point = client, .flags = flags});
  return true;
}

bool Dialog::UserMenuCommand(int id) {
  if (!windowIsOpen) return false;
  SendMessage({.event = UiEvent::Command, .id = id});
  return true;
}

bool Dialog::UserSysCommand(unsigned id, std::intptr_t param) {
  if (!windowIsOpen) return false;
  SendMessage({.event = UiEvent::SysCommand, .id = static_cast<int>(id), .param = param});
  return true;
}

bool Dialog::UserClose() {
  if (!windowIsOpen) return false;
  SendMessage({.event = UiEvent::Close});
  return true;
}

bool Dialog::UserEscape() {
  if (!windowIsOpen) return false;
  // Sent as a plain command, so a mapped IDCANCEL handler takes Escape too; no Cancel button has
  // to exist.
  SendMessage({.event = UiEvent::Command, .id = IDCANCEL});
  return true;
}

bool Dialog::UserEnter() {
  if (!windowIsOpen) return false;
  int id = IDOK;
  for (const auto& c : controlModel) {
    if (c->kind() == ControlKind::DefaultButton) {
      id = c->id();
      break;
    }
  }
  // A disabled button blocks Enter. When there is no control with this id, as with IDOK in a
  // dialog without buttons, the command is still sent.
  if (const Control* button = GetDlgItem(id); button != nullptr && !button->IsWindowEnabled()) return false;
  SendMessage({.event = UiEvent::Command, .id = id});
  return true;
}

bool Dialog::DeliverTimer(unsigned id) {
  // Drops a tick that was already on its way when its timer was stopped or the window closed.
  if (!windowIsOpen || !HasTimer(id)) return false;
  SendMessage({.event = UiEvent::Timer, .timerId = id});
  return true;
}

void Dialog::SendMessage(const UiMessage& message) {
  // A mapped handler that takes the message replaces the default, so a mapped IDOK handler has to
  // call OnOK itself if it still wants the usual closing.
  if (!messageMap.Dispatch(message)) DefaultHandling(message);
}

void Dialog::DefaultHandling(const UiMessage& message) {
  switch (message.event) {
    case UiEvent::Command:
      // Commands other than these two have no default effect.
      if (message.id == IDOK) OnOK();
      if (message.id == IDCANCEL) OnCancel();
      return;
    case UiEvent::Close:
      OnClose();
      return;
    case UiEvent::SysCommand:
      OnSysCommand(static_cast<unsigned>(message.id), message.param);
      return;
    case UiEvent::ComboSelChange:
    case UiEvent::ComboEditChange:
    case UiEvent::EditChange:
    case UiEvent::Timer:
    case UiEvent::RButtonUp:
    case UiEvent::Destroy:
      return;
  }
}

// --- Defaults of the overridables ------------------------------------------

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // When validation fails, the dialog stays open with the focus on the field in question.
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

// Goes through the message map instead of calling OnCancel directly, so the close box and the
// Cancel button reach the same handler.
void Dialog::OnClose() { SendMessage({.event = UiEvent::Command, .id = IDCANCEL}); }

void Dialog::OnSysCommand(unsigned id, std::intptr_t) {
  // The low four bits are masked off before comparing, since the system may use them itself:
  // 0xF063 becomes 0xF060 and still closes. The Close message then leads through OnClose to the
  // Cancel command.
  if ((id & 0xFFF0u) == kSysCommandClose) SendMessage({.event = UiEvent::Close});
}

}  // namespace sonalt
