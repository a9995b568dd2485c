#pragma once
// A dialog's layout as data: what resources/ declares and every backend
// builds from. Places are in dialog units; controls are listed in tab order.
// Nothing here knows how a control is drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace sonalt {

enum class ControlKind {
  Edit,
  Button,
  DefaultButton,
  Radio,
  CheckBox,
  Label,
  Icon,  // text holds the icon resource id in decimal, e.g. "128"
  ProgressBar,
  ComboBox,
};

// Style flags of one control; combine with '|'. Only what a backend or the
// model reads: text left-aligned, an edit that scrolls and a combo with an
// editable field are what a control is without flags.
enum class ControlStyle : std::uint32_t {
  None = 0,
  Group = 1u << 0,         // starts a group (radio groups, tab groups)
  TabStop = 1u << 1,       // Tab stops here (a radio group: at its checked button)
  ReadOnly = 1u << 2,
  Sorted = 1u << 3,        // combo list kept in case-insensitive text order
  Right = 1u << 4,         // text right-aligned
  Center = 1u << 5,        // text centred
  Sunken = 1u << 6,        // a label drawn as a sunken panel
  DropDownList = 1u << 7,  // combo without an editable field
  ClientEdge = 1u << 8,    // a sunken edge around the control
  Auto = 1u << 9,          // a radio the arrow keys check as they move to it
};

constexpr ControlStyle operator|(ControlStyle a, ControlStyle b) {
  return static_cast<ControlStyle>(static_cast<std::uint32_t>(a) |
                                   static_cast<std::uint32_t>(b));
}
constexpr bool HasStyle(ControlStyle set, ControlStyle flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// Style flags of the dialog window. Every window has a caption and keeps
// its template's size.
enum class DialogStyle : std::uint32_t {
  None = 0,
  SysMenu = 1u << 0,      // a system menu (and the close box)
  AppWindow = 1u << 1,    // its own task-bar entry
  MinimizeBox = 1u << 2,  // absent: no minimise box
  MaximizeBox = 1u << 3,  // absent: no maximise box
};

constexpr DialogStyle operator|(DialogStyle a, DialogStyle b) {
  return static_cast<DialogStyle>(static_cast<std::uint32_t>(a) |
                                  static_cast<std::uint32_t>(b));
}
constexpr bool HasStyle(DialogStyle set, DialogStyle flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct ControlTemplate {
  int id = kNoControlId;
  ControlKind kind = ControlKind::Label;
  std::string text;  // UTF-8
  DialogRect rect;
  ControlStyle style = ControlStyle::None;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;  // UTF-8
  int width = 0;        // dialog units
  int height = 0;
  std::string fontName;  // UTF-8, e.g. "ＭＳ Ｐゴシック"
  int fontPoints = 9;
  DialogStyle style = DialogStyle::None;
  std::vector<ControlTemplate> controls;  // tab order

  // The control with this id, or null (labels without id are never found).
  const ControlTemplate* Find(int controlId) const {
    if (controlId == kNoControlId) return nullptr;
    for (const ControlTemplate& c : controls) {
      if (c.id == controlId) return &c;
    }
    return nullptr;
  }
};

}  // namespace sonalt
