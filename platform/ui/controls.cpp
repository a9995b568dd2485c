#include "platform/ui/controls.h"

#include <algorithm>

namespace sonalt {

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letter case ignored for ASCII letters only: item texts are digits and
// Japanese text, whose bytes must never be folded.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

// --- Control -------------------------------------------------------------

Control::Control(const ControlTemplate& from)
    : source(from),
      text(from.text) {}

void Control::SetWindowText(std::string_view value) {
  if (text == value) return;
  text.assign(value);
  Notify(ControlChange::Text);
}

bool Control::EnableWindow(bool enable) {
  const bool wasDisabled = !enabled;
  if (enabled != enable) {
    enabled = enable;
    Notify(ControlChange::Enabled);
  }
  return wasDisabled;
}

void Control::AddObserver(ControlObserver* observer) {
  if (observer != nullptr && std::find(observers.begin(), observers.end(), observer) == observers.end()) {
    observers.push_back(observer);
  }
}

void Control::RemoveObserver(ControlObserver* observer) {
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void Control::Notify(ControlChange change) {
  // A copy: an observer may remove itself while being told.
  const std::vector<ControlObserver*> current = observers;
  for (ControlObserver* observer : current) observer->OnControlChanged(*this, change);
}

// --- Checkable, progress -------------------------------------------------

void CheckableControl::SetCheck(bool check) {
  if (checked == check) return;
  checked = check;
  Notify(ControlChange::Checked);
}

int ProgressBar::SetPos(int value) {
  const int previous = position;
  const int clamped = std::clamp(value, kMin, kMax);
  if (clamped != position) {
    position = clamped;
    Notify(ControlChange::Position);
  }
  return previous;
}

// --- ComboBox --------------------------------------------------------------

int ComboBox::AddString(std::string_view item) {
  if (!IsSorted()) return InsertString(-1, item);
  // A linear scan, not a binary search: positional inserts may have left the
  // list out of text order, and the place must not depend on where a
  // bisection happens to probe.
  const auto at = std::find_if(items.begin(), items.end(),
                               [item](const std::string& element) { return CompareNoCase(element, item) > 0; });
  const int index = static_cast<int>(at - items.begin());
  items.insert(at, std::string(item));
  if (curSel >= index) ++curSel;
  Notify(ControlChange::Items);
  return index;
}

int ComboBox::InsertString(int index, std::string_view item) {
  if (index < -1 || index > GetCount()) return CB_ERR;
  const int at = index == -1 ? GetCount() : index;
  items.insert(items.begin() + at, std::string(item));
  if (curSel >= at) ++curSel;
  Notify(ControlChange::Items);
  return at;
}

int ComboBox::Search(int start, std::string_view wanted, bool exact) const {
  const int count = GetCount();
  if (count == 0) return CB_ERR;
  // A start outside the list searches from the beginning, like −1.
  const int first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int step = 0; step < count; ++step) {
    const int i = (first + step) % count;
    const std::string& item = items[static_cast<std::size_t>(i)];
    if (exact ? CompareNoCase(item, wanted) == 0 : StartsWithNoCase(item, wanted)) return i;
  }
  return CB_ERR;
}

int ComboBox::FindString(int start, std::string_view prefix) const { return Search(start, prefix, false); }

int ComboBox::FindStringExact(int start, std::string_view item) const { return Search(start, item, true); }

int ComboBox::SelectString(int start, std::string_view prefix) {
  const int found = FindString(start, prefix);
  if (found == CB_ERR) return CB_ERR;
  return SetCurSel(found);
}

int ComboBox::SetCurSel(int index) {
  const int previous = curSel;
  if (index < 0 || index >= GetCount()) {
    curSel = CB_ERR;
    if (previous != curSel) Notify(ControlChange::Selection);
    SetWindowText("");
    return CB_ERR;
  }
  curSel = index;
  if (previous != curSel) Notify(ControlChange::Selection);
  SetWindowText(items[static_cast<std::size_t>(index)]);
  return index;
}

std::optional<std::string> ComboBox::GetLBText(int index) const {
  if (index < 0 || index >= GetCount()) return std::nullopt;
  return items[static_cast<std::size_t>(index)];
}

void ComboBox::BeginUserSelection(int index) {
  if (index < 0 || index >= GetCount() || index == curSel) return;
  curSel = index;
  Notify(ControlChange::Selection);
}

void ComboBox::FinishUserSelection() {
  if (curSel != CB_ERR) SetWindowText(items[static_cast<std::size_t>(curSel)]);
}

}  // namespace sonalt
