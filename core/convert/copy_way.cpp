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
  if (only_) return *only_;
  if (Usable(current_) && rate_[Index(current_)] == 0) return current_;
  for (const CopyWay way : kMeasuringOrder) {
    if (Usable(way) && rate_[Index(way)] == 0) return way;
  }
  // The way that did best when last measured, if that beats the current
  // way's pace now; else, when a try is due, the way tried longest ago.
  const CopyWay* best = nullptr;
  const CopyWay* oldest = nullptr;
  for (const CopyWay& way : kMeasuringOrder) {
    if (way == current_ || !Usable(way)) continue;
    if (best == nullptr || rate_[Index(way)] > rate_[Index(*best)]) best = &way;
    if (oldest == nullptr || triedAt_[Index(way)] < triedAt_[Index(*oldest)]) oldest = &way;
  }
  if (!Usable(current_)) return best != nullptr ? *best : current_;
  if (best != nullptr && rate_[Index(*best)] > rate_[Index(current_)]) return *best;
  if (oldest != nullptr && since_ >= tryAfter_) return *oldest;
  return current_;
}

void CopyWayChooser::Took(CopyWay way, std::uint64_t bytes, std::uint64_t nanoseconds) {
  if (only_ || bytes == 0 || !Usable(way)) return;  // a refused way's last piece tells nothing either
  ++pieces_;
  const double rate = static_cast<double>(bytes) / static_cast<double>(nanoseconds == 0 ? 1 : nanoseconds);
  double& known = rate_[Index(way)];
  const bool measuredBefore = known != 0;
  triedAt_[Index(way)] = pieces_;
  if (way == current_) {
    // The current way's rate is smoothed over its pieces; a try of another
    // is one piece and counts as it came.
    known = measuredBefore ? (known + rate) / 2 : rate;
    ++since_;
    return;
  }
  known = rate;
  if (!Usable(current_) || rate > rate_[Index(current_)]) {
    current_ = way;
    since_ = 0;
    tryAfter_ = kFirstTryAfter;
    return;
  }
  if (measuredBefore) {
    since_ = 0;
    if (tryAfter_ < kLastTryAfter) tryAfter_ *= 2;
  }
}

void CopyWayChooser::Drop(CopySource source) {
  dropped_[static_cast<std::size_t>(source)] = true;
  if (only_ && SourceOf(*only_) == source) {
    const bool small = *only_ == CopyWay::mappedSmall || *only_ == CopyWay::splicedSmall;
    if (source == CopySource::spliced) {
      only_ = small ? CopyWay::mappedSmall : CopyWay::mapped;
    } else {
      only_ = small ? CopyWay::splicedSmall : CopyWay::spliced;
    }
  }
}

}  // namespace sonalt
