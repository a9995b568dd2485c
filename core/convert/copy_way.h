#pragma once
// Which of two ways a file's own bytes go to the output next: written from
// a mapping of the input, or spliced through a pipe. Neither is faster
// everywhere: the mapping wins where the input's page-cache pages are
// large (a file read from the disk), the splice where they are single
// pages (a file just written), and the machine's state moves the line. So
// a run measures each piece it copies and goes on the faster way, trying
// the other now and then, less often each time it loses again. No clock
// here: the caller measures; a way can be forced for tests and benchmarks.

#include <cstdint>
#include <optional>

namespace sonalt {

enum class CopyWay { mapped, spliced };

// The way SONALT_COPY names ("mapped" or "spliced"), none for another text
// or none at all.
std::optional<CopyWay> ForcedCopyWay(const char* text);

class CopyWayChooser {
 public:
  // The first try of the other way comes after kFirstTryAfter pieces on
  // the faster one, each further after twice as many, up to kLastTryAfter.
  static constexpr unsigned kFirstTryAfter = 8;
  static constexpr unsigned kLastTryAfter = 128;

  explicit CopyWayChooser(std::optional<CopyWay> only = std::nullopt) : only_(only) {}

  CopyWay Next() const;
  // A piece of bytes went in nanoseconds the given way (bytes 0: it failed,
  // and says nothing of the way's speed).
  void Took(CopyWay way, std::uint64_t bytes, std::uint64_t nanoseconds);
  // The way is not to be used any more (the system refused it): only the
  // other one is, even where way was forced.
  void Drop(CopyWay way);

 private:
  static unsigned Index(CopyWay way) { return way == CopyWay::mapped ? 0 : 1; }

  std::optional<CopyWay> only_;
  double rate_[2] = {0, 0};  // bytes per nanosecond, 0 while not measured
  CopyWay faster_ = CopyWay::mapped;
  unsigned since_ = 0;       // pieces on the faster way since the other was tried
  unsigned tryAfter_ = kFirstTryAfter;
};

}  // namespace sonalt
