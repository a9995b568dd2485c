/*
 * Computes where a window goes from rectangles alone, keeping no state. Both entry points first
 * fit the size between minimum and screen and then the position, because the limits of the
 * position depend on the final size. PlaceBeside tries the sides of main as it stands, then main
 * pushed to the left edge, then to the top edge, and last the screen's corners; the first try that
 * succeeds is returned.
 */
#include "app/preview_place.h"

#include <algorithm>

namespace sonalt {

namespace {

// v moved into [low, high]; low wins when the range is empty.
std::int64_t Within(std::int64_t v, std::int64_t low, std::int64_t high) { return std::max(low, std::min(v, high)); }

// The screen is applied last and wins: a minimum of 400 on a screen 300 wide gives 300.
PlaceSize Fit(PlaceSize size, PlaceSize minimum, const PlaceRect& screen) {
  return {std::min(std::max(size.Width, minimum.Width), screen.Width),
          std::min(std::max(size.Height, minimum.Height), screen.Height)};
}

// rect moved onto the screen as little as it takes.
PlaceRect OnScreen(PlaceRect rect, const PlaceRect& screen) {
  rect.X = Within(rect.X, screen.X, screen.Right() - rect.Width);
  rect.Y = Within(rect.Y, screen.Y, screen.Bottom() - rect.Height);
  return rect;
}

std::int64_t Overlap(const PlaceRect& a, const PlaceRect& b) {
  // Rectangles that lie apart give a negative extent; both signs are checked before the product
  // counts, since two negatives would make a positive area.
  const std::int64_t w = std::min(a.Right(), b.Right()) - std::max(a.X, b.X);
  const std::int64_t h = std::min(a.Bottom(), b.Bottom()) - std::max(a.Y, b.Y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

PlaceRect ClampToScreen(const PlaceRect& stored, PlaceSize minimum, const PlaceRect& screen) {
  const PlaceSize size = Fit({stored.Width, stored.Height}, minimum, screen);
  return OnScreen({stored.X, stored.Y, size.Width, size.Height}, screen);
}

namespace {

std::optional<PlaceRect> BesideWithRoom(const PlaceRect& main, PlaceSize size, PlaceSize minimum, const PlaceRect& screen,
                                        std::int64_t gap) {
  const std::int64_t right = screen.Right() - (main.Right() + gap);
  const std::int64_t left = main.X - gap - screen.X;
  const std::int64_t below = screen.Bottom() - (main.Bottom() + gap);
  const std::int64_t above = main.Y - gap - screen.Y;
  if (right >= minimum.Width || left >= minimum.Width) {
    const bool onRight = right >= minimum.Width;
    const std::int64_t w = std::min(size.Width, onRight ? right : left);
    // Only the width is cut to the room; a window that would reach below the screen from main's
    // top is slid up by OnScreen.
    return OnScreen({onRight ? main.Right() + gap : main.X - gap - w, main.Y, w, size.Height}, screen);
  }
  if (below >= minimum.Height || above >= minimum.Height) {
    const bool onBelow = below >= minimum.Height;
    const std::int64_t h = std::min(size.Height, onBelow ? below : above);
    return OnScreen({main.X, onBelow ? main.Bottom() + gap : main.Y - gap - h, size.Width, h}, screen);
  }
  return std::nullopt;
}

}  // namespace

Placement PlaceBeside(const PlaceRect& main, PlaceSize preferred, PlaceSize minimum, const PlaceRect& screen,
                      std::int64_t gap) {
  const PlaceSize size = Fit(preferred, minimum, screen);
  if (auto beside = BesideWithRoom(main, size, minimum, screen, gap)) return {*beside, std::nullopt};
  // Room made by moving main to an edge, where it still fits whole.
  for (const bool across : {true, false}) {
    // Each pass starts from main again, so one axis is pushed at a time. With a screen 1000 wide,
    // main 600 wide at 200 and a gap of 10, 190 remains on either side, but 390 on the right once
    // main is at 0.
    PlaceRect moved = OnScreen(main, screen);
    (across ? moved.X : moved.Y) = across ? screen.X : screen.Y;
    if (moved.Right() > screen.Right() || moved.Bottom() > screen.Bottom()) continue;
    if (auto beside = BesideWithRoom(moved, size, minimum, screen, gap)) return {*beside, moved};
  }
  // No room at all: at its least, in the screen's corner that covers least
  // of the dialog.
  const PlaceSize least = Fit(minimum, minimum, screen);
  PlaceRect best;
  bool first = true;
  for (const std::int64_t x : {screen.X, screen.Right() - least.Width}) {
    for (const std::int64_t y : {screen.Y, screen.Bottom() - least.Height}) {
      const PlaceRect r = OnScreen({x, y, least.Width, least.Height}, screen);
      // Strictly less, so on a tie the earlier corner stays, top left being the first.
      if (first || Overlap(r, main) < Overlap(best, main)) best = r;
      first = false;
    }
  }
  return {best, std::nullopt};
}

}  // namespace sonalt
