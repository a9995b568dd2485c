#pragma once
// The decoder's byte rules written out plainly, one byte at a time, with the
// input cut into chunks as the decoder reads it: the tests and the fuzzer
// compare every parser kernel with this.
//
// Chunks: the first holds up to size bytes; each further one holds the
// digits carried from the previous one and as many new bytes as fit beside
// them. A chunk's last byte is followed by nothing (a lead byte there is a
// lone separator). A number still open at a chunk's end is carried, unless
// it is over-long already: then it is written at once (saturated) and its
// continuation in the next chunks is dropped, up to and including the first
// byte that is no digit, which has no effect of its own (not even a '-').
//
// Progress: within a chunk of end bytes (carried digits and new bytes), every
// (T+1)-th step from its first new byte, T = min(file length, end) / 10, is
// shown at the bytes before the chunk plus the step's index in the chunk
// plus one, unless that is the position shown last. A digit or another byte
// is a step, a double-byte character one.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonalt::testutil {

struct ModelResult {
  std::vector<std::uint8_t> bytes;
  bool minus = false;  // the sign carried out to the next file
  std::vector<std::uint64_t> progress;  // the positions shown, in order
};

inline ModelResult ModelDecode(std::string_view text, int bits, bool minus, std::size_t chunkSize) {
  ModelResult r;
  const std::size_t limit = bits == 8 ? 3 : 5;
  std::string number;
  bool skipping = false;
  const auto emit = [&] {
    long v;
    if (number.size() > limit) {
      v = bits == 8 ? (minus ? 0 : 255) : (minus ? -32768 : 32767);
    } else {
      v = std::stol(number);
      if (minus) v = -v;
      v = bits == 8 ? std::clamp(v, 0L, 255L) : std::clamp(v, -32768L, 32767L);
    }
    r.bytes.push_back(static_cast<std::uint8_t>(v));
    if (bits == 16) r.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    number.clear();
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t carried = skipping ? 0 : number.size();
    const std::size_t n = std::min(chunkSize - number.size(), text.size() - pos);
    if (n == 0) break;
    const std::string_view chunk = text.substr(pos, n);
    const std::uint64_t T = std::min<std::uint64_t>(text.size(), carried + n) / 10;
    std::uint64_t k = T;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (k == 0) {
        // A position is shown only when it differs from the last one.
        const std::uint64_t at = pos + carried + i + 1;
        if (r.progress.empty() || r.progress.back() != at) r.progress.push_back(at);
        k = T;
      } else {
        --k;
      }
      const auto c = static_cast<unsigned char>(chunk[i]);
      const unsigned char next = i + 1 < chunk.size() ? static_cast<unsigned char>(chunk[i + 1]) : 0;
      const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF5);
      const bool trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
      if (c >= '0' && c <= '9') {
        number += static_cast<char>(c);
      } else if (skipping) {
        skipping = false;
        minus = false;
        number.clear();
      } else if (c == '-') {
        if (!number.empty()) {
          emit();
          minus = true;
        } else {
          minus = !minus;
        }
      } else if (lead && trail) {
        if (!number.empty()) emit();
        minus = false;
        ++i;
      } else if (!number.empty()) {
        emit();
        minus = false;
      }
    }
    pos += n;
    if (skipping) {
      number.clear();
    } else if (number.size() > limit) {
      emit();
      skipping = true;
    }
  }
  if (!number.empty() && !skipping) {
    emit();
    minus = false;
  }
  r.minus = minus;
  return r;
}

}  // namespace sonalt::testutil
