/*
 * Maps each message id to its Japanese or English source wording and passes that wording through
 * Translate, so callers name a message by id and get the text to show. Places marked %s are still
 * unfilled in the result; callers such as the drop handler fill them afterwards with FormatText.
 * Nothing here keeps state between calls.
 */
#include "app/app_messages.h"

namespace sonalt {

namespace {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler that checks enum switches report an id added without its text.
std::string_view SourceText(AppMessageId id) {
  switch (id) {
    case AppMessageId::resolutionError: return "Resolution Error";
    case AppMessageId::comboStorageFailed: return "コンボボックス初期化のためのメモリ確保に失敗";
    case AppMessageId::notAllDigits: return "数字以外の文字があります。[%s]";
    case AppMessageId::frequencyAdded: return "[ %s ]を追加しました";
    // Joined directly behind the number, so the leading space is part of the text.
    case AppMessageId::addedHzSuffix: return " Hz を追加しました。";
    case AppMessageId::browseFolderTitle: return "フォルダを選択してください";
    case AppMessageId::stoppingWorker: return "スレッドを終了させます。";
    // The count adds the non-local URLs to the paths that are not regular files: two such URLs and
    // one folder give 3.
    case AppMessageId::dropIgnored: return "フォルダと、ローカルのファイルでないものは無視しました。 件数: %s";
    case AppMessageId::noTimer: return "タイマーIDの取得に失敗";
    case AppMessageId::noAppFolder: return "※　アプリケーションフォルダが取得できません。\n";
    case AppMessageId::badAppFolder: return "※　アプリケーションフォルダが異常。Fold= \"%s\"\n";
    case AppMessageId::processingRf64Suffix: return " を処理中（WAVの4GiBを超えるのでRF64で書いています）";
    case AppMessageId::previewTitle: return "プレビュー";
    case AppMessageId::previewMenu: return "プレビュー(&P)\tCtrl+P";
    case AppMessageId::previewUnreadable: return "ファイルを読み込めません。[%s]";
    case AppMessageId::previewNoData: return "先頭削除バイト数より後ろにデータがありません。";
    case AppMessageId::previewTooLarge: return "この設定ではWAVファイルにできない大きさです。";
    case AppMessageId::previewUndecodable: return "ADPCMデータを復号できません。(%s)";
    case AppMessageId::previewNoFile: return "ファイルが選択されていません。";
    case AppMessageId::previewPlay: return "再生";
    case AppMessageId::previewStop: return "停止";
    case AppMessageId::previewLoop: return "表示範囲をループ";
    case AppMessageId::previewAudition: return "試聴";
    case AppMessageId::previewFile: return "ファイル:";
    case AppMessageId::previewSweepBits: return "ビット";
    case AppMessageId::previewSweepRow: return "バイト+%s";
    case AppMessageId::previewOverview: return "全体";
    case AppMessageId::previewWaveform: return "波形";
    case AppMessageId::previewSpectrogram: return "スペクトログラム";
    // Both places are a plain %s, so only their order tells the data position from the input file
    // position.
    case AppMessageId::previewBytes: return "データ位置 %s / 入力ファイル位置 %s";
    case AppMessageId::previewSweep: return "オフセット比較 (クリックで設定)";
    case AppMessageId::previewPosition: return "%s 秒  (%s / %s)";
    case AppMessageId::previewAxisTime: return "%s 秒 (%s)";
    case AppMessageId::guessTitle: return "形式の推測 (クリックで設定)";
    case AppMessageId::guessWorking: return "推測しています…";
    case AppMessageId::guessNoSignal: return "カーソル位置に信号らしい読み方はありません";
    case AppMessageId::guessScore: return "点数";
    case AppMessageId::guessReading: return "読み方";
    case AppMessageId::guessSkip: return "先頭削除";
    case AppMessageId::guessOffset: return "オフセット";
    case AppMessageId::guessPanelOnly: return "この読み方はパネルで設定できません。プレビューだけで表示・再生します";
    case AppMessageId::guessOverriding: return "パネルの設定の代わりにこの読み方で表示・再生しています。変換するコマンド:";
    case AppMessageId::guessBits: return "%sビット";
    case AppMessageId::guessChannels: return "%sch";
    case AppMessageId::guessSigned: return "符号付き";
    case AppMessageId::guessUnsigned: return "符号なし";
    case AppMessageId::guessLittle: return "リトル";
    case AppMessageId::guessBig: return "ビッグ";
    case AppMessageId::guessFloat: return "浮動小数点";
    case AppMessageId::scanTitle: return "領域 (音声をクリックで移動)";
    case AppMessageId::scanWorking: return "スキャンしています…";
    case AppMessageId::scanAudio: return "音声";
    case AppMessageId::scanZeros: return "ゼロ";
    case AppMessageId::scanText: return "テキスト";
    case AppMessageId::scanCompressed: return "圧縮・乱数";
    case AppMessageId::scanOther: return "その他";
    // With 音声, 0 and 4096 this reads "音声: 0 – 4096 バイト".
    case AppMessageId::scanRegion: return "%s: %s – %s バイト";
  }
  // Reached only by a value that is no enumerator, such as a cast integer; the source text is then
  // empty.
  return {};
}

}  // namespace

// Translate receives the unfilled pattern, %s included, so rewording a literal above also changes
// what it is asked to translate.
std::string_view Text(AppMessageId id) { return Translate(SourceText(id)); }

}  // namespace sonalt
