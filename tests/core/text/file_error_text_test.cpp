/*
 * Checks that FileErrorText gives the same message and result for a cause number as for a
 * FileException carrying it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/file_error_text.h"

namespace sonalt {
namespace {

using namespace std::string_view_literals;

TEST(FileErrorTextTest, PrefixAndTheCauseText) {
  struct Row {
    int cause;
    std::string_view text;
  };
  // 16 and -1 have no text of their own, yet still return 0 and get the prefix.
  constexpr Row kRows[] = {
      {1, "未定義エラー"sv},
      {2, "ファイル未定義"sv},
      {5, "ファイル アクセス禁止"sv},
      {11, "SHARE.EXE 未ロードまたは共有領域ロック済み"sv},
      {13, "ディスク フル"sv},
      {14, "ファイルの終わりに到達"sv},
      {15, "通常のファイルではありません (パイプ、デバイス、ソケット)"sv},
      {16, "Unknown Error"sv},
      {-1, "Unknown Error"sv},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.cause);
    // Starts non-empty, so a message appended to the old text instead of replacing it would fail
    // the comparison.
    std::string text = "before";
    EXPECT_EQ(FileErrorText(text, row.cause), 0);
    EXPECT_EQ(text, "ファイルをオープンできません\n" + std::string(row.text));
    std::string fromException;
    EXPECT_EQ(FileErrorText(fromException, FileException(row.cause, 0, "x")), 0);
    EXPECT_EQ(fromException, text);
  }
}

TEST(FileErrorTextTest, CauseNoneLeavesTheTextAsItWas) {
  std::string text = "what the caller held";
  EXPECT_EQ(FileErrorText(text, 0), 1);
  EXPECT_EQ(text, "what the caller held");
  // A default-constructed exception must act like cause 0.
  EXPECT_EQ(FileErrorText(text, FileException()), 1);
  EXPECT_EQ(text, "what the caller held");
}

}  // namespace
}  // namespace sonalt
