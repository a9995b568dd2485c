/*
 * Turns a message id into the text shown to the user. A private switch gives the Japanese source
 * text, Text() passes it through Translate, and TextWith() then fills the placeholder of the
 * result. Nothing is kept between calls here.
 */
#include "core/text/messages.h"

#include "platform/i18n/translation.h"

namespace sonalt {
namespace {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default label, which lets a compiler that checks enum switches report an id added without a
// text.
std::string_view SourceText(MessageId id) {
  switch (id) {
    case MessageId::noFiles: return "操作対象ファイルを選択してください";
    case MessageId::badFileList: return "ファイル名配列に異常があります";
    case MessageId::topDeleteTooLarge: return "先頭削除サイズ以下の大きさのファイルがあります";
    case MessageId::tooLargeForWav: return "WAVファイルにできない大きさのファイルがあります";
    case MessageId::diskFull: return "ディスクの空きがありません。終了します";
    case MessageId::runCompleted: return "実行完了しました";
    case MessageId::runAborted: return "強制終了しました";
    // The leading space separates this from the input's name in front of it.
    case MessageId::processingSuffix: return " を処理中";
    case MessageId::overwriteQuestion: return "[ %s ]\n同名のファイルがあります。上書きしますか？";
    // The line break and space at the end put the path that follows on a second line, indented by
    // one.
    case MessageId::noSerialName: return "※　連番ファイル名が作成できませんでした。\n ";
    case MessageId::outputIsInput: return "[ %s ]\n出力ファイルが入力ファイルと同じファイルです。このファイルは変換しません";
    case MessageId::noCopyBuffer: return "Cannot get memory area at OnBtnEXE";
    case MessageId::readFailed: return "ファイルの読み込みに失敗しました\n";
    // Ends in a space, so the cause continues on the same line; fileErrorPrefix ends in a line
    // break instead and puts its cause below.
    case MessageId::unexpectedError: return "予期しないエラーが発生しました\nエラー内容： ";
    case MessageId::abnormalBlockSize: return "ブロックデータサイズが異常です（%s）";
    case MessageId::badOffset: return "記録用オフセット値が不正です";
    case MessageId::offsetOutOfRange: return "記録用オフセット値が不正です [%s]\n";
    case MessageId::dwordConversionFailed: return "文字列からDWORDへの変換に失敗";
    case MessageId::frequencyInputError: return "Frequency input Error";
    case MessageId::textDecoded: return "◎ %s 個のファイルをデコード処理しました。";
    case MessageId::textFailed: return "※　%s 個のファイルのデコードに失敗しました。";
    case MessageId::decodeStopped: return "※　デコードを中止しました。";
    case MessageId::decodeFailed: return "※　デコードに失敗 FileName= \"%s\"\n";
    case MessageId::outputWriteFailed: return "※　ファイルのオープンに失敗。WriteName= \"%s\"\n";
    case MessageId::textFinished: return "終了しました。\n　[%s]個のデータを変換しました。";
    case MessageId::fileErrorPrefix: return "ファイルをオープンできません\n";
    // The cause texts hold no placeholder and no line break, so each can be appended to a prefix
    // as it stands.
    case MessageId::causeGeneric: return "未定義エラー";
    case MessageId::causeFileNotFound: return "ファイル未定義";
    case MessageId::causeBadPath: return "不正パス";
    case MessageId::causeTooManyOpenFiles: return "オープン ファイル数超過";
    case MessageId::causeAccessDenied: return "ファイル アクセス禁止";
    case MessageId::causeInvalidFile: return "不正ファイル ハンドル使用";
    case MessageId::causeRemoveCurrentDir: return "作業中のカレント ディレクトリの削除不可";
    case MessageId::causeDirectoryFull: return "ディレクトリ フル";
    case MessageId::causeBadSeek: return "ファイル ポインタ設定エラー";
    case MessageId::causeHardIO: return "ハードウェア エラー";
    case MessageId::causeSharingViolation: return "SHARE.EXE 未ロードまたは共有領域ロック済み";
    case MessageId::causeLockViolation: return "ロック済み領域のロック要求";
    case MessageId::causeDiskFull: return "ディスク フル";
    case MessageId::causeEndOfFile: return "ファイルの終わりに到達";
    case MessageId::causeNotRegularFile: return "通常のファイルではありません (パイプ、デバイス、ソケット)";
    case MessageId::causeUnknown: return "Unknown Error";
  }
  // Reached only by a value that is no enumerator, such as a cast integer; the empty view still
  // goes through Translate.
  return {};
}

}  // namespace

std::string_view Text(MessageId id) { return Translate(SourceText(id)); }

// The lookup comes before the argument is inserted, so the translation key still holds "%s" and
// one entry serves every argument: textDecoded with "3" is looked up once as a pattern, then
// filled.
std::string TextWith(MessageId id, std::string_view arg) { return FormatText(Text(id), {arg}); }

}  // namespace sonalt
