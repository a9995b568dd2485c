#pragma once
// The way back from a WAV to the bytes it was made of: the data chunk that
// wave_reader.h found, read a span at a time with the two bytes after each
// span, advanced by the bit delay (bit_advance.h) and cut to the original
// length, since padding and the delay's tail cannot be told from data.
// Which file, where the bytes go and what is said about it are the
// callers'.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/convert/conversion_stream.h"

namespace sonalt {

class RestoreProducer {
 public:
  // source stands at the data's first byte and holds dataLength bytes of
  // it; length, when given, cuts the result to at most that many bytes.
  // dataCut: the data went on beyond dataLength (the file was cut), so the
  // last bytes, whose delayed bits lay in what is gone, are not given. The
  // same holds for a source that ends early.
  RestoreProducer(ByteSource& source, std::uint64_t dataLength, unsigned offsetBits,
                  std::optional<std::uint64_t> length, bool dataCut = false);

  // Fills out from the start with the next restored bytes; 0 at the end.
  std::size_t Produce(std::span<std::uint8_t> out);

  bool Done() const { return given == total || endedShort; }
  // Restored byte i takes its low bits from the data bytes after it, this
  // many of them.
  std::uint64_t BytesAhead() const { return (bits + 7) / 8; }
  // The source ended before dataLength bytes.
  bool ReadShort() const { return endedShort; }
  std::uint64_t Total() const { return total; }
  std::uint64_t Given() const { return given; }

 private:
  std::size_t ReadFully(std::span<std::uint8_t> dest);

  ByteSource& source;
  std::uint64_t dataLength;
  unsigned bits;
  std::uint64_t total;
  std::uint64_t given = 0;
  std::uint64_t taken = 0;  // data bytes taken from the source, look-ahead included
  std::array<std::uint8_t, 2> ahead{};
  std::size_t aheadBytes = 0;
  bool endedShort = false;
};

}  // namespace sonalt
