/*
 * Plans a conversion and then gives its output bytes on demand: header, input data, tail.
 * PlanConversion fixes the layout; ConversionProducer writes the header from it and moves through
 * its stages only forward, each Produce call resuming where the last one stopped. The delay's
 * carry runs through the data spans into the tail. Bytes taken and bytes written are counted
 * apart, so that after an early end the final header and length follow from what really came.
 */
#include "core/convert/conversion_stream.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/convert/bit_delay.h"
#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr std::size_t kSkipChunkBytes = 1 << 16;

}  // namespace

// The buffer never exceeds one chunk, so a long skip costs reads, not memory: 100000 bytes go as
// 65536 and then 34464 where the reads come full.
std::uint64_t ByteSource::Skip(std::uint64_t count) {
  std::vector<std::uint8_t> drop(static_cast<std::size_t>(std::min<std::uint64_t>(count, kSkipChunkBytes)));
  std::uint64_t passed = 0;
  while (passed < count) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count - passed, drop.size()));
    const std::size_t n = Read(std::span<std::uint8_t>(drop.data(), want));
    if (n == 0) break;  // the end; a pipe may give fewer before it
    passed += n;
  }
  return passed;
}

std::uint64_t FileSource::Skip(std::uint64_t count) {
  const std::uint64_t at = file.GetPosition();
  const std::uint64_t length = file.GetLength();
  // Compares with what is left before adding, so a huge count cannot wrap: at 90 of 100, a count
  // of 50 seeks to 100 and returns 10.
  const std::uint64_t to = length - at < count ? length : at + count;
  file.Seek(static_cast<std::int64_t>(to), File::SeekFrom::begin);
  return to - at;
}

ConversionPlan PlanConversion(const Conversion& c, std::optional<std::uint64_t> inputSize) {
  ConversionPlan plan;
  WaveRequest request;
  request.Format = c.Format;
  request.OffsetBits = c.OffsetBits;
  request.Choice = c.Choice;
  request.Type = c.Type;
  if (inputSize) {
    const auto copied = CopiedLength(*inputSize, c.Skip, c.Length);
    if (!copied) {
      plan.Wave.Layout.Format = c.Format;
      plan.Refusal = ConversionRefusal::skipBeyondInput;
      plan.Reason = "a skip of " + std::to_string(c.Skip) + " bytes leaves nothing of " +
                    std::to_string(*inputSize) + " bytes";
      return plan;
    }
    request.DataLength = *copied;
  }
  // A stream keeps its unknown size even with a length: it may end before.
  plan.Wave = PlanWave(request);
  plan.Reason = plan.Wave.Reason;
  switch (plan.Wave.Refusal) {
    case PlanRefusal::none: break;
    case PlanRefusal::format: plan.Refusal = ConversionRefusal::format; break;
    case PlanRefusal::offsetBits: plan.Refusal = ConversionRefusal::offsetBits; break;
    case PlanRefusal::tooLargeForRiff: plan.Refusal = ConversionRefusal::tooLargeForRiff; break;
    case PlanRefusal::tooLargeForAiff: plan.Refusal = ConversionRefusal::tooLargeForAiff; break;
  }
  return plan;
}

ConversionProducer::ConversionProducer(const Conversion& c, const ConversionPlan& plan, ByteSource& input)
    : layout(plan.Wave.Layout),
      choice(c.Choice),
      bits(c.OffsetBits),
      skip(c.Skip),
      limit(c.Length),
      source(input) {
  assert(plan.Refusal == ConversionRefusal::none && "a producer for a planned conversion only");
  if (plan.Wave.Sizes) dataLength = plan.Wave.Sizes->DataLength;
  // The cap leaves room for the bytes the delay pushes out, since they lie in the data chunk too.
  // Elsewhere it stays at all ones and does not bind.
  if (!dataLength && layout.Form == Container::aiff) {
    containerCap = AiffUnknownDataSize(layout.Format) - DataSizesOf(layout.Format, 0, bits).OffsetBytes;
  }
  headerBytes = WriteWaveHeader(layout, header);
}

std::uint64_t ConversionProducer::PlannedTotal() const {
  return layout.DataSize ? headerBytes + *layout.DataSize + TrailingBytes(layout, *layout.DataSize) : 0;
}

// Sizes the tail from the bytes taken, not from the plan, so a short input is still padded to a
// frame. Must run after the last data span, when the carry is final: a last byte 0xAB delayed by 4
// bits leaves 0x0A as the tail's first byte.
void ConversionProducer::BeginTail() {
  const DataSizes sizes = DataSizesOf(layout.Format, taken, bits);
  tail.fill(0);
  PutWordLE(tail.data(), carry);
  tailDataBytes = sizes.OffsetBytes + sizes.PadBytes;
  tailBytes = tailDataBytes + TrailingBytes(layout, sizes.DataSize);
  assert(tailBytes <= tail.size() && "a frame's padding at most");
  tailAt = 0;
  stage = Stage::tail;
}

std::uint64_t ConversionProducer::DataCap() const {
  if (dataLength) return *dataLength;
  return std::min(limit.value_or(~std::uint64_t{0}), containerCap);
}

std::size_t ConversionProducer::ProduceData(std::span<std::uint8_t> out) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), DataCap() - taken));
  std::size_t got = 0;
  // The byte read ahead goes out first and counts in got, so it is delayed and counted like the
  // rest.
  if (peek && want > 0) {
    out[0] = *peek;
    peek.reset();
    got = 1;
  }
  // A pipe gives what it has; keep reading until the span is full or the
  // source ends, so that spans stay whole for the writer.
  while (got < want) {
    const std::size_t n = source.Read(out.subspan(got, want - got));
    if (n == 0) break;
    got += n;
  }
  const bool ended = got < want;
  if (ended && dataLength) cutShort = true;
  if (bits != 0 && got > 0) carry = DelayBits(out.first(got), bits, carry);
  taken += got;
  // Where the container's cap and not the caller's limit stopped the data, one more byte is read
  // to tell whether the source had more; that byte is dropped.
  if (!ended && taken == containerCap && containerCap < limit.value_or(~std::uint64_t{0})) {
    std::uint8_t more = 0;
    pastLimit = source.Read(std::span<std::uint8_t>(&more, 1)) == 1;
  }
  if (ended || taken == DataCap()) BeginTail();
  return got;
}

std::size_t ConversionProducer::Produce(std::span<std::uint8_t> out) {
  std::size_t given = 0;
  while (given < out.size() && stage != Stage::done) {
    const std::span<std::uint8_t> room = out.subspan(given);
    switch (stage) {
      case Stage::skip:
        if (skip > 0 && source.Skip(skip) < skip) {
          skippedPastEnd = true;
          stage = Stage::done;
          return 0;
        }
        // A stream's skip that takes all of it leaves nothing, as for a
        // file (an empty stream, as an empty file, even without a skip);
        // one byte read ahead tells.
        if (!dataLength) {
          std::uint8_t first = 0;
          if (source.Read(std::span<std::uint8_t>(&first, 1)) == 0) {
            skippedPastEnd = true;
            stage = Stage::done;
            return 0;
          }
          peek = first;
        }
        stage = Stage::header;
        break;
      case Stage::header: {
        const std::size_t n = std::min(room.size(), headerBytes - headerAt);
        std::copy_n(header.data() + headerAt, n, room.data());
        headerAt += n;
        given += n;
        if (headerAt == headerBytes) stage = Stage::data;
        produced += n;
        // The header's piece ends here: the data's reads then fill whole
        // spans of the caller's buffer.
        return given;
      }
      case Stage::data: {
        // Reached only with a cap of 0, as with a stream's limit of 0; otherwise ProduceData or
        // TookDirect has already begun the tail.
        if (taken == DataCap()) {
          BeginTail();
          break;
        }
        const std::size_t n = ProduceData(room);
        given += n;
        produced += n;
        dataWritten += n;
        break;
      }
      case Stage::tail: {
        const std::size_t n = std::min(room.size(), tailBytes - tailAt);
        std::copy_n(tail.data() + tailAt, n, room.data());
        // Counts only the part inside the data chunk: with 3 of 4 tail bytes in it and 2 already
        // out, giving the last 2 adds min(4, 3) - min(2, 3) = 1.
        dataWritten += std::min(tailAt + n, tailDataBytes) - std::min(tailAt, tailDataBytes);
        tailAt += n;
        given += n;
        produced += n;
        if (tailAt == tailBytes) stage = Stage::done;
        break;
      }
      case Stage::done:
        break;
    }
  }
  return given;
}

std::optional<ConversionProducer::InputRange> ConversionProducer::DirectRange(std::size_t max) const {
  // A byte read ahead must first go out through Produce: a direct range would cover it, and
  // ProduceData would then give it again.
  if (stage != Stage::data || bits != 0 || peek || taken == DataCap() || max == 0) return std::nullopt;
  return InputRange{skip + taken, static_cast<std::size_t>(std::min<std::uint64_t>(max, DataCap() - taken))};
}

void ConversionProducer::TookDirect(std::size_t count) {
  assert(stage == Stage::data && count <= DataCap() - taken && "within the last direct range");
  taken += count;
  produced += count;
  dataWritten += count;
  if (taken == DataCap()) BeginTail();
}

void ConversionProducer::KeptOnly(std::uint64_t streamBytes) {
  assert(streamBytes >= headerBytes && "the header got in");
  stage = Stage::done;
  // With a 44-byte header and 1000 bytes kept, at most 956 are data; the minimum keeps bytes after
  // the data chunk out of the count.
  dataWritten = std::min(dataWritten, streamBytes - headerBytes);
}

bool ConversionProducer::FinalNeeded() const {
  return !layout.DataSize || *layout.DataSize != dataWritten;
}

// Overwrites the stored header, so FirstHeader gives this one afterwards. Its length must not
// change, as the data already stands right behind the first one.
std::span<const std::uint8_t> ConversionProducer::FinalHeader() {
  assert(Done() && "the final header once everything is out");
  const WaveLayout final = DescribeWritten(layout, dataWritten, choice);
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(final, h);
  assert(n == headerBytes && "the final header goes over the first");
  std::copy_n(h.data(), n, header.data());
  return {header.data(), n};
}

std::uint64_t ConversionProducer::FinalLength() const {
  const WaveLayout final = DescribeWritten(layout, dataWritten, choice);
  // The size the final header declares can be below dataWritten when the end fell inside a frame.
  const std::uint64_t data = final.DataSize.value_or(dataWritten);
  return headerBytes + data + TrailingBytes(final, data);
}

}  // namespace sonalt
