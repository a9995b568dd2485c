#include "core/convert/restore_stream.h"

#include <algorithm>

#include "core/convert/bit_advance.h"

namespace sonalt {

RestoreProducer::RestoreProducer(ByteSource& input, std::uint64_t dataBytes, unsigned offsetBits,
                                 std::optional<std::uint64_t> length, bool dataCut)
    : source(input),
      dataLength(dataBytes),
      bits(offsetBits),
      total(std::min(dataBytes, length.value_or(dataBytes))) {
  if (dataCut) total = std::min(total, dataBytes > BytesAhead() ? dataBytes - BytesAhead() : 0);
}

std::size_t RestoreProducer::ReadFully(std::span<std::uint8_t> dest) {
  std::size_t got = 0;
  while (got < dest.size()) {
    const std::size_t n = source.Read(dest.subspan(got));
    if (n == 0) break;
    got += n;
  }
  taken += got;
  if (got < dest.size()) endedShort = true;
  return got;
}

std::size_t RestoreProducer::Produce(std::span<std::uint8_t> out) {
  if (Done() || out.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), total - given));
  // The look-ahead of the span before begins this one.
  const std::size_t head = std::min(aheadBytes, n);
  std::copy_n(ahead.data(), head, out.data());
  std::size_t have = head + ReadFully(out.subspan(head, n - head));
  if (head < aheadBytes) {
    // A span shorter than the look-ahead (tiny buffers): keep the rest.
    std::copy(ahead.begin() + static_cast<std::ptrdiff_t>(head), ahead.begin() + static_cast<std::ptrdiff_t>(aheadBytes),
              ahead.begin());
    aheadBytes -= head;
  } else {
    aheadBytes = 0;
  }
  // The two bytes after the span, where the data has them: their bits come
  // down into its last bytes.
  if (aheadBytes < 2 && taken < dataLength && !endedShort) {
    const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(2 - aheadBytes, dataLength - taken));
    aheadBytes += ReadFully(std::span<std::uint8_t>(ahead.data() + aheadBytes, more));
  }
  const std::uint16_t next = static_cast<std::uint16_t>((aheadBytes > 0 ? ahead[0] : 0) |
                                                        (aheadBytes > 1 ? ahead[1] << 8 : 0));
  AdvanceBits(out.first(have), bits, next);
  if (endedShort) {
    // What was read is all there is: the bytes whose delayed bits were not
    // among it cannot be computed.
    const std::uint64_t computable = taken > BytesAhead() ? taken - BytesAhead() : 0;
    if (given + have > computable) have = computable > given ? static_cast<std::size_t>(computable - given) : 0;
  }
  given += have;
  return have;
}

}  // namespace sonalt
