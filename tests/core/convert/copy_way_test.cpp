/*
 * Drives a CopyWayChooser with invented speeds, so the tests depend on no real copying or clock.
 * The helper Ways plays the copy loop: it asks Next for a way, then hands the piece's bytes and
 * time back through Took, and writes the choices down as a string with one letter per piece. The
 * tests then read that string by index to see the measuring phase, the spacing of later tries, the
 * switch after a slowdown and the effect of Drop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/convert/copy_way.h"

namespace sonalt {
namespace {

// The order here differs from the order of first measurement, which the tests expect to be m, s,
// S, M.
constexpr CopyWay kAll[] = {CopyWay::mapped, CopyWay::spliced, CopyWay::mappedSmall, CopyWay::splicedSmall};

// m mapped, s spliced, M mapped in small pieces, S spliced in small pieces.
char Letter(CopyWay way) {
  // There is no default, so a compiler that checks switches over enums can point out a newly added
  // way. The last case leaves through the final return, which gives every path a value.
  switch (way) {
    case CopyWay::mapped: return 'm';
    case CopyWay::spliced: return 's';
    case CopyWay::mappedSmall: return 'M';
    case CopyWay::splicedSmall: break;
  }
  return 'S';
}

// The ways of `pieces` pieces of 4 MiB, as letters, each taking the
// nanoseconds per byte nsPerByte gives for its way and its number.
std::string Ways(CopyWayChooser& chooser, int pieces, const std::function<double(CopyWay, int)>& nsPerByte) {
  // Small ways are also credited with 4 MiB a piece here, so the rates differ by nsPerByte alone.
  constexpr std::uint64_t kPiece = 4u << 20;
  std::string ways;
  for (int i = 0; i < pieces; ++i) {
    const CopyWay way = chooser.Next();
    ways += Letter(way);
    // Took gets the total time, not a rate: 0.3 ns per byte over 4194304 bytes is reported as
    // 1258291 ns, the fraction cut off.
    chooser.Took(way, kPiece, static_cast<std::uint64_t>(nsPerByte(way, i) * kPiece));
  }
  return ways;
}

TEST(CopyWayChooserTest, MeasuresEveryWayThenKeepsTheFastestTryingTheOthersLessOften) {
  for (const CopyWay fastest : kAll) {
    SCOPED_TRACE(Letter(fastest));
    CopyWayChooser chooser;
    // The others at 0.5, 0.6 and 0.7 ns per byte, in the order of kAll.
    const std::string ways = Ways(chooser, 900, [&](CopyWay w, int) {
      return w == fastest ? 0.3 : 0.4 + 0.1 * static_cast<double>(static_cast<int>(w) + 1);
    });
    EXPECT_EQ(ways.substr(0, 4), "msSM") << "each way is measured before one is chosen";
    std::vector<std::size_t> tries;
    std::string tried;
    for (std::size_t i = 4; i < ways.size(); ++i) {
      if (ways[i] != Letter(fastest)) {
        tries.push_back(i);
        tried += ways[i];
      }
    }
    // Six gaps need seven tries, and the indexing below relies on them. If the first try falls at
    // piece 12, the next come at 29, 62, 127, 256, 385 and 514, well within the 900 pieces.
    ASSERT_GE(tries.size(), 7u) << ways;
    EXPECT_LE(tries[0], 4u + CopyWayChooser::kFirstTryAfter) << ways;
    // Then 16, 32, 64, 128, 128, ... pieces on the fastest way between tries.
    const std::vector<std::size_t> gaps = {16, 32, 64, 128, 128, 128};
    // The two tries themselves are not counted: tries at 12 and 29 have 16 pieces between them,
    // hence the minus 1.
    for (std::size_t k = 0; k < gaps.size(); ++k) EXPECT_EQ(tries[k + 1] - tries[k] - 1, gaps[k]) << ways;
    // The tries take turns over the three others.
    for (std::size_t k = 3; k < tried.size(); ++k) EXPECT_EQ(tried[k], tried[k - 3]) << tried;
    // With a period of three shown above, three different letters at the start mean that none of
    // the other ways is left out.
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_NE(tried[1], tried[2]);
    EXPECT_NE(tried[0], tried[2]);
  }
}

TEST(CopyWayChooserTest, AWayThatSlowsDownGivesWayAtOnce) {
  CopyWayChooser chooser;
  // The mapping is fastest for 40 pieces, then it (and the large splice, and
  // the small mapping) slows down past what the small splice did.
  const std::string ways = Ways(chooser, 80, [](CopyWay w, int i) {
    // The late rates hand the choice on in steps: the mapping's 1.2 loses to the 0.4 the large
    // splice had shown, and that splice's new 1.0 loses to the small splice's earlier 0.5.
    if (i < 40) return w == CopyWay::mapped ? 0.3 : w == CopyWay::spliced ? 0.4 : w == CopyWay::splicedSmall ? 0.5 : 0.6;
    return w == CopyWay::splicedSmall ? 0.35 : w == CopyWay::spliced ? 1.0 : w == CopyWay::mappedSmall ? 1.1 : 1.2;
  });
  // The search starts at piece 40 because an S already occurs at index 2, in the measuring phase.
  const std::size_t over = ways.find('S', 40);
  ASSERT_NE(over, std::string::npos) << ways;
  EXPECT_LE(over, 44u) << "not the scheduled try 64 pieces on: " << ways;
  EXPECT_EQ(ways.substr(over, 9), "SSSSSSSSS") << ways;
  EXPECT_NE(ways[over + 9], 'S') << "after a switch the others are tried after 8 again: " << ways;
}

TEST(CopyWayChooserTest, AFailedPieceSaysNothingOfItsWay) {
  CopyWayChooser chooser;
  // Zero bytes give no rate per byte, so the report must not count as a measurement.
  chooser.Took(CopyWay::mapped, 0, 5);  // no byte went
  EXPECT_EQ(chooser.Next(), CopyWay::mapped) << "the mapping is still unmeasured";
  chooser.Took(CopyWay::mapped, 1000, 100);
  chooser.Took(CopyWay::spliced, 0, 1);
  EXPECT_EQ(chooser.Next(), CopyWay::spliced) << "the splice is still unmeasured";
  chooser.Took(CopyWay::spliced, 1000, 1000);
  // The mapping leads with 0.1 ns per byte against 1.0, yet the unmeasured ways still come first.
  EXPECT_EQ(chooser.Next(), CopyWay::splicedSmall);
}

TEST(CopyWayChooserTest, AForcedWayStaysAndADroppedSourceIsNeverChosen) {
  for (const CopyWay way : kAll) {
    CopyWayChooser forced(way);
    // The forced way is made 90 times slower than the rest, so any choice by speed would show up
    // in the string.
    const std::string ways = Ways(forced, 50, [&](CopyWay w, int) { return w == way ? 9.0 : 0.1; });
    EXPECT_EQ(ways, std::string(50, Letter(way)));
  }
  CopyWayChooser forcedThenRefused(CopyWay::spliced);
  forcedThenRefused.Drop(CopySource::spliced);
  // A refused source overrides the forced way: the other source takes over at the same piece size,
  // large for large and, below, small for small.
  EXPECT_EQ(Ways(forcedThenRefused, 20, [](CopyWay, int) { return 1.0; }), std::string(20, 'm'));
  CopyWayChooser smallThenRefused(CopyWay::splicedSmall);
  smallThenRefused.Drop(CopySource::spliced);
  EXPECT_EQ(Ways(smallThenRefused, 20, [](CopyWay, int) { return 1.0; }), std::string(20, 'M'));

  CopyWayChooser noMapping;
  noMapping.Drop(CopySource::mapped);
  const std::string spliced =
      Ways(noMapping, 300, [](CopyWay w, int) { return SourceOf(w) == CopySource::mapped ? 0.1 : 0.5; });
  EXPECT_EQ(spliced.find_first_of("mM"), std::string::npos) << spliced;
  EXPECT_NE(spliced.find('S'), std::string::npos) << "both splices are measured: " << spliced;

  // The splice was the fastest when the output refused it.
  CopyWayChooser refusedLater;
  const auto rates = [](CopyWay w, int) { return w == CopyWay::spliced ? 0.1 : 0.5; };
  // Ten pieces cover the four measurements and six more, enough for the large splice to have
  // become the choice before it is dropped.
  const std::string before = Ways(refusedLater, 10, rates);
  EXPECT_EQ(before.back(), 's') << before;
  refusedLater.Drop(CopySource::spliced);
  const std::string after = Ways(refusedLater, 300, rates);
  EXPECT_EQ(after.find_first_of("sS"), std::string::npos) << after;
}

TEST(CopyWayChooserTest, EachWayHasItsNameAndPieces) {
  // The names must survive the round trip, while a different case, a shortened name or an extra
  // character must not match.
  for (const CopyWay way : kAll) EXPECT_EQ(ForcedCopyWay(CopyWayName(way)), way) << CopyWayName(way);
  for (const char* other : {"", "Mapped", "splice", "measured", "spliced-"}) {
    EXPECT_EQ(ForcedCopyWay(other), std::nullopt) << other;
  }
  EXPECT_EQ(ForcedCopyWay(nullptr), std::nullopt);
  EXPECT_EQ(PieceBytes(CopyWay::mappedSmall), PieceBytes(CopyWay::splicedSmall));
  EXPECT_LT(PieceBytes(CopyWay::splicedSmall), PieceBytes(CopyWay::mapped));
  EXPECT_LT(PieceBytes(CopyWay::splicedSmall), PieceBytes(CopyWay::spliced));
  for (const CopyWay way : kAll) EXPECT_EQ(PieceBytes(way) % 4096, 0u) << "whole pages: " << CopyWayName(way);
}

}  // namespace
}  // namespace sonalt
