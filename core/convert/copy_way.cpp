#include "core/convert/copy_way.h"

#include <string_view>

namespace sonalt {

std::optional<CopyWay> ForcedCopyWay(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view name(text);
  if (name == "mapped") return CopyWay::mapped;
  if (name == "spliced") return CopyWay::spliced;
  return std::nullopt;
}

CopyWay CopyWayChooser::Next() const {
  if (only_) return *only_;
  const CopyWay other = faster_ == CopyWay::mapped ? CopyWay::spliced : CopyWay::mapped;
  if (rate_[Index(faster_)] == 0) return faster_;
  if (rate_[Index(other)] == 0 || since_ >= tryAfter_) return other;
  return faster_;
}

void CopyWayChooser::Took(CopyWay way, std::uint64_t bytes, std::uint64_t nanoseconds) {
  if (only_ || bytes == 0) return;
  const double rate = static_cast<double>(bytes) / static_cast<double>(nanoseconds == 0 ? 1 : nanoseconds);
  double& known = rate_[Index(way)];
  const bool measuredBefore = known != 0;
  // The faster way's rate is smoothed over its pieces; a try of the other
  // is one piece and counts as it came.
  known = !measuredBefore || way != faster_ ? rate : (known + rate) / 2;
  if (way == faster_) {
    ++since_;
    return;
  }
  since_ = 0;
  if (rate > rate_[Index(faster_)]) {
    faster_ = way;
    tryAfter_ = kFirstTryAfter;
    return;
  }
  if (measuredBefore && tryAfter_ < kLastTryAfter) tryAfter_ *= 2;
}

void CopyWayChooser::Drop(CopyWay way) { only_ = way == CopyWay::mapped ? CopyWay::spliced : CopyWay::mapped; }

}  // namespace sonalt
