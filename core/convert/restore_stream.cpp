#include "core/convert/restore_stream.h"

#include <algorithm>

#include "core/convert/bit_advance.h"

namespace sonalt {

RestoreProducer::RestoreProducer(ByteSource& source, std::uint64_t dataLength, unsigned offsetBits,
                                 std::optional<std::uint64_t> length, bool dataCut)
    : source_(source),
      dataLength_(dataLength),
      bits_(offsetBits),
      total_(std::min(dataLength, length.value_or(dataLength))) {
  if (dataCut) total_ = std::min(total_, dataLength > BytesAhead() ? dataLength - BytesAhead() : 0);
}

std::size_t RestoreProducer::ReadFully(std::span<std::uint8_t> dest) {
  std::size_t got = 0;
  while (got < dest.size()) {
    const std::size_t n = source_.Read(dest.subspan(got));
    if (n == 0) break;
    got += n;
  }
  read_ += got;
  if (got < dest.size()) short_ = true;
  return got;
}

std::size_t RestoreProducer::Produce(std::span<std::uint8_t> out) {
  if (Done() || out.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), total_ - given_));
  // The look-ahead of the span before begins this one.
  const std::size_t head = std::min(aheadBytes_, n);
  std::copy_n(ahead_.data(), head, out.data());
  std::size_t have = head + ReadFully(out.subspan(head, n - head));
  if (head < aheadBytes_) {
    // A span shorter than the look-ahead (tiny buffers): keep the rest.
    std::copy(ahead_.begin() + static_cast<std::ptrdiff_t>(head), ahead_.begin() + static_cast<std::ptrdiff_t>(aheadBytes_),
              ahead_.begin());
    aheadBytes_ -= head;
  } else {
    aheadBytes_ = 0;
  }
  // The two bytes after the span, where the data has them: their bits come
  // down into its last bytes.
  if (aheadBytes_ < 2 && read_ < dataLength_ && !short_) {
    const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(2 - aheadBytes_, dataLength_ - read_));
    aheadBytes_ += ReadFully(std::span<std::uint8_t>(ahead_.data() + aheadBytes_, more));
  }
  const std::uint16_t next = static_cast<std::uint16_t>((aheadBytes_ > 0 ? ahead_[0] : 0) |
                                                        (aheadBytes_ > 1 ? ahead_[1] << 8 : 0));
  AdvanceBits(out.first(have), bits_, next);
  if (short_) {
    // What was read is all there is: the bytes whose delayed bits were not
    // among it cannot be computed.
    const std::uint64_t computable = read_ > BytesAhead() ? read_ - BytesAhead() : 0;
    if (given_ + have > computable) have = computable > given_ ? static_cast<std::size_t>(computable - given_) : 0;
  }
  given_ += have;
  return have;
}

}  // namespace sonalt
