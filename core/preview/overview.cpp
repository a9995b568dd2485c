/*
 * Finds each pixel column's lowest and highest sample per channel by folding runs of frames into
 * cells that start empty. Frames reach the cells through OverviewBuilder, which tracks the stream
 * index of the next frame, cuts the input at column borders and hands each run to Run. For raw
 * data and for decoded sources alike, every thread fills a builder with cells for all the columns,
 * and the results are combined by minimum and maximum once the threads are joined. That makes the
 * order of merging irrelevant and lets two threads touch the same column. A failure in any thread
 * discards the whole result.
 */
#include "core/preview/overview.h"

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(__x86_64__)
#include <emmintrin.h>
// Left undefined elsewhere, so the #if tests below read it as 0 and ScalarRun does all the work.
// SSE2 is part of every x86-64, so no processor check is needed.
#define SONALT_SSE2 1
#endif

namespace sonalt::preview {

namespace {

constexpr std::size_t kReadBytes = 1 << 20;
// A decoding thread holds this, the player's read-ahead and its samples:
// with 8 threads the window stays within its memory.
constexpr std::size_t kDecodedReadBytes = 256 << 10;

// c * frames / columns overflows 64 bits for large files.
__extension__ typedef unsigned __int128 U128;

// Raw per-channel extremes of a run: 16-bit values, or unsigned bytes for
// 8 bits (converted once at the end of the run).
struct RunExtremes {
  // Sized for the 16 channels a SampleLayout may have; callers must keep to that limit, as nothing
  // here checks it.
  int lo[16];
  int hi[16];
};

void ScalarRun(const std::uint8_t* p, std::uint64_t frames, const SampleLayout& l, RunExtremes& r) {
  // Widens the extremes already in r rather than resetting them, so it can finish the frames
  // VectorRun left over. It takes any channel count.
  const std::uint32_t step = l.Bits / 8;
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (std::uint32_t ch = 0; ch < l.Channels; ++ch, p += step) {
      const int v = l.Bits == 8 ? p[0] : static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
      r.lo[ch] = std::min(r.lo[ch], v);
      r.hi[ch] = std::max(r.hi[ch], v);
    }
  }
}

#if SONALT_SSE2
// 16 bytes hold whole frames when the frame size divides 16; lane i of a
// vector then always belongs to channel i % channels.
std::uint64_t VectorRun(const std::uint8_t* p, std::uint64_t frames, const SampleLayout& l, RunExtremes& r) {
  const std::uint32_t fb = l.FrameBytes();
  // The return value is the number of frames taken from the front. Six 16-bit channels make
  // 12-byte frames, which do not divide 16, so lanes would change channel from one vector to the
  // next; 0 leaves such a run to ScalarRun.
  if (16 % fb != 0) return 0;
  const std::uint64_t vectors = frames * fb / 16;
  if (vectors < 2) return 0;
  const auto* v = reinterpret_cast<const __m128i*>(p);
  alignas(16) std::uint8_t lo8[16], hi8[16];
  alignas(16) std::int16_t lo16[8], hi16[8];
  if (l.Bits == 8) {
    // As unsigned bytes -1 is 255, the neutral start for a minimum. Two pairs of accumulators let
    // both loads of a pass proceed without waiting for each other.
    __m128i lo0 = _mm_set1_epi8(-1), hi0 = _mm_setzero_si128(), lo1 = lo0, hi1 = hi0;
    std::uint64_t i = 0;
    for (; i + 2 <= vectors; i += 2) {
      const __m128i a = _mm_loadu_si128(v + i), b = _mm_loadu_si128(v + i + 1);
      lo0 = _mm_min_epu8(lo0, a);
      hi0 = _mm_max_epu8(hi0, a);
      lo1 = _mm_min_epu8(lo1, b);
      hi1 = _mm_max_epu8(hi1, b);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(lo8), _mm_min_epu8(lo0, lo1));
    _mm_store_si128(reinterpret_cast<__m128i*>(hi8), _mm_max_epu8(hi0, hi1));
    for (int lane = 0; lane < 16; ++lane) {
      const std::uint32_t ch = static_cast<std::uint32_t>(lane) % l.Channels;
      r.lo[ch] = std::min<int>(r.lo[ch], lo8[lane]);
      r.hi[ch] = std::max<int>(r.hi[ch], hi8[lane]);
    }
    // i is even, so an odd last vector is left over along with any bytes after it. 100 stereo
    // 16-bit frames are 400 bytes or 25 vectors; the loop stops at 24 and 96 frames are reported,
    // leaving 4 for ScalarRun. The same sum ends the 16-bit branch.
    return i * 16 / fb;
  }
  __m128i lo0 = _mm_set1_epi16(INT16_MAX), hi0 = _mm_set1_epi16(INT16_MIN), lo1 = lo0, hi1 = hi0;
  std::uint64_t i = 0;
  for (; i + 2 <= vectors; i += 2) {
    const __m128i a = _mm_loadu_si128(v + i), b = _mm_loadu_si128(v + i + 1);
    lo0 = _mm_min_epi16(lo0, a);
    hi0 = _mm_max_epi16(hi0, a);
    lo1 = _mm_min_epi16(lo1, b);
    hi1 = _mm_max_epi16(hi1, b);
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(lo16), _mm_min_epi16(lo0, lo1));
  _mm_store_si128(reinterpret_cast<__m128i*>(hi16), _mm_max_epi16(hi0, hi1));
  for (int lane = 0; lane < 8; ++lane) {
    // For stereo, lanes 0, 2, 4 and 6 fold into channel 0 and the odd ones into channel 1.
    const std::uint32_t ch = static_cast<std::uint32_t>(lane) % l.Channels;
    r.lo[ch] = std::min<int>(r.lo[ch], lo16[lane]);
    r.hi[ch] = std::max<int>(r.hi[ch], hi16[lane]);
  }
  return i * 16 / fb;
}
#endif

// Folds a run that lies inside one column into that column's cells, one per channel starting at
// cells. The extremes are gathered in locals first, in the sample's own scale.
void Run(const std::uint8_t* p, std::uint64_t frames, const SampleLayout& l, MinMax* cells) {
  RunExtremes r;
  for (std::uint32_t ch = 0; ch < l.Channels; ++ch) {
    r.lo[ch] = l.Bits == 8 ? 255 : INT16_MAX;
    r.hi[ch] = l.Bits == 8 ? 0 : INT16_MIN;
  }
  std::uint64_t done = 0;
#if SONALT_SSE2
  done = VectorRun(p, frames, l, r);
#endif
  ScalarRun(p + done * l.FrameBytes(), frames - done, l, r);
  for (std::uint32_t ch = 0; ch < l.Channels; ++ch) {
    // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, so the scaled values fit 16
    // bits. The mapping keeps order, so scaling just the two extremes gives the same answer as
    // scaling each sample.
    const int lo = l.Bits == 8 ? (r.lo[ch] - 128) * 256 : r.lo[ch];
    const int hi = l.Bits == 8 ? (r.hi[ch] - 128) * 256 : r.hi[ch];
    cells[ch].Min = static_cast<std::int16_t>(std::min<int>(cells[ch].Min, lo));
    cells[ch].Max = static_cast<std::int16_t>(std::max<int>(cells[ch].Max, hi));
  }
}

}  // namespace

std::uint64_t ColumnStart(std::uint64_t totalFrames, std::uint32_t columns, std::uint32_t c) {
  if (columns == 0) return 0;
  // Rounds down: 10 frames in 4 columns start at 0, 2, 5 and 7. With more columns than frames,
  // neighbours share a start and the earlier ones are empty.
  return static_cast<std::uint64_t>(static_cast<U128>(c) * totalFrames / columns);
}

OverviewBuilder::OverviewBuilder(SampleLayout l, std::uint64_t totalFrames, std::uint32_t columns,
                                 std::uint64_t firstFrame)
    : layout(l), total(totalFrames), first(firstFrame), frame(firstFrame) {
  overview.Columns = columns;
  overview.Channels = l.Channels;
  overview.Cells.assign(static_cast<std::size_t>(columns) * l.Channels, MinMax{});
}

void OverviewBuilder::AddFrames(const std::uint8_t* p, std::uint64_t frames) {
  const std::uint32_t n = overview.Columns;
  if (n == 0 || total == 0) return;
  // Frames beyond the total belong to no column and are dropped. The test also keeps the
  // subtraction from wrapping when SkipTo has moved past the end.
  frames = std::min(frames, total > frame ? total - frame : 0);
  // A first guess, which rounding can leave too low: of 10 frames in 4 columns, frame 2 gives 2 *
  // 4 / 10 = 0, yet column 1 starts at 2. The loops below step to the last column starting at or
  // before frame, which also passes over empty columns.
  auto c = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(static_cast<U128>(frame) * n / total), n - 1));
  while (frames > 0) {
    while (c + 1 < n && ColumnStart(total, n, c + 1) <= frame) ++c;
    while (c > 0 && ColumnStart(total, n, c) > frame) --c;
    const std::uint64_t end = c + 1 < n ? ColumnStart(total, n, c + 1) : total;
    // The column found holds frame, so end is beyond it and run is at least 1; the loop therefore
    // finishes.
    const std::uint64_t run = std::min(frames, end - frame);
    Run(p, run, layout, &overview.Cells[static_cast<std::size_t>(c) * layout.Channels]);
    p += run * layout.FrameBytes();
    frame += run;
    frames -= run;
  }
}

void OverviewBuilder::Add(std::span<const std::uint8_t> bytes) {
  const std::size_t fb = layout.FrameBytes();
  if (!partial.empty()) {
    // Completes the cut frame first. With 4-byte frames, chunks of 6 and 6 bytes give one frame
    // and 2 bytes kept, then 2 bytes to complete the second frame and a whole third one.
    const std::size_t need = std::min(fb - partial.size(), bytes.size());
    partial.insert(partial.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(need));
    bytes = bytes.subspan(need);
    // The chunk was too short to complete the frame; its bytes are kept for the next call.
    if (partial.size() < fb) return;
    AddFrames(partial.data(), 1);
    partial.clear();
  }
  const std::size_t whole = bytes.size() / fb;
  AddFrames(bytes.data(), whole);
  partial.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole * fb), bytes.end());
}

void OverviewBuilder::SkipTo(std::uint64_t next) {
  partial.clear();
  // Never moves back, so a target already passed changes nothing but the dropped cut frame.
  frame = std::max(frame, next);
}

void OverviewBuilder::Merge(const Overview& other) {
  // An empty cell holds INT16_MAX and INT16_MIN, so merging it changes nothing.
  for (std::size_t i = 0; i < overview.Cells.size() && i < other.Cells.size(); ++i) {
    overview.Cells[i].Min = std::min(overview.Cells[i].Min, other.Cells[i].Min);
    overview.Cells[i].Max = std::max(overview.Cells[i].Max, other.Cells[i].Max);
  }
}

Overview ComputeOverview(const DataView& data, SampleLayout layout, std::uint32_t columns, unsigned threads) {
  const std::uint64_t fb = layout.FrameBytes();
  const std::uint64_t total = data.DataSize() / fb;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // At most one thread per column, so each has at least one column of its own; the inner maximum
  // keeps the range valid for zero columns.
  threads = static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, std::max<std::uint32_t>(columns, 1)));
  // Few frames: one thread, no start-up cost.
  if (total * fb < 4 * kReadBytes) threads = 1;

  std::vector<OverviewBuilder> parts;
  // One char per thread, not vector<bool>, whose packed bits would make threads write the same
  // byte.
  std::vector<char> failed(threads, 0);
  for (unsigned t = 0; t < threads; ++t) {
    const auto c0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(columns) * t / threads);
    // All builders are in place before a thread starts, so the vector cannot move them while they
    // are in use.
    parts.emplace_back(layout, total, columns, ColumnStart(total, columns, c0));
  }
  auto work = [&](unsigned t) {
    const auto c1 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(columns) * (t + 1) / threads);
    // Threads meet at column starts: 10 columns on 4 threads begin at columns 0, 2, 5 and 7.
    const std::uint64_t endFrame = c1 >= columns ? total : ColumnStart(total, columns, c1);
    std::vector<std::uint8_t> buffer(kReadBytes / fb * fb), scratch;
    // Must be the same frame the thread's builder was constructed with, since Add takes its
    // position from the builder alone.
    std::uint64_t f = ColumnStart(total, columns, static_cast<std::uint32_t>(static_cast<std::uint64_t>(columns) * t / threads));
    while (f < endFrame) {
      const std::uint64_t n = std::min<std::uint64_t>(buffer.size() / fb, endFrame - f);
      const std::size_t got = data.Read(f * fb, std::span(buffer).first(static_cast<std::size_t>(n * fb)), scratch);
      if (got != n * fb) {
        failed[t] = 1;
        return;
      }
      parts[t].Add(std::span(buffer).first(got));
      f += n;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
  // The calling thread does the first share itself, so only threads - 1 are started.
  work(0);
  for (auto& th : pool) th.join();
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return {};
  for (unsigned t = 1; t < threads; ++t) parts[0].Merge(parts[t].Result());
  return parts[0].Result();
}

namespace {

constexpr std::uint16_t kTagAdpcm = 2;

// Reads up to 4 bytes, lowest first. The caller makes sure that they lie inside b.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Frames [First, End) of the stream.
struct Piece {
  std::uint64_t First = 0;
  std::uint64_t End = 0;
};

// Each thread's pieces, in order; builds one overview of them all.
std::optional<Overview> Decode(const SourceOpener& open, const std::vector<std::vector<Piece>>& plan,
                               std::uint32_t columns, const GiveUp& giveUp) {
  const std::size_t threads = plan.size();
  std::vector<std::optional<Overview>> parts(threads);
  // Every early return leaves the thread's slot in parts without a value, which is how failure or
  // giving up is seen after the joins.
  auto work = [&](std::size_t t) {
    std::unique_ptr<PlaySource> source = open();
    if (!source) return;
    const PlayFormat f = source->Format();
    // The builder can read just these formats, and RunExtremes has room for 16 channels.
    if (f.Encoding != PlayEncoding::pcm || (f.Bits != 8 && f.Bits != 16) || f.Channels == 0 || f.Channels > 16) return;
    const std::size_t fb = f.FrameBytes();
    OverviewBuilder builder({f.Channels, f.Bits}, source->Frames(), columns, plan[t].empty() ? 0 : plan[t].front().First);
    std::vector<std::uint8_t> chunk(kDecodedReadBytes / fb * fb);
    for (const Piece& piece : plan[t]) {
      if (!source->Seek(piece.First)) return;
      // Source and builder must move together, or the decoded frames would be credited to the
      // wrong columns.
      builder.SkipTo(piece.First);
      for (std::uint64_t at = piece.First; at < piece.End;) {
        if (giveUp && giveUp()) return;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.End - at, chunk.size() / fb)) * fb;
        const std::size_t got = source->Read(std::span(chunk).first(want));
        // The stream ended before the piece did, so the columns would be incomplete.
        if (got == 0) return;
        builder.Add(std::span(chunk).first(got));
        at += got / fb;
      }
    }
    parts[t] = builder.Result();
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  if (threads > 0) work(0);
  for (auto& th : pool) th.join();
  if (threads == 0 || std::find(parts.begin(), parts.end(), std::nullopt) != parts.end()) return std::nullopt;
  Overview& out = *parts[0];
  for (std::size_t t = 1; t < threads; ++t) {
    for (std::size_t i = 0; i < out.Cells.size(); ++i) {
      out.Cells[i].Min = std::min(out.Cells[i].Min, parts[t]->Cells[i].Min);
      out.Cells[i].Max = std::max(out.Cells[i].Max, parts[t]->Cells[i].Max);
    }
  }
  // out is a reference, so without the move the cells would be copied.
  return std::move(out);
}

unsigned ThreadsFor(unsigned threads, std::uint64_t pieces) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // 3 pieces with 8 threads give 3, and no pieces still give 1.
  return static_cast<unsigned>(std::clamp<std::uint64_t>(pieces, 1, threads));
}

// Contiguous runs of pieces, one for each thread.
std::vector<std::vector<Piece>> Deal(const std::vector<Piece>& pieces, unsigned threads) {
  std::vector<std::vector<Piece>> plan(threads);
  for (unsigned t = 0; t < threads; ++t) {
    // 10 pieces on 4 threads are cut at 0, 2, 5, 7 and 10. Each thread's pieces stay ascending, as
    // SkipTo needs.
    const std::size_t a = pieces.size() * t / threads, b = pieces.size() * (t + 1) / threads;
    plan[t].assign(pieces.begin() + static_cast<std::ptrdiff_t>(a), pieces.begin() + static_cast<std::ptrdiff_t>(b));
  }
  return plan;
}

}  // namespace

std::uint32_t DecodeBlockFrames(std::span<const std::uint8_t> header) {
  // RIFF size WAVE, then chunks of id, size and body (padded to even).
  for (std::size_t at = 12; at + 8 <= header.size();) {
    const std::uint32_t size = Le(header, at + 4, 4);
    if (std::memcmp(&header[at], "fmt ", 4) == 0) {
      const std::size_t body = at + 8;
      // The samples per block are the two bytes at offset 18 of the body, hence at least 20 bytes.
      if (size < 20 || body + 20 > header.size() || Le(header, body, 2) != kTagAdpcm) return 1;
      // Callers divide by the result, so a stored 0 becomes 1.
      return std::max<std::uint32_t>(Le(header, body + 18, 2), 1);
    }
    // A body of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return 1;
}

namespace {

struct DecodedShape {
  std::uint64_t Frames;
  std::uint64_t BlockFrames;
};

// The frames and the decoder's block of the stream open gives, from one
// source opened and closed again.
std::optional<DecodedShape> ShapeOf(const SourceOpener& open) {
  const std::unique_ptr<PlaySource> first = open();
  if (!first) return std::nullopt;
  return DecodedShape{first->Frames(), DecodeBlockFrames(first->HeaderBytes())};
}

}  // namespace

std::optional<Overview> ComputeDecodedOverview(const SourceOpener& open, std::uint32_t columns, unsigned threads,
                                               const GiveUp& giveUp) {
  const std::optional<DecodedShape> shape = ShapeOf(open);
  if (!shape) return std::nullopt;
  const std::uint64_t total = shape->Frames;
  const std::uint64_t block = shape->BlockFrames;
  // Rounded up to count a short last block. 10000 frames in blocks of 1012 are 10 blocks; 4
  // threads start at blocks 0, 2, 5 and 7, that is frames 0, 2024, 5060 and 7084, and the last end
  // is cut to 10000. These borders can fall inside a column, which the merge in Decode allows for.
  const std::uint64_t blocks = (total + block - 1) / block;
  threads = ThreadsFor(threads, blocks);
  std::vector<Piece> pieces;
  for (unsigned t = 0; t < threads; ++t) {
    pieces.push_back({std::min(total, blocks * t / threads * block), std::min(total, blocks * (t + 1) / threads * block)});
  }
  return Decode(open, Deal(pieces, threads), columns, giveUp);
}

std::optional<Overview> ComputeSampledDecodedOverview(const SourceOpener& open, std::uint32_t columns,
                                                      std::uint32_t blocksPerColumn, unsigned threads,
                                                      const GiveUp& giveUp) {
  const std::optional<DecodedShape> shape = ShapeOf(open);
  if (!shape) return std::nullopt;
  const std::uint64_t total = shape->Frames;
  const std::uint64_t block = shape->BlockFrames;
  blocksPerColumn = std::max(blocksPerColumn, 1u);
  std::vector<Piece> pieces;
  for (std::uint32_t c = 0; c < columns && total > 0; ++c) {
    const std::uint64_t s = ColumnStart(total, columns, c);
    const std::uint64_t e = c + 1 < columns ? ColumnStart(total, columns, c + 1) : total;
    for (std::uint32_t k = 0; k < blocksPerColumn && s < e; ++k) {
      // Spreads the spots evenly, then rounds each down to its block's start. For column [2500,
      // 7500), blocks of 1000 and 2 per column, the spots 2500 and 5000 give blocks at 2000 and
      // 5000. Frames 2000 to 2499 belong to earlier columns, and the builder puts them there.
      const std::uint64_t start = (s + static_cast<std::uint64_t>(static_cast<U128>(e - s) * k / blocksPerColumn)) / block * block;
      // Starts never decrease and are multiples of block, so this one is the block just taken.
      // Columns narrower than a block share it, and each column that holds frames still gets at
      // least its first one.
      if (!pieces.empty() && start < pieces.back().End) continue;
      pieces.push_back({start, std::min(total, start + block)});
    }
  }
  return Decode(open, Deal(pieces, ThreadsFor(threads, pieces.size())), columns, giveUp);
}

}  // namespace sonalt::preview
