// Dialog units to pixels and back, worked by hand.

#include "gui/qt/dialog_units.h"

#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"

namespace sonalt {
namespace {

TEST(DialogUnitsTest, ConvertsWithTheFontMeasuresRoundingHalvesUp) {
  // A font 6 px wide on average and 12 px high: one unit is 1.5 px across
  // and 1.5 px down.
  const DialogBaseUnits units{6, 12};
  struct Row {
    DialogRect rect;
    PixelRect pixels;
  };
  constexpr Row kRows[] = {
      {{66, 5, 140, 15}, {99, 8, 210, 23}},  // 7.5 and 22.5 round up
      {{0, 0, 1, 1}, {0, 0, 2, 2}},          // 1.5 rounds up
      {{263, 239, 0, 0}, {395, 359, 0, 0}},  // 394.5 and 358.5
      {{4, 216, 86, 21}, {6, 324, 129, 32}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.rect.x << "," << row.rect.y);
    EXPECT_EQ(DialogRectToPixels(row.rect, units), row.pixels);
  }
}

TEST(DialogUnitsTest, NegativeValuesRoundAwayFromZeroAndZeroUnitsDoNotFault) {
  EXPECT_EQ(MulDivRound(-3, 3, 2), -5);  // -4.5
  EXPECT_EQ(MulDivRound(3, 3, -2), -5);
  EXPECT_EQ(MulDivRound(7, 1, 0), 0);
  EXPECT_EQ(PixelsToDialogX(10, DialogBaseUnits{0, 0}), 0);
}

TEST(DialogUnitsTest, BackConversionRestoresEveryUnitForFontsWiderThanFourPixels) {
  for (int width = 5; width <= 16; ++width) {
    for (int height = 9; height <= 32; ++height) {
      const DialogBaseUnits units{width, height};
      for (int v = 0; v <= 400; ++v) {
        const DialogRect rect{v, v, v, v};
        ASSERT_EQ(PixelRectToDialog(DialogRectToPixels(rect, units), units), rect)
            << "font " << width << "x" << height << " value " << v;
      }
    }
  }
}

TEST(DialogUnitsTest, AverageWidthIsTheLettersWidthOverFiftyTwoRounded) {
  EXPECT_EQ(AverageCharWidth(312), 6);  // exactly 6
  EXPECT_EQ(AverageCharWidth(337), 6);  // 6.48
  EXPECT_EQ(AverageCharWidth(338), 7);  // 6.5 rounds up
}

}  // namespace
}  // namespace sonalt
