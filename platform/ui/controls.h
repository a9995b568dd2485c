#pragma once
// The control model: what each control of a dialog keeps, with the behaviour
// the dialogs rely on (combo-box lists above all). The model lives on the
// UI thread; workers reach it only through Host::Invoke or Host::Post.
//
// A backend shows the model and feeds the user's changes back: it observes
// every change (ControlObserver; called only when a value really changes,
// so a widget that writes back what it shows causes no loop) and reports
// user actions through the Dialog's User... entry points.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace sonalt {

class Control;

enum class ControlChange {
  Text,       // window text, or a combo's edit field
  Enabled,
  Checked,    // radio / check box
  Items,      // combo list contents
  Selection,  // combo current selection
  Position,   // progress-bar position
};

class ControlObserver {
 public:
  virtual ~ControlObserver() = default;
  virtual void OnControlChanged(Control& control, ControlChange change) = 0;
};

class Control {
 public:
  explicit Control(const ControlTemplate& from);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int id() const { return source.id; }
  ControlKind kind() const { return source.kind; }
  ControlStyle style() const { return source.style; }
  const DialogRect& rect() const { return source.rect; }
  bool HasStyle(ControlStyle flag) const { return sonalt::HasStyle(source.style, flag); }

  const std::string& GetWindowText() const { return text; }
  void SetWindowText(std::string_view value);

  bool IsWindowEnabled() const { return enabled; }
  // Returns true when the control was disabled before, so a caller can put
  // back the state it found.
  bool EnableWindow(bool enable);

  void AddObserver(ControlObserver* observer);
  void RemoveObserver(ControlObserver* observer);

 protected:
  void Notify(ControlChange change);

 private:
  ControlTemplate source;
  std::string text;
  bool enabled = true;
  std::vector<ControlObserver*> observers;
};

class Edit : public Control {
 public:
  using Control::Control;
};

class Label : public Control {
 public:
  using Control::Control;
};

class Icon : public Control {
 public:
  using Control::Control;
};

class Button : public Control {
 public:
  using Control::Control;
};

// Radio buttons and check boxes keep a checked state; a radio's group is the
// dialog's business (Dialog::RadioGroupOf).
class CheckableControl : public Control {
 public:
  using Control::Control;
  bool GetCheck() const { return checked; }
  void SetCheck(bool check);

 private:
  bool checked = false;
};

class RadioButton : public CheckableControl {
 public:
  using CheckableControl::CheckableControl;
};

class CheckBox : public CheckableControl {
 public:
  using CheckableControl::CheckableControl;
};

// Range 0..100; positions outside it are clamped, so larger ones show full.
class ProgressBar : public Control {
 public:
  static constexpr int kMin = 0;
  static constexpr int kMax = 100;
  using Control::Control;
  // Returns the previous position.
  int SetPos(int position);
  int GetPos() const { return position; }

 private:
  int position = 0;
};

// A combo box: a list of texts and an edit field (the window text). Indexes
// are 0-based; CB_ERR means no such item.
class ComboBox : public Control {
 public:
  using Control::Control;

  bool IsSorted() const { return HasStyle(ControlStyle::Sorted); }

  // Sorted combo: before the first item (scanning from the top) whose text
  // sorts after item, letter case ignored, so equal texts keep their order;
  // in a list that items inserted by position have left out of text order
  // this is still one definite place. Unsorted: appended. Returns the index.
  int AddString(std::string_view item);
  // At index (−1 appends), also in a sorted combo. Returns the index, or
  // CB_ERR for an index past the end.
  int InsertString(int index, std::string_view item);

  // First item, after index start and wrapping round the whole list, whose
  // text begins with prefix, letter case ignored; start −1 searches from the
  // beginning. CB_ERR when none does.
  int FindString(int start, std::string_view prefix) const;
  // First item equal to text, letter case ignored, searched as FindString
  // (kept for the tests, which look items up by their whole text).
  int FindStringExact(int start, std::string_view item) const;
  // FindString, then selects the item found and copies it into the edit
  // field. No match: selection and field unchanged, CB_ERR.
  int SelectString(int start, std::string_view prefix);

  int GetCount() const { return static_cast<int>(items.size()); }
  int GetCurSel() const { return curSel; }
  // Selects index and copies its text into the edit field. −1 or an index
  // out of range clears both and returns CB_ERR.
  int SetCurSel(int index);
  // The item's text, or nothing for an index out of range.
  std::optional<std::string> GetLBText(int index) const;
  const std::vector<std::string>& Items() const { return items; }

  // Backend side: the user picked index from the list. The selection changes;
  // the edit field still shows the old text (the selection-change handler
  // reads the item) until FinishUserSelection copies it over.
  void BeginUserSelection(int index);
  void FinishUserSelection();

 private:
  int Search(int start, std::string_view wanted, bool exact) const;
  std::size_t FirstSortingAfter(std::string_view item) const;
  void Inserted(std::size_t at);

  std::vector<std::string> items;
  int curSel = CB_ERR;
  // What keeps a long list (a saved list of thousands) from costing a scan
  // of every item per insertion and search: the folded texts, to answer
  // "none begins with this" at once; the folded texts with their indexes in
  // text order, rebuilt when a search needs it after a change; and the
  // index of the greatest text up to each index, whose order lets the
  // sorted insertion's place be bisected even in a list out of text order
  // (valid below prefixMaxValid).
  std::multiset<std::string> folded;
  mutable std::vector<std::pair<std::string, int>> byText;
  mutable bool byTextValid = false;
  mutable int searchesSinceChange = 0;
  mutable std::vector<std::size_t> prefixMax;
  mutable std::size_t prefixMaxValid = 0;
};

}  // namespace sonalt
