#pragma once
// Data exchange between a dialog's controls and its members. In saving mode
// (controls to members) the first failing field shows the framework's
// message, takes the focus and ends the exchange: UpdateData(true) returns
// false and the members after that field keep their values. A range check
// that fails also gives the member back the value it had before the field
// was read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace sonalt {

// The framework's own validation messages, as source texts; they are shown
// in the interface's language.
inline constexpr std::string_view kNotAnIntegerText = "整数を入力してください。";
// %s the minimum, %s the maximum.
inline constexpr std::string_view kRangeMessagePattern = "%s から %s までの整数を入力してください。";
// The range message as shown: "<min> から <max> までの整数を入力してください。".
std::string RangeMessageText(std::int64_t min, std::int64_t max);

// Thrown by DataExchange::Fail and caught by Dialog::UpdateData.
struct DataExchangeFailure {};

class DataExchange {
 public:
  DataExchange(Dialog& owner, bool save) : dialog(owner), saveAndValidate(save) {}

  Dialog& dialog;
  const bool saveAndValidate;

  // The control the next check reports on (set by each DDX_ function).
  void PrepareControl(int id) { lastControlId = id; }
  // How to give the member of the last field its previous value.
  void SetUndo(std::function<void()> undo) { lastUndo = std::move(undo); }
  // Shows text (MB_OK | MB_ICONEXCLAMATION), focuses the last control and
  // ends the exchange.
  [[noreturn]] void Fail(std::string_view text);
  // As Fail, after giving the last member its previous value back.
  [[noreturn]] void FailAndUndo(std::string_view text);

 private:
  int lastControlId = kNoControlId;
  std::function<void()> lastUndo;
};

// Binds a control of the dialog to a pointer member (null when missing or of
// another kind).
template <class T>
void DDX_Control(DataExchange& dx, int id, T*& control) {
  dx.PrepareControl(id);
  control = dx.dialog.Item<T>(id);
}

// The control's text ↔ value. Unsigned decimal: blanks around the digits are allowed; anything else, an
// empty field or a value past 32 bits fails with kNotAnIntegerText.
void DDX_Text(DataExchange& dx, int id, std::uint32_t& value);
// Index of the checked radio in the group that id starts, or −1.
void DDX_Radio(DataExchange& dx, int id, int& index);
// 1 when checked, 0 when not; showing: any non-zero value checks.
void DDX_Check(DataExchange& dx, int id, int& value);

// Range checks of the value just read (saving mode only).
void DDV_MinMaxDWord(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max);
void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned min, unsigned max);

}  // namespace sonalt
