#pragma once
// Small value types and the numeric codes the dialogs are written in terms of:
// message-box styles and answers, the combo-box error result, points.

#include <cstdint>

namespace sonalt {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Message-box styles; combine with '|'. Each part has its own nibble, so a
// style is one number a test can compare (MB_YESNO | MB_ICONQUESTION |
// MB_DEFBUTTON2 is 0x124) and the masks below take it apart.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_ICONSTOP = 0x0010;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr unsigned MB_TYPEMASK = 0x000F;
inline constexpr unsigned MB_ICONMASK = 0x00F0;
inline constexpr unsigned MB_DEFMASK = 0x0F00;

// Dialog and message-box results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Combo-box result: no such item.
inline constexpr int CB_ERR = -1;

// The id of labels that have none.
inline constexpr int kNoControlId = -1;

}  // namespace sonalt
