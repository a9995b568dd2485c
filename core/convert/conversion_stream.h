#pragma once
// One conversion described once, and the one producer of its bytes: the
// header, then the input's bytes from the skip on, delayed, then the bits
// the delay pushed out and the padding. The one writer (conversion_writer.h)
// and the preview's players pull the bytes from here and only put them
// somewhere; where the input comes from is a ByteSource.
//
// A stream of unknown length gets the header of unknown sizes (wave_layout.h)
// and its tail once the source ends; a writer that can seek goes back and
// puts FinalHeader over the first one. Names, clashes, messages and
// progress are the callers'.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/wave/wave_layout.h"
#include "platform/sys/file.h"

namespace sonalt {

// What one conversion is, whatever it is written to.
struct Conversion {
  WaveFormat Format;
  unsigned OffsetBits = 0;                  // 0..16
  std::uint64_t Skip = 0;                   // leading input bytes not copied
  std::optional<std::uint64_t> Length;      // at most this many bytes after the skip; none: all
  ContainerChoice Choice = ContainerChoice::automatic;  // wav's RF64
  FileType Type = FileType::wav;

  bool operator==(const Conversion&) const = default;
};

enum class ConversionRefusal { none, format, offsetBits, skipBeyondInput, tooLargeForRiff, tooLargeForAiff };

struct ConversionPlan {
  WavePlan Wave;
  ConversionRefusal Refusal = ConversionRefusal::none;
  std::string Reason;  // the layout's words for a format or size refusal
};

// Plans the conversion of an input of inputSize bytes (none: a stream whose
// end is not known before it comes). A skip at or beyond a known size is
// refused; a stream's skip is taken as it comes.
ConversionPlan PlanConversion(const Conversion& conversion, std::optional<std::uint64_t> inputSize);

// Where the input's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to dest.size() bytes; fewer only at the end. Throws FileException.
  virtual std::size_t Read(std::span<std::uint8_t> dest) = 0;
  // Passes over count bytes (a seek, or reading and dropping them); returns
  // how many there were.
  virtual std::uint64_t Skip(std::uint64_t count);
};

// A source over an open File: the skip is a seek.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& input) : file(input) {}
  std::size_t Read(std::span<std::uint8_t> dest) override { return file.Read(dest.data(), dest.size()); }
  std::uint64_t Skip(std::uint64_t count) override;

 private:
  File& file;
};

class ConversionProducer {
 public:
  // 16 channels of 64-bit samples: the widest frame, so the most padding.
  static constexpr std::size_t kMaxFrameBytes = 128;

  // plan comes from PlanConversion for the same conversion, without a
  // refusal. Nothing is read before the first Produce.
  ConversionProducer(const Conversion& conversion, const ConversionPlan& plan, ByteSource& input);

  // Fills out from the start with the stream's next bytes and returns how
  // many; 0 once everything is out. Only the last call gives fewer than
  // out.size() bytes (besides the header's own piece, which ends at the
  // header's end so that data reads keep whole spans).
  std::size_t Produce(std::span<std::uint8_t> out);

  // The data's next input bytes, where they are the stream's bytes
  // unchanged (no delay): a writer that has the input at hand can put them
  // out from there instead of through Produce. Offset counts from where the
  // source stood when the producer began (before the skip); the source
  // itself is not moved, so before the next Produce the caller sets it at
  // the offset after what it took. None outside the data, with a delay, or
  // once the data is all taken (Produce then gives the tail).
  struct InputRange {
    std::uint64_t Offset = 0;
    std::size_t Count = 0;
  };
  std::optional<InputRange> DirectRange(std::size_t max) const;
  // count bytes of the last DirectRange, at most its Count, were put out.
  void TookDirect(std::size_t count);

  bool Done() const { return stage == Stage::done; }
  // The source ended within the skip or right at its end: nothing at all
  // was given (the skip is passed over before the header, so a stream's is
  // known first).
  bool SkippedPastEnd() const { return skippedPastEnd; }
  // The input ended before the planned length: the data is cut there and
  // the first header says more than was written.
  bool CutShort() const { return cutShort; }
  // An AIFF stream came to the most data its 32-bit sizes hold and its
  // source had more: the output is whole up to there, the rest not taken.
  bool PastContainerLimit() const { return pastLimit; }
  // Input bytes taken so far (after the skip).
  std::uint64_t InputBytes() const { return taken; }
  // Stream bytes given so far, header included.
  std::uint64_t Produced() const { return produced; }
  std::uint64_t PlannedTotal() const;  // header + data; 0 for a stream of unknown length

  // Ends the stream where it is (a stop asked for): nothing more is read,
  // and the final header describes the whole frames given.
  void Stop() { stage = Stage::done; }
  // Ends the stream as Stop does, where the output kept only its first
  // streamBytes (a write failed): the final header then describes the
  // whole frames of those. At least the header's bytes.
  void KeptOnly(std::uint64_t streamBytes);

  // The header as first written, and, once Done, the header that describes
  // what was given (same length: it goes over the first one), and the
  // stream's length for it. FinalNeeded tells whether they differ.
  std::span<const std::uint8_t> FirstHeader() const { return {header.data(), headerBytes}; }
  bool FinalNeeded() const;
  std::span<const std::uint8_t> FinalHeader();
  std::uint64_t FinalLength() const;

 private:
  enum class Stage { skip, header, data, tail, done };

  std::size_t ProduceData(std::span<std::uint8_t> out);
  void BeginTail();
  std::uint64_t DataCap() const;

  WaveLayout layout;
  ContainerChoice choice;
  unsigned bits;
  std::uint64_t skip;
  std::optional<std::uint64_t> dataLength;  // as planned; none: a stream
  std::optional<std::uint64_t> limit;       // a stream's --length
  std::uint64_t containerCap = ~std::uint64_t{0};  // an AIFF stream's 4 GiB
  ByteSource& source;
  Stage stage = Stage::skip;
  std::array<std::uint8_t, kMaxWaveHeaderBytes> header{};
  std::size_t headerBytes = 0;
  std::size_t headerAt = 0;
  std::uint16_t carry = 0;
  std::uint64_t taken = 0;
  std::uint64_t produced = 0;
  // The delay's 0..2 bytes, then zeros up to a frame, then AIFF's pad byte.
  std::array<std::uint8_t, 2 + kMaxFrameBytes + 1> tail{};
  std::size_t tailBytes = 0;
  std::size_t tailDataBytes = 0;  // of tailBytes, those in the data chunk
  std::size_t tailAt = 0;
  std::uint64_t dataWritten = 0;
  bool cutShort = false;
  bool pastLimit = false;
  bool skippedPastEnd = false;
  std::optional<std::uint8_t> peek;  // a stream's first byte after its skip
};

}  // namespace sonalt
