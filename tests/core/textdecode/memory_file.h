#pragma once
// Files for the tests: one over a byte vector, for feeding the decoder and
// catching its output without the disk, and real ones that fill up, fail a
// read or shrink while they are read.
//
// The vector one can fail loudly on its n-th read or write and can pretend
// to start far into a file (to reach the 4 GiB size limit without writing
// 4 GiB).

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/sys/file.h"

namespace sonalt::testutil {

class MemoryFile : public File {
 public:
  MemoryFile() = default;
  explicit MemoryFile(std::string_view text) : data(text.begin(), text.end()) {}

  bool Open(const std::string&, unsigned, FileException* = nullptr) override { return true; }
  std::size_t Read(void* buffer, std::size_t count) override {
    if (++reads == failOnRead) throw FileException(FileException::hardIO, 5, "memory");
    const std::size_t n = std::min<std::size_t>(count, data.size() - std::min<std::size_t>(pos, data.size()));
    if (n > 0) std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return n;
  }
  void Write(const void* buffer, std::size_t count) override {
    if (++writes == failOnWrite) throw FileException(FileException::diskFull, 28, "memory");
    if (data.size() < pos + count) data.resize(pos + count);
    std::memcpy(data.data() + pos, buffer, count);
    pos += count;
  }
  // Offsets count within data; offset0 only shifts the reported length and
  // position.
  std::uint64_t Seek(std::int64_t offset, SeekFrom from) override {
    const std::int64_t base = from == SeekFrom::begin     ? 0
                              : from == SeekFrom::current ? static_cast<std::int64_t>(pos)
                                                          : static_cast<std::int64_t>(data.size());
    pos = static_cast<std::size_t>(base + offset);
    return pos;
  }
  std::uint64_t GetLength() const override { return offset0 + data.size(); }
  std::uint64_t GetPosition() const override { return offset0 + pos; }
  void Close() override {}
  void Abort() noexcept override {}

  std::vector<std::uint8_t> data;
  std::size_t pos = 0;
  int reads = 0, writes = 0;
  int failOnRead = 0, failOnWrite = 0;  // 1-based; 0 never
  std::uint64_t offset0 = 0;            // where data starts in the pretended file
};

// A real file that reports a full disk on its n-th write.
class FullAfterWrites : public File {
 public:
  explicit FullAfterWrites(int n) : failAt(n) {}
  void Write(const void* buffer, std::size_t count) override {
    if (++writes == failAt) throw FileException(FileException::diskFull, 28, GetFilePath());
    File::Write(buffer, count);
  }

 private:
  int failAt, writes = 0;
};

// A real file whose n-th read fails as a disk would (EIO).
class FailsOnRead : public File {
 public:
  explicit FailsOnRead(int n) : failAt(n) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (++reads == failAt) throw FileException(FileException::hardIO, 5, GetFilePath());
    return File::Read(buffer, count);
  }

 private:
  int failAt, reads = 0;
};

// A real file that another program cuts to keep bytes right after our first
// read of it.
class ShrinksAfterRead : public File {
 public:
  explicit ShrinksAfterRead(std::uint64_t keep) : keepBytes(keep) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = File::Read(buffer, count);
    if (++reads == 1 && ::truncate(GetFilePath().c_str(), static_cast<off_t>(keepBytes)) != 0) {
      throw FileException(FileException::generic, errno, GetFilePath());
    }
    return n;
  }

 private:
  std::uint64_t keepBytes;
  int reads = 0;
};

}  // namespace sonalt::testutil
