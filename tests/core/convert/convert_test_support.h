#pragma once
// Shared pieces of the conversion tests: a temporary folder, files of
// random bytes, a sink that records what the worker reports, a File that
// fails on its n-th read or write, and the independent formulation of the
// bit delay (the whole data as one bit stream behind OffsetBits zero bits).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/convert/conversion_writer.h"
#include "core/convert/file_conversion.h"
#include "platform/sys/file.h"

namespace sonalt::testing_support {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("sonalt_") + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(::getpid());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return (path / name).string(); }
  std::string Str() const { return path.string(); }

 private:
  std::filesystem::path path;
};

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t Dword(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The data as a bit stream (bit j of byte i is stream bit 8i + j) preceded
// by offsetBits zero bits; as many bytes as the data plus its tail.
inline Bytes StreamDelayed(const Bytes& data, unsigned offsetBits) {
  const std::size_t tail = offsetBits == 0 ? 0 : (offsetBits - 1) / 8 + 1;
  Bytes out(data.size() + tail, 0);
  for (std::size_t k = offsetBits; k < 8 * data.size() + offsetBits; ++k) {
    const std::size_t j = k - offsetBits;
    if ((data[j / 8] >> (j % 8)) & 1u) out[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
  }
  return out;
}

// Records the worker's reports; any thread.
class RecordingSink : public ConvertSink {
 public:
  void SetProgress(int position) override {
    std::lock_guard lock(mutex);
    progress.push_back(position);
    if (onProgress) onProgress(position);
  }
  void ShowMessage(std::string_view text) override {
    std::lock_guard lock(mutex);
    messages.emplace_back(text);
  }

  std::vector<int> progress;
  std::vector<std::string> messages;
  std::function<void(int)> onProgress;  // called on the worker's thread

 private:
  std::mutex mutex;
};

// A real file whose n-th Read or Write (counted from 1) fails: it throws
// with cause, or for a read, when shortRead is set, delivers half.
class FailingFile : public File {
 public:
  int failRead = 0;
  int failWrite = 0;
  bool shortRead = false;
  int cause = FileException::diskFull;
  int reads = 0;
  int writes = 0;

  std::size_t Read(void* buffer, std::size_t count) override {
    if (++reads == failRead) {
      if (!shortRead) throw FileException(cause, 0, GetFilePath());
      return File::Read(buffer, count / 2);
    }
    return File::Read(buffer, count);
  }
  void Write(const void* buffer, std::size_t count) override {
    if (++writes == failWrite) throw FileException(cause, 0, GetFilePath());
    File::Write(buffer, count);
  }
};

}  // namespace sonalt::testing_support
