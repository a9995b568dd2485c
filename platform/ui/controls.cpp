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

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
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

void ComboBox::Inserted(std::size_t at) {
  folded.insert(Folded(items[at]));
  byTextValid = false;
  searchesSinceChange = 0;
  prefixMaxValid = std::min(prefixMaxValid, at);
}

// The first index whose text sorts after item, as a scan from the top finds
// it: the greatest text so far only grows with the index, so the first
// index where it sorts after item is a bisection away, and it is the first
// item that does.
std::size_t ComboBox::FirstSortingAfter(std::string_view item) const {
  prefixMax.resize(items.size());
  for (std::size_t k = prefixMaxValid; k < items.size(); ++k) {
    prefixMax[k] = k == 0 || CompareNoCase(items[k], items[prefixMax[k - 1]]) > 0 ? k : prefixMax[k - 1];
  }
  prefixMaxValid = items.size();
  const auto at = std::partition_point(prefixMax.begin(), prefixMax.end(),
                                       [&](std::size_t i) { return CompareNoCase(items[i], item) <= 0; });
  return static_cast<std::size_t>(at - prefixMax.begin());
}

int ComboBox::AddString(std::string_view item) {
  if (!IsSorted()) return InsertString(-1, item);
  // The place a linear scan would find, not a plain bisection of the items:
  // positional inserts may have left the list out of text order, and the
  // place must not depend on where a bisection happens to probe.
  const std::size_t at = FirstSortingAfter(item);
  const int index = static_cast<int>(at);
  items.insert(items.begin() + index, std::string(item));
  Inserted(at);
  if (curSel >= index) ++curSel;
  Notify(ControlChange::Items);
  return index;
}

int ComboBox::InsertString(int index, std::string_view item) {
  if (index < -1 || index > GetCount()) return CB_ERR;
  const int at = index == -1 ? GetCount() : index;
  items.insert(items.begin() + at, std::string(item));
  Inserted(static_cast<std::size_t>(at));
  if (curSel >= at) ++curSel;
  Notify(ControlChange::Items);
  return at;
}

int ComboBox::Search(int start, std::string_view wanted, bool exact) const {
  const int count = GetCount();
  if (count == 0) return CB_ERR;
  // A start outside the list searches from the beginning, like −1.
  const int first = (start < 0 || start >= count) ? 0 : start + 1;
  const std::string key = Folded(wanted);
  auto matches = [&](const std::string& candidateText) {
    return exact ? candidateText == key : candidateText.starts_with(key);
  };
  const auto candidate = folded.lower_bound(key);
  if (candidate == folded.end() || !matches(*candidate)) return CB_ERR;

  // The first search after a change scans; a second one builds the index,
  // so a run of searches costs one sort and a run of changes no sort at all.
  if (!byTextValid && ++searchesSinceChange < 2) {
    for (int step = 0; step < count; ++step) {
      const int i = (first + step) % count;
      const std::string& item = items[static_cast<std::size_t>(i)];
      if (exact ? CompareNoCase(item, wanted) == 0 : StartsWithNoCase(item, wanted)) return i;
    }
    return CB_ERR;
  }
  if (!byTextValid) {
    byText.clear();
    byText.reserve(items.size());
    for (int i = 0; i < count; ++i) byText.emplace_back(Folded(items[static_cast<std::size_t>(i)]), i);
    std::sort(byText.begin(), byText.end());
    byTextValid = true;
  }
  // Of the items that match, the one nearest after start, wrapping.
  int best = CB_ERR;
  int bestDistance = count;
  for (auto it = std::lower_bound(byText.begin(), byText.end(), std::make_pair(key, -1));
       it != byText.end() && matches(it->first); ++it) {
    const int distance = (it->second - first + count) % count;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = it->second;
    }
  }
  return best;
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
