/*
 * Turns a message id of the command line into the words shown to the user. An id passes through a
 * switch to its Japanese source text, and that text is handed to Translate, whose result goes back
 * to the caller. The %s marks are still in the text at that point, so the caller has to supply the
 * values, in the order the sentence names them. Help texts skip the switch, since their callers
 * bring the source text themselves. No state is kept between calls.
 */
#include "cli/cli_messages.h"

namespace sonalt::cli {

namespace {

// The returned view points at a string literal, so it stays valid for the whole run. Numbers have
// %s marks too, so they must already be text when they are filled in.
std::string_view SourceText(CliMessageId id) {
  // There is no default case, so a compiler's switch warning can name an enumerator that was added
  // without a text.
  switch (id) {
    case CliMessageId::outputExistsSkipped: return "sonalt-cli: %s は既に存在します。%s はスキップしました";
    case CliMessageId::textOutputExistsSkipped: return "sonalt-cli: %s は既に存在します。スキップしました";
    case CliMessageId::adpcmNeedsStereo:
      return "sonalt-cli: 4ビットはADPCMで、ステレオしかありません。--channels stereo か --bits 8|16 を指定してください";
    // The bounds are spelled out in the text and must change together with the accepted range.
    // Stereo 16 bit at 44100 Hz makes 44100 * 4 = 176400, which is inside; at 384000 Hz it makes
    // 1536000, which is outside.
    case CliMessageId::transferRateOutside:
      return "sonalt-cli: 転送レート %s が 1000..800000 の範囲外です。--byte-rate か別の --rate を指定してください";
    case CliMessageId::headerRefused: return "sonalt-cli: この設定はヘッダーに書けません";
    case CliMessageId::noReadBuffer: return "sonalt-cli: メモリ領域を確保できません";
    case CliMessageId::currentFolderUnreadable:
      return "sonalt-cli: カレントフォルダを読めません（%s）。出力フォルダを -o で指定してください";
    case CliMessageId::encodingBits: return "sonalt-cli: %s のサンプルは %s ビットです（--bits %s は使えません）";
    case CliMessageId::channelsOutside:
      return "sonalt-cli: --channels %s は使えません（stereo、mono、1..16 のどれか）";
    // A rate that fits 32 bits can still give a byte rate that does not: 4294967295 Hz in 16-bit
    // stereo is 17179869180 bytes a second.
    case CliMessageId::byteRateTooLarge:
      return "sonalt-cli: バイトレート %s が32ビットに収まりません。--byte-rate で指定してください";
    case CliMessageId::standardOutputOneInput: return "sonalt-cli: -o - で標準出力に書けるのは入力ひとつだけです";
    case CliMessageId::standardInputOnce: return "sonalt-cli: 標準入力 (-) は一度しか読めません";
    case CliMessageId::skipPastStreamEnd:
      return "sonalt-cli: 標準入力が先頭削除サイズ（%s バイト）までに終わりました。何も書いていません";
    case CliMessageId::pipeHeaderTooLarge:
      // On a pipe the header has gone out before the data and cannot be rewritten, so its size
      // stays too large when the input ends early.
      return "sonalt-cli: 入力が途中で終わりました。標準出力のヘッダは書いたデータより大きなサイズを示しています";
    case CliMessageId::writtenAsRf64: return "sonalt-cli: %s はWAVの4GiBを超えるのでRF64で書きます";
    case CliMessageId::notWavFile: return "sonalt-cli: %s を復元できません：%s";
    // From here to aiffNoSsnd the texts are bare reasons without the program's name, worded to fit
    // after the colon of notWavFile.
    case CliMessageId::wavNotWav:
      return "WAVでもAIFFでもありません（RIFF、RF64、BW64 とWAVE、FORM とAIFFかAIFCの見出しがありません）";
    case CliMessageId::wavNoDs64: return "RF64ファイルにサイズを示すds64チャンクがありません";
    // 16 bytes is the plain PCM layout: 2 + 2 + 4 + 4 + 2 + 2.
    case CliMessageId::wavBadFmt: return "fmtチャンクが16バイトより短いか途中で切れています";
    case CliMessageId::wavNoFmt: return "dataチャンクがfmtチャンクより前にあります";
    case CliMessageId::wavNoData: return "dataチャンクがありません";
    case CliMessageId::wavReadFailed: return "ファイルを最後まで読めませんでした";
    case CliMessageId::aiffBadComm: return "AIFFのCOMMチャンクが短すぎるか途中で切れています";
    case CliMessageId::aiffNoComm: return "AIFFファイルにCOMMチャンクがありません";
    case CliMessageId::aiffBadSsnd: return "AIFFのSSNDチャンクがオフセットとブロックサイズより短いか、オフセットがチャンクを超えています";
    case CliMessageId::aiffNoSsnd: return "AIFFファイルにSSNDチャンクがありません";
    case CliMessageId::tooLargeForAiff:
      return "sonalt-cli: AIFFファイルにできない大きさのファイルがあります（AIFFのサイズは32ビットで4GiBまで）。--container wav ならRF64で書けます";
    case CliMessageId::rf64NotForAiff: return "sonalt-cli: --rf64 はWAVの出力のためのもので、--container aiff とは使えません";
    // Unlike tooLargeForAiff, this is for a stream, whose length shows only as it is read, so part
    // of the output already exists.
    case CliMessageId::streamPastAiffLimit:
      return "sonalt-cli: 入力がAIFFの4GiBを超えたので、%s にはそこまでを書きました（残りは書いていません）。--container wav ならRF64で書けます";
    case CliMessageId::byteRateNotForAiff:
      return "sonalt-cli: AIFFファイルには転送レートの欄がありません。--byte-rate は --container wav でだけ使えます";
    case CliMessageId::restoreCutShort:
      return "sonalt-cli: %s のdataチャンクは途中で切れています。あるだけ（%s バイト）を復元しました";
    case CliMessageId::playing: return "%s を再生中";
    case CliMessageId::playStopped: return "sonalt-cli: 再生を中止しました";
    case CliMessageId::playRefused: return "sonalt-cli: この設定では %s を再生できません";
    case CliMessageId::cannotPlay: return "sonalt-cli: %s (%s)";
    // The first %s is the name already taken, the second the name used instead; outputNameTaken
    // keeps the same order.
    case CliMessageId::ownOutputKept:
      return "sonalt-cli: 警告: %s はこの実行で先に書き出したため残します。このファイルは %s に書き出します";
    case CliMessageId::guessTooShort:
      return "sonalt-cli: %s の範囲（%s バイト）は短すぎて読み方を推測できません";
    case CliMessageId::guessSignal: return "%s（%s バイト）: 信号らしい読み方があります（点数の高い順）";
    case CliMessageId::guessNoSignal: return "%s（%s バイト）: 信号らしい読み方はありません（点数の高い順）";
    case CliMessageId::guessWithFormat:
      return "sonalt-cli: --guess は形式をバイト列から選ぶので、%s とは使えません";
    case CliMessageId::guessNothingSounds:
      return "sonalt-cli: %s はどの読み方でも信号らしくありません。--guess を使わずに形式を指定してください";
    case CliMessageId::guessTaken: return "sonalt-cli: %s の推測: %s（点数 %s）";
    case CliMessageId::scanHeader: return "%s（%s バイト）";
    case CliMessageId::scanMinLengthBeyond:
      return "sonalt-cli: --min-length %s が %s の大きさ（%s バイト）を超えています";
    case CliMessageId::scanShrank:
      return "sonalt-cli: %s はスキャン中に短くなりました（%s バイトで終わりました）";
    case CliMessageId::usageUnknownArguments: return "sonalt-cli: 不明なオプションか余分な引数があります: %s";
    case CliMessageId::usageNoCommand: return "sonalt-cli: コマンドを指定してください（%s）";
    case CliMessageId::usageMissingArgument: return "sonalt-cli: 必要な引数がありません（%s）";
    case CliMessageId::usageBadValue: return "sonalt-cli: 値が正しくありません（%s）";
    case CliMessageId::usageValueCount: return "sonalt-cli: 値の個数が正しくありません（%s）";
    case CliMessageId::usageInvalid: return "sonalt-cli: コマンドラインが正しくありません（%s）";
    case CliMessageId::usageSeeHelp: return "詳しくは %s --help を実行してください";
    case CliMessageId::outputNameTaken:
      return "sonalt-cli: 警告: %s は書き出しの間に別の実行が作りました。このファイルは %s に書き出しました";
    case CliMessageId::runEndedWithFailures: return "sonalt-cli: 実行を終えました。書き出せなかったファイルがあります";
    // CauseWords picks this for EISDIR, and it is appended after a prefix, so it carries no
    // program name of its own.
    case CliMessageId::causeIsFolder: return "フォルダです（ファイルではありません）";
    case CliMessageId::rateZero: return "sonalt-cli: --rate 0 は使えません（1..4294967295 Hz）";
    case CliMessageId::rateTooLarge: return "sonalt-cli: --rate %s は大きすぎます（最大 4294967295 Hz）";
    // A start equal to the length is refused too: 5 seconds into a 5 second sound leaves nothing
    // to play.
    case CliMessageId::playStartBeyondEnd:
      return "sonalt-cli: --start %s 秒が音の長さ（%s 秒）以上です。再生するものがありません";
    case CliMessageId::standardOutputIsInput:
      return "sonalt-cli: 標準出力が入力 %s そのものです。何も書いていません";
    case CliMessageId::walkPassedSpecial: return "通常のファイルではないので飛ばしました";
    case CliMessageId::walkPassedFolderLink: return "フォルダへのシンボリックリンクはたどりません";
    case CliMessageId::walkFolderUnreadable: return "フォルダを読めません（%s）";
    case CliMessageId::outFileOneInput:
      return "-o %s はフォルダではありません。出力ファイルの名前にできるのは入力がひとつのときだけです（フォルダなら最後に / を付けてください）";
    case CliMessageId::dryRunNothingWritten: return "--dry-run: 何も書いていません";
    case CliMessageId::infoContainer: return "形式: %s、%s バイト";
    case CliMessageId::infoChunks: return "チャンク:  ID         位置        サイズ";
    case CliMessageId::infoFormat: return "サンプル: %s %s ビット、%s チャンネル、%s Hz、%s バイト/秒、ブロック %s";
    case CliMessageId::infoFrames: return "フレーム: %s（%s 秒）";
    // Takes the same three values in the same order as infoDataDiffers, so the two can be swapped
    // by id alone.
    case CliMessageId::infoDataAgrees: return "データ: 位置 %s、宣言 %s バイト、ファイルに %s バイト（一致）";
    case CliMessageId::infoDataDiffers: return "データ: 位置 %s、宣言 %s バイト、ファイルに %s バイト（一致しません）";
    case CliMessageId::infoNeedsLength:
      return "復元: dataの大きさが決まっていないので restore には元の長さを --length で指定してください";
    case CliMessageId::infoNoLength: return "復元: restore に --length は要りません（埋め草はデータと見分けられません）";
  }
  // Reached for a value without a case; Text then passes an empty view to Translate.
  return {};
}

}  // namespace

// Translate receives the Japanese text and not the id, so rewording a literal above also changes
// what it is asked for.
std::string_view Text(CliMessageId id) { return Translate(SourceText(id)); }

// Copies the result, so the caller owns the string.
std::string HelpText(std::string_view source) { return std::string(Translate(source)); }

// Both parameters have the same type, so swapped arguments still compile; the context comes first.
std::string HelpText(std::string_view context, std::string_view source) {
  return std::string(Translate(context, source));
}

}  // namespace sonalt::cli
