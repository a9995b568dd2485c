#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/convert/run_checks.h"
#include "core/wave/wave_header.h"

namespace sonalt {
namespace {

FileInfo ListOf(std::initializer_list<std::uint64_t> sizes) {
  FileInfo info;
  int n = 0;
  for (const std::uint64_t size : sizes) {
    info.Paths.push_back("/d/f" + std::to_string(n++));
    info.Sizes.push_back(size);
  }
  info.Count = n;
  return info;
}

TEST(CheckRunFilesTest, RefusalsInTheirOrder) {
  constexpr std::uint64_t k4G = 4ull << 30;
  struct Row {
    std::initializer_list<std::uint64_t> sizes;
    std::uint32_t topDelete;
    std::uint32_t offsetBits;
    std::optional<std::string_view> expected;
  };
  const Row kRows[] = {
      {{10, 20}, 0, 0, std::nullopt},
      {{10, 20}, 9, 16, std::nullopt},
      {{10, 20}, 10, 0, "先頭削除サイズ以下の大きさのファイルがあります"},  // equal is refused
      {{10, k4G}, 0, 0, "WAVファイルにできない大きさのファイルがあります"},
      {{k4G, 5}, 5, 0, "先頭削除サイズ以下の大きさのファイルがあります"},  // the size check comes first
      {{0xFFFFFFFFull - 36}, 0, 0, std::nullopt},
      {{0xFFFFFFFFull - 36}, 0, 1, "WAVファイルにできない大きさのファイルがあります"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "first size " << *row.sizes.begin() << ", skip " << row.topDelete);
    EXPECT_EQ(CheckRunFiles(ListOf(row.sizes), row.topDelete, row.offsetBits, 1, kPcmBaseSize), row.expected);
  }

  FileInfo broken = ListOf({10, 20});
  broken.Count = 3;  // more than there are names
  broken.Sizes.push_back(30);
  EXPECT_EQ(CheckRunFiles(broken, 0, 0, 1, kPcmBaseSize), "ファイル名配列に異常があります");
  FileInfo sizeless = ListOf({10});
  sizeless.Paths.push_back("/d/no-size");
  sizeless.Count = 2;
  EXPECT_EQ(CheckRunFiles(sizeless, 0, 0, 1, kPcmBaseSize), "ファイル名配列に異常があります");
}

TEST(CheckDiskFreeTest, ComparesWithTheVolumesFreeBytes) {
  FileInfo info = ListOf({1, 1ull << 62});
  info.OutFolder = "/tmp";
  EXPECT_FALSE(CheckDiskFree(info, 0));
  EXPECT_TRUE(CheckDiskFree(info, 1));
  info.OutFolder = "/no/such/folder";  // a failed query never stops the run
  EXPECT_FALSE(CheckDiskFree(info, 1));
}

}  // namespace
}  // namespace sonalt
