/*
 * Moves values between controls and members, one field at a time, in the direction
 * dx.saveAndValidate gives. Each field function here first names its control to dx and, when
 * saving, stores the new value and leaves an undo step. A range check must therefore come straight
 * after its field, so that it reports on that control and restores that member. A failure leaves
 * by exception, which skips the fields after it.
 */
#include "platform/ui/data_exchange.h"

#include <cassert>
#include <charconv>

#include "platform/i18n/translation.h"
#include "platform/ui/dialog.h"

namespace sonalt {

namespace {

constexpr unsigned kValidationStyle = MB_OK | MB_ICONEXCLAMATION;

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Strict decimal: an optional '+', then digits only, the whole
// (blank-trimmed) text, and a value that fits T.
template <class T>
std::optional<T> ParseDecimal(std::string_view text) {
  // " +42 " is trimmed to "+42", loses its sign and gives 42; a lone "+" ends up empty and is
  // refused.
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // For "12a" from_chars succeeds but stops at the 'a', so the end pointer has to be checked as
  // well as the error code.
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

Control* ControlOf(DataExchange& dx, int id) {
  dx.PrepareControl(id);
  Control* c = dx.dialog.GetDlgItem(id);
  assert(c != nullptr && "data exchange with a control the dialog does not have");
  return c;
}

template <class T>
void ExchangeNumber(DataExchange& dx, int id, T& value) {
  Control* c = ControlOf(dx, id);
  if (c == nullptr) return;
  if (!dx.saveAndValidate) {
    c->SetWindowText(std::to_string(value));
    return;
  }
  const std::optional<T> read = ParseDecimal<T>(c->GetWindowText());
  // Fail throws, so *read below always holds a value. The member is still untouched here, and the
  // undo step in dx may belong to an earlier field, so FailAndUndo would be wrong.
  if (!read) dx.Fail(Translate(kNotAnIntegerText));
  const T previous = value;
  value = *read;
  dx.SetUndo([&value, previous] { value = previous; });
}

template <class T>
void CheckRange(DataExchange& dx, T value, T min, T max) {
  if (!dx.saveAndValidate) return;
  // Both bounds are allowed: with 1 and 100, 100 passes and 101 fails.
  if (value < min || value > max) {
    dx.FailAndUndo(RangeMessageText(static_cast<std::int64_t>(min), static_cast<std::int64_t>(max)));
  }
}

}  // namespace

std::string RangeMessageText(std::int64_t min, std::int64_t max) {
  return FormatText(Translate(kRangeMessagePattern), {std::to_string(min), std::to_string(max)});
}

void DataExchange::Fail(std::string_view text) {
  dialog.MessageBox(text, kValidationStyle);
  if (lastControlId != kNoControlId) dialog.SetFocus(lastControlId);
  throw DataExchangeFailure{};
}

void DataExchange::FailAndUndo(std::string_view text) {
  // The undo has to run before Fail, which does not return.
  if (lastUndo) lastUndo();
  lastUndo = nullptr;
  Fail(text);
}

void DDX_Text(DataExchange& dx, int id, std::uint32_t& value) { ExchangeNumber(dx, id, value); }


void DDX_Radio(DataExchange& dx, int id, int& index) {
  dx.PrepareControl(id);
  assert(dx.dialog.Item<RadioButton>(id) != nullptr && "DDX_Radio needs the first radio of a group");
  if (dx.saveAndValidate) {
    const int previous = index;
    // Saving gives −1 when no radio of the group is checked; showing −1 clears them all.
    index = dx.dialog.GetCheckedRadioIndex(id);
    dx.SetUndo([&index, previous] { index = previous; });
    return;
  }
  dx.dialog.CheckRadioIndex(id, index);
}

void DDX_Check(DataExchange& dx, int id, int& value) {
  dx.PrepareControl(id);
  auto* box = dx.dialog.Item<CheckBox>(id);
  assert(box != nullptr && "DDX_Check needs a check box");
  if (box == nullptr) return;
  if (dx.saveAndValidate) {
    const int previous = value;
    value = box->GetCheck() ? 1 : 0;
    dx.SetUndo([&value, previous] { value = previous; });
    return;
  }
  box->SetCheck(value != 0);
}

void DDV_MinMaxDWord(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max) {
  CheckRange(dx, value, min, max);
}

void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned min, unsigned max) { CheckRange(dx, value, min, max); }


}  // namespace sonalt
