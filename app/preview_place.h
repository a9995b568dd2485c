#pragma once
// Where the preview window stands: its first place beside the main dialog,
// and a stored place and size brought onto the screen. Pure arithmetic on
// rectangles in 64 bits, so that no stored number can overflow it.

#include <cstdint>
#include <optional>

namespace sonalt {

struct PlaceRect {
  std::int64_t X = 0, Y = 0, Width = 0, Height = 0;
  std::int64_t Right() const { return X + Width; }    // one past the last column
  std::int64_t Bottom() const { return Y + Height; }  // one past the last row
  bool operator==(const PlaceRect&) const = default;
};

struct PlaceSize {
  std::int64_t Width = 0, Height = 0;
};

// A stored place and size on screen: each side at least minimum and at
// most the screen's, the whole window on the screen (moved in as little as
// it takes).
PlaceRect ClampToScreen(const PlaceRect& stored, PlaceSize minimum, const PlaceRect& screen);

// The first place: right of main where the screen has room for at least
// minimum there, else left of it, else below, else above, each as large as
// preferred where it fits. With no room on any side, main moves to the
// screen's left (or top) edge where that makes room on its right (or
// below); failing that, the window takes its minimum in the screen's
// corner that covers least of main. Always on the screen.
struct Placement {
  PlaceRect Window;
  std::optional<PlaceRect> Main;  // where main goes, if it moves
};
Placement PlaceBeside(const PlaceRect& main, PlaceSize preferred, PlaceSize minimum, const PlaceRect& screen,
                      std::int64_t gap);

}  // namespace sonalt
