#include "core/textdecode/text_decoder.h"

// The parser: a chunk's bytes to samples by the byte rules (digits, '-',
// double-byte characters), through the vector kernel where it applies, in
// parts at numbers' ends, with the progress steps of the byte loop.

#include <algorithm>
#include <cstdio>
#include <future>
#include <new>
#include <system_error>

#include "core/text/sjis.h"
#include "core/text/trace.h"

namespace sonalt {

namespace {

constexpr bool IsDigitByte(std::uint8_t c) { return static_cast<std::uint8_t>(c - '0') < 10; }

}  // namespace

void TextDecoder::Progress(std::uint32_t i) {
  if (FileLength == 0) return;
  const double position =
      ProgBase + static_cast<double>(ReadTotal + i + 1) * ProgSpan / static_cast<double>(FileLength);
  const auto pos = static_cast<std::uint32_t>(std::clamp(position, 0.0, 4294967295.0));
  if (pos == ProgPos) return;
  if (window) window->SetPos(static_cast<int>(std::min<std::uint32_t>(pos, 0x7FFFFFFF)));
  ProgPos = pos;
  char line[48];
  std::snprintf(line, sizeof line, "●　ProgPos=[%u]\n", pos);
  TraceOut(line);
}

int TextDecoder::ParseTextBuff(std::uint32_t& CarryCount, std::uint32_t end, bool& SkipDigits) {
  const std::uint8_t* const buf = chunk;
  width = TextResolution == 8 ? 1 : 2;
  const std::uint32_t limit = TextResolution == 8 ? 3 : 5;
  SpanState state;
  state.digits = CarryCount;  // carried digits count as collected
  for (std::uint32_t k = 0; k < CarryCount; ++k) state.value = state.value * 10 + (buf[k] - '0');
  state.minus = MinusFlag;
  state.skipDigits = SkipDigits;

  // The chunk is cut into parts at numbers' ends (SplitChunk); every part
  // after the first is parsed on its own, on a thread of its own for large
  // chunks, and its samples follow the first part's.
  // Small chunks (tests, fuzzing) are cut too, and parsed here in turn, so
  // that the cuts meet every kind of input.
  const bool threads = PartsOnThreads && aheadBuff != nullptr && end - CarryCount >= kThreadedPartsFrom;
  bool cut = threads || aheadBuff == nullptr;
  // A part's samples and marks fit the room made here once (so a part
  // cannot fail for memory).
  for (unsigned n = 1; cut && n < kParseParts; ++n) {
    if (!partOut[n]) {
      try {
        partMarks[n].reserve(ReadBuffSize / kMarkSteps + 2);
      } catch (const std::bad_alloc&) {
        cut = false;
        break;
      }
      partOut[n].reset(new (std::nothrow) std::uint8_t[std::size_t{ReadBuffSize} + kPartSlack]);
    }
    cut = partOut[n] != nullptr;
  }
  ChunkPart parts[kParseParts];
  const unsigned count = cut ? SplitChunk(buf, CarryCount, end, parts) : 1;
  if (count == 1) parts[0] = {CarryCount, end, false};
  std::future<void> later[kParseParts];
  // A later part cannot show its progress steps while it is parsed (where
  // they fall depends on the steps before it): it marks every kMarkSteps-th
  // of its own steps, from which they are found once the steps before are
  // known (PartProgress).
  const auto parsePart = [this, buf, &parts, count](unsigned n) {
    SpanState& part = partState[n];
    part = SpanState{};
    part.minus = parts[n].minus;
    partMarks[n].clear();
    partK[n] = kMarkSteps - 1;
    SpanOut out{partOut[n].get(), 0, std::size_t{ReadBuffSize} + kPartSlack, true};
    partOk[n] = ParseSpan(buf, parts[n].begin, parts[n].end, part, out, n + 1 < count, kMarkSteps - 1, partK[n],
                           &partMarks[n]);
    partLen[n] = out.len;
  };
  if (threads) {
    for (unsigned n = 1; n < count; ++n) {
      try {
        later[n] = parsers[n - 1].Run([&parsePart, n] { parsePart(n); });
      } catch (const std::system_error&) {
        break;  // no thread to spare: parsed here below
      }
    }
  }

  // The first part writes into the output block and shows its progress
  // steps, every (T+1)-th from the chunk's start; the later parts' follow.
  SpanOut out{outBuff.get(), outLen, outRoom, false};
  const std::uint64_t T = std::min<std::uint64_t>(FileLength, end) / 10;
  std::uint64_t k = T;
  int ok = ParseSpan(buf, CarryCount, parts[0].end, state, out, count > 1, T, k, nullptr);
  outLen = out.len;
  for (unsigned n = 1; n < count; ++n) {
    if (later[n].valid()) {
      later[n].get();
    } else {
      parsePart(n);
    }
    if (ok != 0) ok = partOk[n] != 0 ? AppendSamples(partOut[n].get(), partLen[n]) : 0;
    if (ok == 0) break;
    // The step of the byte that ended the part before, then the part's.
    if (k == 0) {
      Progress(parts[n - 1].end);
      k = T;
    } else {
      --k;
    }
    k = PartProgress(buf, parts[n].begin, partMarks[n], partK[n], T, k);
    state = partState[n];
  }
  MinusFlag = state.minus;
  SkipDigits = state.skipDigits;

  if (ok == 0) {
    CarryCount = 0;
    SkipDigits = false;
    return 0;
  }
  if (SkipDigits) {
    // The chunk held nothing but the over-long number's continuation: it
    // was written once already; keep dropping its digits.
    CarryCount = 0;
    return 1;
  }
  if (state.digits > limit) {
    CarryCount = 0;
    SkipDigits = true;
    return ConvAndWriteTextData(MinusFlag);
  }
  CarryCount = state.digits;
  return 1;
}

unsigned TextDecoder::SplitChunk(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end,
                                 ChunkPart* parts) {
  // A part ends at the byte r that ends a number which began behind a
  // non-digit within the part (so it is a number of its own: neither
  // carried nor an over-long one's continuation, whatever came before),
  // and that number is the part's last sample. The byte loop reaches r, and
  // the byte behind it, from any state (no digit belongs to a double-byte
  // character): r resets the sign, to minus if it is a '-', and takes the
  // byte behind it along when the two make a double-byte character. The
  // next part starts behind them, with that sign and nothing else carried.
  unsigned count = 0;
  std::uint32_t begin = from;
  bool minus = false;  // the first part's start state is the chunk's
  for (unsigned n = 1; n < kParseParts; ++n) {
    const auto target = from + static_cast<std::uint32_t>((std::uint64_t{end - from} * n) / kParseParts);
    std::uint32_t j = std::max(begin, target);
    while (j + 1 < end && (IsDigitByte(buf[j]) || !IsDigitByte(buf[j + 1]))) ++j;
    std::uint32_t r = j + 1;
    while (r < end && IsDigitByte(buf[r])) ++r;
    if (r >= end) break;
    const bool pair = IsSjisLeadByte(buf[r]) && IsSjisTrailByte(buf[r + 1]);
    const std::uint32_t next = r + (pair ? 2 : 1);
    if (next >= end) break;
    parts[count++] = {begin, r, minus};
    begin = next;
    minus = buf[r] == '-';
  }
  parts[count++] = {begin, end, minus};
  return count;
}

int TextDecoder::ParseSpan(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end, SpanState& span,
                           SpanOut& sink, bool closed, std::uint64_t T, std::uint64_t& stepsLeft,
                           std::vector<std::uint32_t>* marks) {
  const bool eight = TextResolution == 8;
  const std::uint32_t limit = eight ? 3 : 5;
  std::uint32_t i = from;
  std::uint32_t digits = span.digits;
  // The number's value is built while its digits are scanned; only numbers
  // of at most limit digits use it, so wrapping beyond that is harmless.
  std::uint32_t value = span.value;
  bool minus = span.minus;
  bool SkipDigits = span.skipDigits;
  int ok = 1;
  // Progress is recomputed on every (T+1)-th step; k counts the steps left
  // before the next such step. Marks are taken in its place.
  std::uint64_t k = stepsLeft;
  const auto step = [this, marks](std::uint32_t at) {
    if (marks != nullptr) {
      marks->push_back(at);
    } else {
      Progress(at);
    }
  };

  // The output block is kept in locals here: stores through a byte pointer
  // would otherwise force the members to be reloaded after every sample.
  std::uint8_t* out = sink.data;  // another one after a block was sent
  std::size_t blockLen = sink.len;
  std::size_t blockRoom = sink.room;
  const std::size_t sampleBytes = eight ? 1 : 2;
  const auto emit = [&]() __attribute__((always_inline)) -> int {
    std::int32_t sample;
    if (digits > limit) {
      sample = eight ? (minus ? 0 : 255) : (minus ? -32768 : 32767);
    } else if (eight) {
      sample = minus ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(value, 255));
    } else {
      const auto v = static_cast<std::int32_t>(value);
      sample = std::clamp(minus ? -v : v, -32768, 32767);
    }
    if (blockLen + 2 > blockRoom) [[unlikely]] {
      // A part's own buffer holds a chunk's samples (they take no more
      // bytes than the text); it is never full.
      if (sink.own) return 0;
      outLen = blockLen;
      const int r = PutSampleSlow(sample);
      out = outBuff.get();
      blockLen = outLen;
      blockRoom = outRoom;
      return r;
    }
    out[blockLen] = static_cast<std::uint8_t>(sample);
    out[blockLen + 1] = static_cast<std::uint8_t>(sample >> 8);
    blockLen += sampleBytes;
    return 1;
  };
  const TextScanKernel kernel = ScanKernel;
  while (i < end) {
    if (kernel != nullptr && digits == 0 && !SkipDigits) {
      ScanState state{i, k, blockLen, minus};
      kernel(buf, end, out, blockRoom, eight, state);
      if (state.i != i) {
        i = state.i;
        k = state.k;
        blockLen = state.outLen;
        minus = state.minus;
        continue;
      }
    }
    const std::uint8_t c = buf[i];
    if (IsDigitByte(c)) {
      if (digits == 0) value = 0;
      std::uint32_t j = i;
      do {
        value = value * 10 + (buf[j] - '0');
        ++j;
      } while (j < end && IsDigitByte(buf[j]));
      // Each digit is one step.
      std::uint64_t steps = j - i;
      std::uint32_t at = i;
      while (steps > k) {
        at += static_cast<std::uint32_t>(k);
        step(at);
        steps -= k + 1;
        ++at;
        k = T;
      }
      k -= steps;
      digits += j - i;
      i = j;
      continue;
    }
    if (k == 0) {
      step(i);
      k = T;
    } else {
      --k;
    }
    if (SkipDigits) {
      // The first non-digit after an over-long number's continuation ends it
      // and has no effect of its own.
      SkipDigits = false;
      minus = false;
      digits = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      if (digits > 0) {
        ok = emit();
        minus = true;
        digits = 0;
      } else {
        minus = !minus;
      }
      ++i;
    } else if (IsSjisLeadByte(c) && IsSjisTrailByte(buf[i + 1])) {
      if (digits > 0) ok = emit();
      minus = false;
      digits = 0;
      i += 2;
    } else {
      if (digits > 0) {
        ok = emit();
        digits = 0;
        minus = false;
      }
      ++i;
    }
    if (ok == 0) break;
  }
  // A part that ends at a number's end writes that number as its last.
  if (ok != 0 && closed && digits > 0) ok = emit();
  if (closed) digits = 0;
  sink.data = out;
  sink.len = blockLen;
  sink.room = blockRoom;
  span = {digits, value, minus, SkipDigits};
  stepsLeft = k;
  return ok;
}

std::uint64_t TextDecoder::PartProgress(const std::uint8_t* buf, std::uint32_t begin,
                                        const std::vector<std::uint32_t>& marks, std::uint64_t partLeft,
                                        std::uint64_t T, std::uint64_t k) {
  // The part took marks.size() * kMarkSteps steps and kMarkSteps - 1 -
  // partLeft more. Its step s (from 0) is a progress step when s = k + j (T + 1);
  // mark m is its step (m + 1) kMarkSteps - 1, and the steps between two
  // marks are found by the byte loop's own stepping (a part starts no
  // over-long number's continuation, so every step is a digit, a '-', a
  // double-byte character or another byte).
  const std::uint64_t steps = marks.size() * kMarkSteps + (kMarkSteps - 1 - partLeft);
  for (std::uint64_t s = k; s < steps; s += T + 1) {
    const std::uint64_t m = (s + 1) / kMarkSteps;  // marks at or before s
    std::uint32_t at = begin;
    std::uint64_t from = 0;
    if (m > 0) {
      at = marks[m - 1];
      from = m * kMarkSteps - 1;
    }
    for (; from < s; ++from) {
      at += (IsSjisLeadByte(buf[at]) && IsSjisTrailByte(buf[at + 1])) ? 2 : 1;
    }
    Progress(at);
  }
  // The steps left after the part.
  if (steps <= k) return k - steps;
  return T - (steps - k - 1) % (T + 1);
}

int TextDecoder::ConvAndWriteTextData(std::uint32_t start, std::uint32_t digits, bool negative) {
  const std::uint32_t limit = TextResolution == 8 ? 3 : 5;
  if (digits > limit) return ConvAndWriteTextData(negative);
  std::int32_t value = 0;
  for (std::uint32_t k = 0; k < digits; ++k) value = value * 10 + (chunk[start + k] - '0');
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : std::min(value, 255));
  if (negative) value = -value;
  return WriteDataToFile(std::clamp(value, -32768, 32767));
}

int TextDecoder::ConvAndWriteTextData(bool negative) {
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : 255);
  return WriteDataToFile(negative ? -32768 : 32767);
}

}  // namespace sonalt
