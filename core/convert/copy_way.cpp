#include "core/convert/copy_way.h"

#include <string_view>

namespace sonalt {
namespace {

// The order in which a file's first pieces measure the ways.
constexpr CopyWay kMeasuringOrder[] = {CopyWay::mapped, CopyWay::spliced, CopyWay::splicedSmall, CopyWay::mappedSmall};

}  // namespace

CopySource SourceOf(CopyWay way) {
  return way == CopyWay::mapped || way == CopyWay::mappedSmall ? CopySource::mapped : CopySource::spliced;
}

// cp's own rounds are 64 KiB. Large pieces: 256 KiB for writes from the
// mapping and 512 KiB for the splice measured fastest where large free
// blocks were at hand (bench/compare.sh).
std::size_t PieceBytes(CopyWay way) {
  switch (way) {
    case CopyWay::mapped: return std::size_t{256} * 1024;
    case CopyWay::spliced: return std::size_t{512} * 1024;
    case CopyWay::mappedSmall:
    case CopyWay::splicedSmall: break;
  }
  return std::size_t{64} * 1024;
}

const char* CopyWayName(CopyWay way) {
  switch (way) {
    case CopyWay::mapped: return "mapped";
    case CopyWay::spliced: return "spliced";
    case CopyWay::mappedSmall: return "mapped-small";
    case CopyWay::splicedSmall: break;
  }
  return "spliced-small";
}

std::optional<CopyWay> ForcedCopyWay(const char* text) {
  if (text == nullptr) return std::nullopt;
  for (const CopyWay way : kMeasuringOrder) {
    if (std::string_view(text) == CopyWayName(way)) return way;
  }
  return std::nullopt;
}

CopyWay CopyWayChooser::Next() const {
  if (only) return *only;
  if (Usable(current) && rates[Index(current)] == 0) return current;
  for (const CopyWay way : kMeasuringOrder) {
    if (Usable(way) && rates[Index(way)] == 0) return way;
  }
  // The way that did best when last measured, if that beats the current
  // way's pace now; else, when a try is due, the way tried longest ago.
  const CopyWay* best = nullptr;
  const CopyWay* oldest = nullptr;
  for (const CopyWay& way : kMeasuringOrder) {
    if (way == current || !Usable(way)) continue;
    if (best == nullptr || rates[Index(way)] > rates[Index(*best)]) best = &way;
    if (oldest == nullptr || triedAt[Index(way)] < triedAt[Index(*oldest)]) oldest = &way;
  }
  if (!Usable(current)) return best != nullptr ? *best : current;
  if (best != nullptr && rates[Index(*best)] > rates[Index(current)]) return *best;
  if (oldest != nullptr && since >= tryAfter) return *oldest;
  return current;
}

void CopyWayChooser::Took(CopyWay way, std::uint64_t bytes, std::uint64_t nanoseconds) {
  if (only || bytes == 0 || !Usable(way)) return;  // a refused way's last piece tells nothing either
  ++pieces;
  const double rate = static_cast<double>(bytes) / static_cast<double>(nanoseconds == 0 ? 1 : nanoseconds);
  double& known = rates[Index(way)];
  const bool measuredBefore = known != 0;
  triedAt[Index(way)] = pieces;
  if (way == current) {
    // The current way's rate is smoothed over its pieces; a try of another
    // is one piece and counts as it came.
    known = measuredBefore ? (known + rate) / 2 : rate;
    ++since;
    return;
  }
  known = rate;
  if (!Usable(current) || rate > rates[Index(current)]) {
    current = way;
    since = 0;
    tryAfter = kFirstTryAfter;
    return;
  }
  if (measuredBefore) {
    since = 0;
    if (tryAfter < kLastTryAfter) tryAfter *= 2;
  }
}

void CopyWayChooser::Drop(CopySource source) {
  dropped[static_cast<std::size_t>(source)] = true;
  if (only && SourceOf(*only) == source) {
    const bool small = *only == CopyWay::mappedSmall || *only == CopyWay::splicedSmall;
    if (source == CopySource::spliced) {
      only = small ? CopyWay::mappedSmall : CopyWay::mapped;
    } else {
      only = small ? CopyWay::splicedSmall : CopyWay::spliced;
    }
  }
}

}  // namespace sonalt
