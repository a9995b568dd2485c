/*
 * Checks the tests a run makes before it converts: whether the listed files can become WAVs at
 * all, and whether the output volume has room for them. CheckRunFiles judges the whole list and
 * gives back a message or nothing, while CheckDiskFree looks at one file by its index.
 * FreeSpaceBudget stands between TooLittleRoom and the system's answer and remembers it from one
 * file to the next, so its steps depend on their order. Free space mostly comes from lambdas,
 * which lets a test choose the answer and see whether it was asked for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string_view>

#include "core/convert/run_checks.h"
#include "core/wave/wave_header.h"

namespace sonalt {
namespace {

// Builds a consistent list, with Count equal to the number of names and sizes. The paths are made
// up and need not exist, since the checks go by the sizes given here.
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

// Mono 8 bit: one byte a frame, the 44-byte header; RIFF only.
Conversion RiffOnly(std::uint32_t skip, unsigned offsetBits) {
  Conversion c;
  c.Format = WaveFormat{SampleEncoding::pcm, 8, 1, 8000, std::nullopt};
  c.Skip = skip;
  c.OffsetBits = offsetBits;
  c.Choice = ContainerChoice::never;
  return c;
}

// The refusal as the user reads it.
std::optional<std::string_view> Shown(std::optional<MessageId> refusal) {
  // Comparing text instead of ids makes a failed row print the message itself; an empty optional
  // stands for a run that is let through.
  if (!refusal) return std::nullopt;
  return Text(*refusal);
}

TEST(CheckRunFilesTest, RefusalsInTheirOrder) {
  constexpr std::uint64_t k4G = 4ull << 30;
  struct Row {
    std::initializer_list<std::uint64_t> sizes;
    std::uint32_t topDelete;
    std::uint32_t offsetBits;
    std::optional<std::string_view> expected;
  };
  // The skip is compared with every file before any WAV size is judged, so {4 GiB, 5} with a skip
  // of 5 reports the second file. The largest data size is 0xFFFFFFFF - 36, as the RIFF size adds
  // 36; a delay of even one bit adds a tail byte and passes the limit.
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
    EXPECT_EQ(Shown(CheckRunFiles(ListOf(row.sizes), RiffOnly(row.topDelete, row.offsetBits))), row.expected);
  }

  Conversion rf64 = RiffOnly(0, 16);
  rf64.Choice = ContainerChoice::automatic;  // the dialog's: past the RIFF size as RF64
  EXPECT_EQ(Shown(CheckRunFiles(ListOf({10, 6 * k4G}), rf64)), std::nullopt);

  // Count must be covered by both lists: here there are three sizes but two names, below two names
  // but one size.
  FileInfo broken = ListOf({10, 20});
  broken.Count = 3;  // more than there are names
  broken.Sizes.push_back(30);
  EXPECT_EQ(Shown(CheckRunFiles(broken, RiffOnly(0, 0))), "ファイル名配列に異常があります");
  FileInfo sizeless = ListOf({10});
  sizeless.Paths.push_back("/d/no-size");
  sizeless.Count = 2;
  EXPECT_EQ(Shown(CheckRunFiles(sizeless, RiffOnly(0, 0))), "ファイル名配列に異常があります");
}

TEST(CheckDiskFreeTest, ComparesWithTheVolumesFreeBytes) {
  // The two sizes bracket any real volume: one byte fits, 2^62 bytes do not. The second argument
  // picks the file.
  FileInfo info = ListOf({1, 1ull << 62});
  info.OutFolder = "/tmp";
  EXPECT_FALSE(CheckDiskFree(info, 0));
  EXPECT_TRUE(CheckDiskFree(info, 1));
  info.OutFolder = "/no/such/folder";  // a failed query never stops the run
  EXPECT_FALSE(CheckDiskFree(info, 1));
}

TEST(CheckDiskFreeTest, EqualSizePasses) {
  const FileInfo info = ListOf({1000});
  struct Row {
    std::uint64_t free;
    bool refused;
  };
  constexpr Row kRows[] = {{999, true}, {1000, false}, {1001, false}, {0, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.free);
    const auto free = [&](const std::string&) { return std::optional<std::uint64_t>(row.free); };
    EXPECT_EQ(CheckDiskFree(info, 0, free), row.refused);
  }
  // Index 1 is past the single entry, so there is no size to compare and nothing is refused, even
  // with 0 bytes free.
  EXPECT_FALSE(CheckDiskFree(info, 1, [](const std::string&) { return std::optional<std::uint64_t>(0); }))
      << "outside the list";
}

// A run's files in order against a volume whose free bytes change under
// it: the system is asked again for a new folder, for a file that would
// use up the spare, and so before every refusal; between, the sizes let
// through are taken off the last answer.
TEST(FreeSpaceBudgetTest, AsksAgainBeforeAFileCouldFailToFit) {
  constexpr std::uint64_t kMiB = 1 << 20;
  constexpr std::uint64_t kSpare = FreeSpaceBudget::kSpareBytes;
  struct Step {
    const char* label;
    const char* folder;
    std::uint64_t needed;
    std::uint64_t systemFree;  // what the system answers if asked
    bool asked;
    bool refused;
  };
  // The steps share one budget and must run in this order. The second would be refused if it
  // asked, as the system then reports 0, so passing shows that the remembered answer was used.
  // Going to /b replaces the answer for /a, which is why the fourth step asks again.
  const Step kSteps[] = {
      {"the first file asks", "/a", 4096, kSpare + 100 * kMiB, true, false},
      {"small files go on the answer", "/a", 4096, 0, false, false},
      {"another folder asks", "/b", 4096, kSpare + 100 * kMiB, true, false},
      {"back in the first, asks again", "/a", 4096, kSpare + 100 * kMiB, true, false},
      {"a file that would eat the spare asks", "/a", 60 * kMiB, kSpare + 100 * kMiB, true, false},
      {"what was let through is counted", "/a", 30 * kMiB, kSpare + 100 * kMiB, true, false},
      {"a refusal rests on a fresh answer", "/a", 40 * kMiB, 39 * kMiB, true, true},
      {"and so does the next file", "/a", 4096, kSpare + 100 * kMiB, true, false},
  };
  std::uint64_t systemFree = 0;
  bool asked = false;
  bool fail = false;
  FreeSpaceBudget budget([&](const std::string&) -> std::optional<std::uint64_t> {
    // Set only when the budget really turns to the system, which tells a fresh answer from a
    // remembered one.
    asked = true;
    if (fail) return std::nullopt;
    return systemFree;
  });
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.label);
    systemFree = step.systemFree;
    asked = false;
    // For hands back the query for a file of this size, and TooLittleRoom calls it with the
    // folder. Both must get the same size, because the budget takes it off what it remembers.
    EXPECT_EQ(TooLittleRoom(step.folder, step.needed, budget.For(step.needed)), step.refused);
    EXPECT_EQ(asked, step.asked);
  }
  fail = true;
  // Without an answer the file is let through. The second pass shows that the failure was not
  // stored, since it asks again for the same folder and size.
  for (int i = 0; i < 2; ++i) {
    asked = false;
    EXPECT_FALSE(TooLittleRoom("/c", 4096, budget.For(4096)));
    EXPECT_TRUE(asked) << "a failed answer is never kept";
  }
  FreeSpaceBudget young([&](const std::string&) -> std::optional<std::uint64_t> {
    asked = true;
    // Ample for two files of one byte, so only the age of the answer can make the budget ask a
    // second time.
    return kSpare * 4;
  }, std::chrono::milliseconds(0));
  EXPECT_FALSE(TooLittleRoom("/a", 1, young.For(1)));
  // The age limit is 0 ms, so a short sleep is enough to make the first answer too old.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  asked = false;
  EXPECT_FALSE(TooLittleRoom("/a", 1, young.For(1)));
  EXPECT_TRUE(asked) << "an old answer is asked again";
}

}  // namespace
}  // namespace sonalt
