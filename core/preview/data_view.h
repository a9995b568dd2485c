#pragma once
// Random access to the data chunk of one raw-file conversion: the bytes
// 実行 and `convert` write after the header at any data position, without
// writing them. Each read runs the one producer of those bytes
// (core/convert/conversion_stream) from a little before the position, so
// what the preview shows and plays cannot differ from what is written; the
// overview, the offset sweep and the player read through it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/convert/conversion_stream.h"

namespace sonalt::preview {

// Input bytes at any position, from any thread at once.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Length() const = 0;
  // Reads out.size() bytes at pos (all of them lie inside Length); false
  // when the source could not deliver them.
  virtual bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : data(bytes) {}
  std::uint64_t Length() const override { return data.size(); }
  bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> data;
};

// A file read with pread, so threads share one descriptor.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::string& path);  // IsOpen() tells
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  bool IsOpen() const { return fd >= 0; }
  std::uint64_t Length() const override { return length; }
  bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const override;

 private:
  int fd = -1;
  std::uint64_t length = 0;
};

class DataView {
 public:
  // source must outlive the view. plan is PlanConversion(conversion,
  // source.Length()); with a refusal the view is empty.
  DataView(const ByteSource& source, const Conversion& conversion, const ConversionPlan& plan);
  // The same, planned here.
  DataView(const ByteSource& source, const Conversion& conversion);

  const DataSizes& Sizes() const { return sizes; }
  std::uint64_t DataSize() const { return sizes.DataSize; }
  // Whole padding units: sample frames, bytes for ADPCM.
  std::uint64_t Frames() const { return sizes.DataSize / frameBytes; }
  const Conversion& Describes() const { return conversion; }

  // The data chunk's bytes [pos, pos + out.size()), clipped to DataSize;
  // the bytes given, or 0 when the input could not be read.
  std::size_t Read(std::uint64_t pos, std::span<std::uint8_t> out) const;
  // The same; scratch is no longer needed and left as it is.
  std::size_t Read(std::uint64_t pos, std::span<std::uint8_t> out, std::vector<std::uint8_t>& scratch) const;

  // The input position whose bits start data byte pos (before the delay).
  std::uint64_t InputPositionOf(std::uint64_t pos) const { return pos + conversion.Skip; }

 private:
  const ByteSource& source;
  Conversion conversion;
  DataSizes sizes;
  WavePlan wave;
  std::uint32_t frameBytes = 1;
};

}  // namespace sonalt::preview
