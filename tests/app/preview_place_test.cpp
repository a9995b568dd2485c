// Where the preview window stands: a stored place and size always end on
// the screen, whatever numbers the settings file holds, and the first
// place is beside the dialog wherever the screen has room.
#include <gtest/gtest.h>

#include <climits>

#include "app/preview_place.h"

namespace sonalt {
namespace {

constexpr PlaceRect kScreen{0, 0, 1920, 1080};
constexpr PlaceSize kMinimum{600, 500};

bool OnScreen(const PlaceRect& r, const PlaceRect& screen) {
  return r.X >= screen.X && r.Y >= screen.Y && r.Right() <= screen.Right() && r.Bottom() <= screen.Bottom();
}

TEST(PreviewPlaceTest, AStoredPlaceAndSizeEndOnTheScreen) {
  struct Row {
    const char* Name;
    PlaceRect Stored;
    PlaceRect Expected;
  };
  const PlaceRect shifted{100, 50, 1920, 1080};  // a screen that does not start at 0
  for (const Row& row : {
           Row{"a place on screen stays", {300, 200, 860, 660}, {300, 200, 860, 660}},
           Row{"too large: the screen's size", {0, 0, 1000000000, 1000000000}, {0, 0, 1920, 1080}},
           Row{"the largest numbers", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 1920, 1080}},
           Row{"the smallest numbers", {INT_MIN, INT_MIN, 860, 660}, {0, 0, 860, 660}},
           Row{"off the right edge", {5000, 100, 860, 660}, {1060, 100, 860, 660}},
           Row{"partly off the bottom", {100, 900, 860, 660}, {100, 420, 860, 660}},
           Row{"smaller than it can be", {10, 10, 120, 110}, {10, 10, 600, 500}},
       }) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ClampToScreen(row.Stored, kMinimum, kScreen), row.Expected);
  }
  const PlaceRect r = ClampToScreen({0, 0, 860, 660}, kMinimum, shifted);
  EXPECT_EQ(r, (PlaceRect{100, 50, 860, 660})) << "onto a screen whose corner is not the origin";
  // A screen smaller than the window's least size: the screen's size.
  EXPECT_EQ(ClampToScreen({0, 0, 860, 660}, kMinimum, {0, 0, 400, 300}), (PlaceRect{0, 0, 400, 300}));
}

TEST(PreviewPlaceTest, TheFirstPlaceIsBesideTheDialogWhereTheScreenHasRoom) {
  struct Row {
    const char* Name;
    PlaceRect Main;
    PlaceRect Expected;
  };
  for (const Row& row : {
           Row{"right of it", {100, 100, 700, 450}, {808, 100, 860, 660}},
           Row{"right, narrower to fit", {600, 100, 700, 450}, {1308, 100, 612, 660}},
           Row{"left when the right has no room", {1200, 100, 700, 450}, {332, 100, 860, 660}},
           Row{"below when neither side has room", {400, 0, 1200, 300}, {400, 308, 860, 660}},
           Row{"within the screen's height", {100, 800, 700, 250}, {808, 420, 860, 660}},
       }) {
    SCOPED_TRACE(row.Name);
    const Placement got = PlaceBeside(row.Main, {860, 660}, kMinimum, kScreen, 8);
    EXPECT_EQ(got.Window, row.Expected);
    EXPECT_FALSE(got.Main) << "the dialog stays";
    EXPECT_TRUE(OnScreen(got.Window, kScreen));
  }
  // A 1024×768 screen, the dialog in its middle: it steps to the left edge
  // and the window opens right of it.
  const PlaceRect small{0, 0, 1024, 768};
  const PlaceSize least{520, 500};
  const Placement moved = PlaceBeside({272, 150, 460, 390}, {860, 660}, least, small, 8);
  ASSERT_TRUE(moved.Main);
  EXPECT_EQ(*moved.Main, (PlaceRect{0, 150, 460, 390}));
  EXPECT_EQ(moved.Window, (PlaceRect{468, 108, 556, 660}));
  // A dialog too wide for that: the least size, in the corner that covers
  // least of the dialog.
  const PlaceRect wide{100, 150, 730, 450};
  const Placement cornered = PlaceBeside(wide, {860, 660}, kMinimum, small, 8);
  EXPECT_FALSE(cornered.Main);
  EXPECT_TRUE(OnScreen(cornered.Window, small));
  EXPECT_EQ(cornered.Window.Width, kMinimum.Width);
  EXPECT_EQ(cornered.Window.Height, kMinimum.Height);
  EXPECT_EQ(cornered.Window.X, 1024 - 600) << "the right, where less of the dialog lies";
}

}  // namespace
}  // namespace sonalt
