#pragma once
// Random access to the data chunk of one raw-file conversion: the bytes
// that 実行 writes after the header at any data position, without writing
// them. The input bytes from the leading-delete count on are delayed with
// DelayBits on a copy; the bits pushed out and the zero padding follow, so
// the view's DataSize is the header's. The preview's overview and offset
// sweep read through it; a later stream producer in core/convert may
// replace it as the one source of these bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/convert/sizes.h"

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

struct ConversionView {
  std::uint32_t TopDeleteSize = 0;  // leading input bytes not copied
  std::uint32_t OffsetBits = 0;     // 0..16
  std::uint32_t BlockAlign = 1;     // 1, 2 or 4
};

class DataView {
 public:
  // source must outlive the view; its length must exceed TopDeleteSize.
  DataView(const ByteSource& source, const ConversionView& view);

  const ConversionSizes& Sizes() const { return sizes; }
  std::uint64_t DataSize() const { return sizes.DataSize; }
  std::uint64_t Frames() const { return sizes.DataSize / view.BlockAlign; }
  const ConversionView& View() const { return view; }

  // The data chunk's bytes [pos, pos + out.size()), clipped to DataSize;
  // the bytes given, or 0 when the input could not be read.
  std::size_t Read(std::uint64_t pos, std::span<std::uint8_t> out) const;
  // The same with the caller's scratch space, kept between calls.
  std::size_t Read(std::uint64_t pos, std::span<std::uint8_t> out, std::vector<std::uint8_t>& scratch) const;

  // The input position whose bits start data byte pos (before the delay).
  std::uint64_t InputPositionOf(std::uint64_t pos) const { return pos + view.TopDeleteSize; }

 private:
  const ByteSource& source;
  ConversionView view;
  ConversionSizes sizes;
};

}  // namespace sonalt::preview
