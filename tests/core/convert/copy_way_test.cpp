#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/convert/copy_way.h"

namespace sonalt {
namespace {

// The ways of `pieces` pieces of 4 MiB, as letters (m mapped, s spliced),
// each taking the nanoseconds per byte nsPerByte gives for its way and its
// number.
std::string Ways(CopyWayChooser& chooser, int pieces, const std::function<double(CopyWay, int)>& nsPerByte) {
  constexpr std::uint64_t kPiece = 4u << 20;
  std::string ways;
  for (int i = 0; i < pieces; ++i) {
    const CopyWay way = chooser.Next();
    ways += way == CopyWay::mapped ? 'm' : 's';
    chooser.Took(way, kPiece, static_cast<std::uint64_t>(nsPerByte(way, i) * kPiece));
  }
  return ways;
}

// Where in ways the letter that is not `faster` stands.
std::vector<std::size_t> Tries(const std::string& ways, char faster) {
  std::vector<std::size_t> at;
  for (std::size_t i = 2; i < ways.size(); ++i) {
    if (ways[i] != faster) at.push_back(i);
  }
  return at;
}

TEST(CopyWayChooserTest, MeasuresBothThenKeepsTheFasterTryingTheOtherLessOften) {
  struct Row {
    const char* name;
    double mapped, spliced;  // ns per byte
    char faster;
  };
  const Row kRows[] = {{"mapping faster", 0.3, 0.6, 'm'}, {"splice faster", 0.5, 0.3, 's'}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CopyWayChooser chooser;
    const std::string ways =
        Ways(chooser, 700, [&](CopyWay w, int) { return w == CopyWay::mapped ? row.mapped : row.spliced; });
    EXPECT_EQ(ways.substr(0, 2), "ms") << "each way is measured before one is chosen";
    // 8 pieces on the faster way, then a try; then 16, 32, 64, 128, 128, ...
    const std::vector<std::size_t> expected = {10, 27, 60, 125, 254, 383, 512, 641};
    EXPECT_EQ(Tries(ways, row.faster), expected) << ways;
  }
}

TEST(CopyWayChooserTest, GoesOverWhenATryIsFasterAndTriesSoonAgain) {
  CopyWayChooser chooser;
  // The mapping is faster for the first 40 pieces, then the splice.
  const std::string ways =
      Ways(chooser, 80, [](CopyWay w, int i) { return (w == CopyWay::mapped) == (i < 40) ? 0.3 : 0.6; });
  const std::size_t over = ways.find('s', 40);
  ASSERT_NE(over, std::string::npos);
  EXPECT_EQ(over, 60u) << "the try due after 32 pieces on the mapping: " << ways;
  EXPECT_EQ(ways.substr(over, 9), "sssssssss") << ways;
  EXPECT_EQ(ways[over + 9], 'm') << "after a switch the other is tried after 8 again: " << ways;
}

TEST(CopyWayChooserTest, AFailedPieceSaysNothingOfItsWay) {
  CopyWayChooser chooser;
  chooser.Took(CopyWay::mapped, 0, 5);  // no byte went
  EXPECT_EQ(chooser.Next(), CopyWay::mapped) << "the mapping is still unmeasured";
  chooser.Took(CopyWay::mapped, 1000, 100);
  chooser.Took(CopyWay::spliced, 0, 1);
  EXPECT_EQ(chooser.Next(), CopyWay::spliced) << "the splice is still unmeasured";
  chooser.Took(CopyWay::spliced, 1000, 1000);
  EXPECT_EQ(chooser.Next(), CopyWay::mapped);
}

TEST(CopyWayChooserTest, AForcedWayStaysAndADroppedOneIsNeverChosen) {
  for (const CopyWay way : {CopyWay::mapped, CopyWay::spliced}) {
    CopyWayChooser forced(way);
    const std::string ways = Ways(forced, 50, [&](CopyWay w, int) { return w == way ? 9.0 : 0.1; });
    EXPECT_EQ(ways, std::string(50, way == CopyWay::mapped ? 'm' : 's'));
  }
  CopyWayChooser forcedThenRefused(CopyWay::spliced);
  forcedThenRefused.Drop(CopyWay::spliced);
  EXPECT_EQ(Ways(forcedThenRefused, 20, [](CopyWay, int) { return 1.0; }), std::string(20, 'm'));
  CopyWayChooser measured;
  measured.Drop(CopyWay::mapped);
  EXPECT_EQ(Ways(measured, 20, [](CopyWay w, int) { return w == CopyWay::spliced ? 9.0 : 0.1; }),
            std::string(20, 's'));
}

TEST(CopyWayChooserTest, TheForcingTextNamesAWayOrNone) {
  EXPECT_EQ(ForcedCopyWay("mapped"), CopyWay::mapped);
  EXPECT_EQ(ForcedCopyWay("spliced"), CopyWay::spliced);
  for (const char* other : {"", "Mapped", "splice", "measured"}) EXPECT_EQ(ForcedCopyWay(other), std::nullopt) << other;
  EXPECT_EQ(ForcedCopyWay(nullptr), std::nullopt);
}

}  // namespace
}  // namespace sonalt
