/*
 * Converts between dialog units and pixels, with each conversion going through MulDivRound so that
 * all of them round alike. Unmeasured base units (zero) give 0 in both directions.
 */
#include "gui/qt/dialog_units.h"

#include <cstdint>
#include <cstdlib>

#include "platform/ui/dialog_template.h"

namespace sonalt {

int MulDivRound(int value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  // The product is formed in 64 bits, since two ints can overflow 32.
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude = std::llabs(product);
  const std::int64_t divisor = std::llabs(static_cast<std::int64_t>(denominator));
  // Half the divisor is added to the magnitude and the sign put back afterwards, so halves move
  // away from zero: 3 units at 6 pixels per character are 18 / 4, (18 + 2) / 4 = 5, and -3 gives
  // -5.
  const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
  return static_cast<int>(negative ? -rounded : rounded);
}

int DialogXToPixels(int x, const DialogBaseUnits& units) { return MulDivRound(x, units.avgCharWidth, 4); }
int DialogYToPixels(int y, const DialogBaseUnits& units) { return MulDivRound(y, units.fontHeight, 8); }
int PixelsToDialogX(int px, const DialogBaseUnits& units) { return MulDivRound(px, 4, units.avgCharWidth); }
int PixelsToDialogY(int px, const DialogBaseUnits& units) { return MulDivRound(px, 8, units.fontHeight); }

PixelRect DialogRectToPixels(const DialogRect& rect, const DialogBaseUnits& units) {
  return {DialogXToPixels(rect.x, units), DialogYToPixels(rect.y, units),
          DialogXToPixels(rect.width, units), DialogYToPixels(rect.height, units)};
}

DialogRect PixelRectToDialog(const PixelRect& rect, const DialogBaseUnits& units) {
  return {PixelsToDialogX(rect.x, units), PixelsToDialogY(rect.y, units),
          PixelsToDialogX(rect.width, units), PixelsToDialogY(rect.height, units)};
}

int AverageCharWidth(int widthOfTheFiftyTwoLetters) { return MulDivRound(widthOfTheFiftyTwoLetters, 1, 52); }

}  // namespace sonalt
