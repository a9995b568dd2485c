#pragma once
// The message map: a table of (event, control id, handler) that each dialog
// builds in its constructor. The first matching entry handles a message;
// messages without an entry get the dialog's default handling (command 1 →
// OnOK, command 2 → OnCancel, close → OnClose).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/ui_types.h"

namespace sonalt {

enum class UiEvent {
  Command,          // button clicked (also radio, check box), menu command, OK (1), Cancel (2)
  ComboSelChange,   // combo selection changed; its edit field is not yet updated
  ComboEditChange,  // the user edited a combo's field
  EditChange,       // the user edited an edit control
  Timer,            // a timer tick; message.timerId
  RButtonUp,        // right button released over the dialog; message.point (client)
  Close,            // the close box
  Destroy,          // the window goes away
  SysCommand,       // system-menu command; message.id, message.param
};

struct UiMessage {
  UiEvent event = UiEvent::Command;
  int id = 0;  // control or command id; system command id
  unsigned timerId = 0;
  Point point{};
  unsigned flags = 0;
  std::intptr_t param = 0;
};

// Id of entries that match any id (timers, right button, close, ...).
inline constexpr int kAnyId = -1;

class MessageMap {
 public:
  using Handler = std::function<void(const UiMessage&)>;

  void Add(UiEvent event, int id, Handler handler) {
    entries.push_back({event, id, std::move(handler)});
  }
  // Runs the first matching entry; false when there is none.
  bool Dispatch(const UiMessage& message) const {
    for (const Entry& entry : entries) {
      if (entry.event != message.event) continue;
      if (entry.id != kAnyId && entry.id != message.id) continue;
      entry.handler(message);
      return true;
    }
    return false;
  }

 private:
  struct Entry {
    UiEvent event;
    int id;
    Handler handler;
  };
  std::vector<Entry> entries;
};

// Typed building of a dialog's map from its member functions:
//   MessageMapFor(this).Command(1019, &CConvertDlg::OnBtnEXE)
//                      .Timer(&CConvertDlg::OnTimer);
template <class D>
class MessageMapOf {
 public:
  MessageMapOf(D& dialog, MessageMap& table) : self(dialog), map(table) {}

  MessageMapOf& Command(int id, void (D::*fn)()) { return Plain(UiEvent::Command, id, fn); }
  MessageMapOf& ComboSelChange(int id, void (D::*fn)()) { return Plain(UiEvent::ComboSelChange, id, fn); }
  MessageMapOf& ComboEditChange(int id, void (D::*fn)()) { return Plain(UiEvent::ComboEditChange, id, fn); }
  MessageMapOf& EditChange(int id, void (D::*fn)()) { return Plain(UiEvent::EditChange, id, fn); }
  MessageMapOf& Close(void (D::*fn)()) { return Plain(UiEvent::Close, kAnyId, fn); }
  MessageMapOf& Destroy(void (D::*fn)()) { return Plain(UiEvent::Destroy, kAnyId, fn); }
  MessageMapOf& Timer(void (D::*fn)(unsigned)) {
    D* d = &self;
    map.Add(UiEvent::Timer, kAnyId, [d, fn](const UiMessage& m) { (d->*fn)(m.timerId); });
    return *this;
  }
  MessageMapOf& RButtonUp(void (D::*fn)(unsigned, Point)) {
    D* d = &self;
    map.Add(UiEvent::RButtonUp, kAnyId, [d, fn](const UiMessage& m) { (d->*fn)(m.flags, m.point); });
    return *this;
  }
  MessageMapOf& SysCommand(void (D::*fn)(unsigned, std::intptr_t)) {
    D* d = &self;
    map.Add(UiEvent::SysCommand, kAnyId, [d, fn](const UiMessage& m) {
      (d->*fn)(static_cast<unsigned>(m.id), m.param);
    });
    return *this;
  }

 private:
  MessageMapOf& Plain(UiEvent event, int id, void (D::*fn)()) {
    D* d = &self;
    map.Add(event, id, [d, fn](const UiMessage&) { (d->*fn)(); });
    return *this;
  }

  D& self;
  MessageMap& map;
};

}  // namespace sonalt
