#pragma once
// Which way a file's own bytes go to the output next: written from a
// mapping of the input, or spliced through a pipe, each in large or small
// pieces of the output. No way is faster everywhere. The mapping wins
// where the input's page-cache pages are large (a file read from the
// disk), the splice where they are single pages (a file just written).
// The piece size sets the size of the output's new page-cache folios:
// large ones are cheaper to fill, but come from the few large free blocks,
// which on a virtual machine may have been handed back to the host and
// cost a fault there on first touch; small ones come from the many small
// free blocks. Which wins moves with the machine's state, even within one
// large file. So a run measures each piece it copies and goes on the
// fastest way, trying the others now and then, less often each time they
// lose, and at once when the current way falls below what another did
// when last measured. No clock here: the caller measures; a way can be
// forced for tests and benchmarks.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sonalt {

enum class CopySource { mapped, spliced };

enum class CopyWay { mapped, spliced, mappedSmall, splicedSmall };

CopySource SourceOf(CopyWay way);
// The pieces' size: each piece ends on a multiple of it in the output.
std::size_t PieceBytes(CopyWay way);
// "mapped", "spliced", "mapped-small", "spliced-small".
const char* CopyWayName(CopyWay way);
// The way SONALT_COPY names (as CopyWayName does), none for another text
// or none at all.
std::optional<CopyWay> ForcedCopyWay(const char* text);

class CopyWayChooser {
 public:
  // A scheduled try of another way comes after kFirstTryAfter pieces on
  // the fastest one, each further after twice as many, up to kLastTryAfter.
  static constexpr unsigned kFirstTryAfter = 8;
  static constexpr unsigned kLastTryAfter = 128;

  explicit CopyWayChooser(std::optional<CopyWay> forced = std::nullopt) : only(forced) {}

  CopyWay Next() const;
  // A piece of bytes went in nanoseconds the given way (bytes 0: it failed,
  // and says nothing of the way's speed).
  void Took(CopyWay way, std::uint64_t bytes, std::uint64_t nanoseconds);
  // The source is not to be used any more (the system refused it): only the
  // other one is, even where a way of source was forced.
  void Drop(CopySource source);

 private:
  static constexpr std::size_t kWays = 4;
  static std::size_t Index(CopyWay way) { return static_cast<std::size_t>(way); }
  bool Usable(CopyWay way) const { return !dropped[static_cast<std::size_t>(SourceOf(way))]; }

  std::optional<CopyWay> only;
  bool dropped[2] = {false, false};  // by CopySource
  double rates[kWays] = {};           // bytes per nanosecond, 0 while not measured
  std::uint64_t triedAt[kWays] = {};  // the piece a way was last measured on
  std::uint64_t pieces = 0;
  CopyWay current = CopyWay::mapped;
  unsigned since = 0;  // pieces on the current way since another was tried
  unsigned tryAfter = kFirstTryAfter;
};

}  // namespace sonalt
