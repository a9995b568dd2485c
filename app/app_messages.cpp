#include "app/app_messages.h"

namespace sonalt {

namespace {

std::string_view SourceText(AppMessageId id) {
  switch (id) {
    case AppMessageId::resolutionError: return "Resolution Error";
    case AppMessageId::comboStorageFailed: return "コンボボックス初期化のためのメモリ確保に失敗";
    case AppMessageId::notAllDigits: return "数字以外の文字があります。[%s]";
    case AppMessageId::frequencyAdded: return "[ %s ]を追加しました";
    case AppMessageId::addedHzSuffix: return " Hz を追加しました。";
    case AppMessageId::browseFolderTitle: return "フォルダを選択してください";
    case AppMessageId::stoppingWorker: return "スレッドを終了させます。";
    case AppMessageId::dropIgnored: return "フォルダと、ローカルのファイルでないものは無視しました。 件数: %s";
    case AppMessageId::noTimer: return "タイマーIDの取得に失敗";
    case AppMessageId::noAppFolder: return "※　アプリケーションフォルダが取得できません。\n";
    case AppMessageId::badAppFolder: return "※　アプリケーションフォルダが異常。Fold= \"%s\"\n";
    case AppMessageId::processingRf64Suffix: return " を処理中（WAVの4GiBを超えるのでRF64で書いています）";
  }
  return {};
}

}  // namespace

std::string_view Text(AppMessageId id) { return Translate(SourceText(id)); }

}  // namespace sonalt
