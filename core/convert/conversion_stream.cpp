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

ConversionProducer::ConversionProducer(const Conversion& c, const ConversionPlan& plan, ByteSource& source)
    : layout_(plan.Wave.Layout),
      choice_(c.Choice),
      bits_(c.OffsetBits),
      skip_(c.Skip),
      limit_(c.Length),
      source_(source) {
  assert(plan.Refusal == ConversionRefusal::none && "a producer for a planned conversion only");
  if (plan.Wave.Sizes) dataLength_ = plan.Wave.Sizes->DataLength;
  if (!dataLength_ && layout_.Form == Container::aiff) {
    containerCap_ = AiffUnknownDataSize(layout_.Format) - DataSizesOf(layout_.Format, 0, bits_).OffsetBytes;
  }
  headerBytes_ = WriteWaveHeader(layout_, header_);
}

std::uint64_t ConversionProducer::PlannedTotal() const {
  return layout_.DataSize ? headerBytes_ + *layout_.DataSize + TrailingBytes(layout_, *layout_.DataSize) : 0;
}

void ConversionProducer::BeginTail() {
  const DataSizes sizes = DataSizesOf(layout_.Format, taken_, bits_);
  tail_.fill(0);
  PutWordLE(tail_.data(), carry_);
  tailDataBytes_ = sizes.OffsetBytes + sizes.PadBytes;
  tailBytes_ = tailDataBytes_ + TrailingBytes(layout_, sizes.DataSize);
  assert(tailBytes_ <= tail_.size() && "a frame's padding at most");
  tailAt_ = 0;
  stage_ = Stage::tail;
}

std::uint64_t ConversionProducer::DataCap() const {
  if (dataLength_) return *dataLength_;
  return std::min(limit_.value_or(~std::uint64_t{0}), containerCap_);
}

std::size_t ConversionProducer::ProduceData(std::span<std::uint8_t> out) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), DataCap() - taken_));
  std::size_t got = 0;
  if (peek_ && want > 0) {
    out[0] = *peek_;
    peek_.reset();
    got = 1;
  }
  // A pipe gives what it has; keep reading until the span is full or the
  // source ends, so that spans stay whole for the writer.
  while (got < want) {
    const std::size_t n = source_.Read(out.subspan(got, want - got));
    if (n == 0) break;
    got += n;
  }
  const bool ended = got < want;
  if (ended && dataLength_) cutShort_ = true;
  if (bits_ != 0 && got > 0) carry_ = DelayBits(out.first(got), bits_, carry_);
  taken_ += got;
  if (!ended && taken_ == containerCap_ && containerCap_ < limit_.value_or(~std::uint64_t{0})) {
    std::uint8_t more = 0;
    pastLimit_ = source_.Read(std::span<std::uint8_t>(&more, 1)) == 1;
  }
  if (ended || taken_ == DataCap()) BeginTail();
  return got;
}

std::size_t ConversionProducer::Produce(std::span<std::uint8_t> out) {
  std::size_t given = 0;
  while (given < out.size() && stage_ != Stage::done) {
    const std::span<std::uint8_t> room = out.subspan(given);
    switch (stage_) {
      case Stage::skip:
        if (skip_ > 0 && source_.Skip(skip_) < skip_) {
          skippedPastEnd_ = true;
          stage_ = Stage::done;
          return 0;
        }
        // A stream's skip that takes all of it leaves nothing, as for a
        // file (an empty stream, as an empty file, even without a skip);
        // one byte read ahead tells.
        if (!dataLength_) {
          std::uint8_t first = 0;
          if (source_.Read(std::span<std::uint8_t>(&first, 1)) == 0) {
            skippedPastEnd_ = true;
            stage_ = Stage::done;
            return 0;
          }
          peek_ = first;
        }
        stage_ = Stage::header;
        break;
      case Stage::header: {
        const std::size_t n = std::min(room.size(), headerBytes_ - headerAt_);
        std::copy_n(header_.data() + headerAt_, n, room.data());
        headerAt_ += n;
        given += n;
        if (headerAt_ == headerBytes_) stage_ = Stage::data;
        produced_ += n;
        // The header's piece ends here: the data's reads then fill whole
        // spans of the caller's buffer.
        return given;
      }
      case Stage::data: {
        if (taken_ == DataCap()) {
          BeginTail();
          break;
        }
        const std::size_t n = ProduceData(room);
        given += n;
        produced_ += n;
        dataWritten_ += n;
        break;
      }
      case Stage::tail: {
        const std::size_t n = std::min(room.size(), tailBytes_ - tailAt_);
        std::copy_n(tail_.data() + tailAt_, n, room.data());
        dataWritten_ += std::min(tailAt_ + n, tailDataBytes_) - std::min(tailAt_, tailDataBytes_);
        tailAt_ += n;
        given += n;
        produced_ += n;
        if (tailAt_ == tailBytes_) stage_ = Stage::done;
        break;
      }
      case Stage::done:
        break;
    }
  }
  return given;
}

std::optional<ConversionProducer::InputRange> ConversionProducer::DirectRange(std::size_t max) const {
  if (stage_ != Stage::data || bits_ != 0 || peek_ || taken_ == DataCap() || max == 0) return std::nullopt;
  return InputRange{skip_ + taken_, static_cast<std::size_t>(std::min<std::uint64_t>(max, DataCap() - taken_))};
}

void ConversionProducer::TookDirect(std::size_t count) {
  assert(stage_ == Stage::data && count <= DataCap() - taken_ && "within the last direct range");
  taken_ += count;
  produced_ += count;
  dataWritten_ += count;
  if (taken_ == DataCap()) BeginTail();
}

void ConversionProducer::KeptOnly(std::uint64_t streamBytes) {
  assert(streamBytes >= headerBytes_ && "the header got in");
  stage_ = Stage::done;
  dataWritten_ = std::min(dataWritten_, streamBytes - headerBytes_);
}

bool ConversionProducer::FinalNeeded() const {
  return !layout_.DataSize || *layout_.DataSize != dataWritten_;
}

std::span<const std::uint8_t> ConversionProducer::FinalHeader() {
  assert(Done() && "the final header once everything is out");
  const WaveLayout final = DescribeWritten(layout_, dataWritten_, choice_);
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(final, h);
  assert(n == headerBytes_ && "the final header goes over the first");
  std::copy_n(h.data(), n, header_.data());
  return {header_.data(), n};
}

std::uint64_t ConversionProducer::FinalLength() const {
  const WaveLayout final = DescribeWritten(layout_, dataWritten_, choice_);
  const std::uint64_t data = final.DataSize.value_or(dataWritten_);
  return headerBytes_ + data + TrailingBytes(final, data);
}

}  // namespace sonalt
