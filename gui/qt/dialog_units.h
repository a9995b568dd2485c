#pragma once
// Dialog units to pixels and back. A dialog unit is a quarter of the
// template font's average character width across and an eighth of its
// height down, so a layout keeps its proportions in any font. Rounding is
// to the nearest pixel, halves away from zero, which makes the way back
// exact whenever a unit is more than one pixel.
// No window toolkit here: the Qt side only measures the font.

namespace sonalt {

struct DialogRect;

// The template font's measures in pixels.
struct DialogBaseUnits {
  int avgCharWidth = 0;
  int fontHeight = 0;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// value * numerator / denominator, rounded to nearest, halves away from
// zero; 0 for a zero denominator rather than a division fault.
int MulDivRound(int value, int numerator, int denominator);

int DialogXToPixels(int x, const DialogBaseUnits& units);
int DialogYToPixels(int y, const DialogBaseUnits& units);
int PixelsToDialogX(int px, const DialogBaseUnits& units);
int PixelsToDialogY(int px, const DialogBaseUnits& units);

PixelRect DialogRectToPixels(const DialogRect& rect, const DialogBaseUnits& units);
DialogRect PixelRectToDialog(const PixelRect& rect, const DialogBaseUnits& units);

// The average character width the templates were laid out with: the width
// of the 52 letters A..Z a..z, divided by 52 and rounded.
int AverageCharWidth(int widthOfTheFiftyTwoLetters);

}  // namespace sonalt
