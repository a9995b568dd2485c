#include "core/text/file_error_text.h"

#include <array>

namespace sonalt {

namespace {

// Indexed by cause 1..15.
constexpr std::array<std::string_view, 16> kCauseTexts = {
    "",
    "未定義エラー",
    "ファイル未定義",
    "不正パス",
    "オープン ファイル数超過",
    "ファイル アクセス禁止",
    "不正ファイル ハンドル使用",
    "作業中のカレント ディレクトリの削除不可",
    "ディレクトリ フル",
    "ファイル ポインタ設定エラー",
    "ハードウェア エラー",
    "SHARE.EXE 未ロードまたは共有領域ロック済み",
    "ロック済み領域のロック要求",
    "ディスク フル",
    "ファイルの終わりに到達",
    "通常のファイルではありません (パイプ、デバイス、ソケット)",
};

}  // namespace

std::string_view FileCauseText(int cause) {
  if (cause < 1 || cause >= static_cast<int>(kCauseTexts.size())) return "Unknown Error";
  return kCauseTexts[static_cast<std::size_t>(cause)];
}

int FileErrorText(std::string& text, int cause) {
  if (cause == FileException::none) return 1;
  text.assign(kFileErrorPrefix);
  text.append(FileCauseText(cause));
  return 0;
}

int FileErrorText(std::string& text, const FileException& error) {
  return FileErrorText(text, error.cause);
}

}  // namespace sonalt
