// The data chunk read at any position equals what sonalt-cli convert
// writes, for the five panel states, bit offsets and leading-delete counts.
#include <gtest/gtest.h>

#include "core/preview/data_view.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

TEST(DataViewTest, EveryWindowOfTheDataIsWhatConvertWrites) {
  test::Converted converted;
  // 1001 bytes: an odd length, so states pad differently per skip.
  const test::Bytes input = test::TestBytes(1001, 7);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  for (const test::PanelCase& state : test::kPanelStates) {
    for (std::uint32_t bits : {0u, 1u, 7u, 8u, 9u, 15u, 16u}) {
      for (std::uint32_t skip : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(testing::Message() << state.Name << ", offset " << bits << ", skip " << skip);
        const test::Bytes& expected = converted.Data(state, bits, skip);
        const DataView view(source, {skip, bits, state.BlockAlign});
        ASSERT_EQ(view.DataSize(), expected.size());
        test::Bytes all(expected.size() + 9, 0xAA);
        ASSERT_EQ(view.Read(0, all), expected.size()) << "clipped to the data size";
        all.resize(expected.size());
        EXPECT_EQ(all, expected);
        // Windows that start at 0, 1, 2 (the delay's look-back), inside,
        // and in the pushed-out bits and padding at the end.
        const std::uint64_t n = expected.size();
        for (const auto& [pos, len] : {std::pair<std::uint64_t, std::size_t>{1, 5}, {2, 64}, {333, 100},
                                       {n - 7, 7}, {n - 3, 3}, {n - 1, 1}}) {
          test::Bytes window(len);
          ASSERT_EQ(view.Read(pos, window), len) << "at " << pos;
          EXPECT_TRUE(std::equal(window.begin(), window.end(), expected.begin() + static_cast<std::ptrdiff_t>(pos)))
              << "window at " << pos << " of " << len;
        }
        test::Bytes none(4);
        EXPECT_EQ(view.Read(n, none), 0u);
      }
    }
  }
}

TEST(DataViewTest, AFileReadsTheSameAsMemoryAndAShortFileIsAFailure) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(3000, 3);
  converted.SetInput(input);
  FileByteSource file(converted.InputPath());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Length(), input.size());
  const DataView view(file, {4, 11, 4});
  const test::Bytes& expected = converted.Data(test::kPanelStates[2], 11, 4);
  test::Bytes got(expected.size());
  ASSERT_EQ(view.Read(0, got), got.size());
  EXPECT_EQ(got, expected);

  // The file shrinks under the view: the read fails instead of inventing bytes.
  std::filesystem::resize_file(converted.InputPath(), 100);
  test::Bytes window(64);
  EXPECT_EQ(view.Read(500, window), 0u);
  EXPECT_FALSE(FileByteSource("/nonexistent/sonalt/input").IsOpen());
}

}  // namespace
}  // namespace sonalt::preview
