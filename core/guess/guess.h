#pragma once
// The guess: which reading makes a byte range sound like a signal. It
// scores every reading (PCM 8-bit unsigned and signed, 16/24/32-bit signed,
// float 32/64, both byte orders; u-law; A-law; 1..8 channels; every byte
// alignment within a sample and bit phase within a byte; MS-ADPCM blocks of
// 1 and 2 channels) over a bounded set
// of windows spread over the range, so its cost does not grow with the
// range. It never reads a file: the caller reads the windows that
// GuessWindows names and passes their bytes.
//
// A reading's score is how much of the bytes' length the reading explains:
// 1 - (bits its prediction residuals need) / (bits the samples take), each
// channel predicted from its own past (first or second order, the cheaper),
// a sample quantum common to the whole window taken out first (24-bit data
// in 32-bit words), float samples outside an audio range charged in full.
// Audio read right is smooth and compresses; read wrong it turns to noise.

#include <cstdint>
#include <span>
#include <vector>

#include "core/guess/reading.h"

namespace sonalt {

struct ByteWindow {
  std::uint64_t Offset = 0;  // from the start of the range
  std::uint64_t Length = 0;
};

// Up to count windows of kGuessWindowBytes, evenly spread over a range of
// rangeBytes (one window of all of it when it is short).
inline constexpr unsigned kGuessWindows = 16;
inline constexpr std::uint64_t kGuessWindowBytes = 4096;
std::vector<ByteWindow> GuessWindows(std::uint64_t rangeBytes, unsigned count = kGuessWindows);

// Fewer bytes than this in all the windows together tell nothing.
inline constexpr std::uint64_t kGuessMinBytes = 256;

struct Hypothesis {
  sonalt::Reading Reading;
  double Score = 0;  // 0..1, higher is likelier
  // Bits per sample that the prediction saves over the samples' spread:
  // near 0 or below for data that is not smooth under the reading.
  double Smoothness = 0;
  // Smooth enough, its differences balanced and turning less often than
  // noise's: the reading sounds like a signal.
  bool Signal = false;
  // Its differences only climb, stand still or leave the float range (or
  // its MS-ADPCM blocks decode to no signal): a table or a structure
  // rather than a signal. Ranked after the rest.
  bool Structured = false;
};

struct Guess {
  bool Audio = false;  // the best hypothesis sounds like a signal
  std::vector<Hypothesis> Ranked;  // best first; empty when the range is too short
};

// Every bit phase; only readings on byte bounds (an eighth of the work); or
// those and the phase of 4 bits (a quarter: the scan's first look at a
// block, where a wide sample a few bits off still reads smooth at the
// nearer of the two).
enum class GuessPhases { all, byteAligned, coarse };

// windows[i] holds the bytes of GuessWindows(rangeBytes)[i] (a shorter one
// where the range ended early). rangeStart is where the range begins in the
// file: the readings' Skip counts from the file's start. top: how many
// hypotheses to return (all when 0).
// frames: when not 0, only readings whose frame (all channels) is F bytes
// with bit F - 1 set are scored (F up to 64): the scan's pre-filter names
// the frame lags where the bytes look smooth.
Guess GuessReadings(std::span<const std::span<const std::uint8_t>> windows, std::uint64_t rangeStart,
                    std::size_t top = 0, GuessPhases phases = GuessPhases::all, std::uint64_t frames = 0);

// The bytes from bit `phase` (0..7) of the stream on, one fewer: bit j of
// byte i is stream bit 8i + j, as the bit delay counts.
void ShiftBits(std::span<const std::uint8_t> bytes, unsigned phase, std::vector<std::uint8_t>& out);

// The same, told where each window lies in the range (where[i] for
// windows[i], as GuessWindows gave them): MS-ADPCM, whose blocks are told by
// where they start, is scored only then (never by the scan's quick looks).
Guess GuessReadings(std::span<const ByteWindow> where, std::span<const std::span<const std::uint8_t>> windows,
                    std::uint64_t rangeStart, std::size_t top = 0);

// The same for bytes at hand (tests; the preview's cursor window).
Guess GuessBytes(std::span<const std::uint8_t> bytes, std::uint64_t rangeStart = 0, std::size_t top = 0);

// One reading scored on bytes that begin at bytesStart in the file (its Skip
// and OffsetBits say where its samples sit there): the scan's check of the
// blocks at a region's ends. Audio: whether it sounds like a signal.
struct ReadingFit {
  double Score = 0;
  bool Audio = false;
  // Integer samples: the share of the values between each channel's least
  // and greatest high byte that occur. A signal passes through every value
  // on its way; a table or a record's field keeps to a few (1 for floats).
  double Fill = 1;
};
ReadingFit ScoreReading(const Reading& reading, std::span<const std::uint8_t> bytes, std::uint64_t bytesStart);

}  // namespace sonalt
