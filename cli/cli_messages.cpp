#include "cli/cli_messages.h"

namespace sonalt::cli {

namespace {

std::string_view SourceText(CliMessageId id) {
  switch (id) {
    case CliMessageId::outputExistsSkipped: return "sonalt-cli: %s exists; %s skipped";
    case CliMessageId::textOutputExistsSkipped: return "sonalt-cli: %s exists; skipped";
    case CliMessageId::adpcmNeedsStereo:
      return "sonalt-cli: 4 bit is ADPCM, which exists only as stereo; use --channels stereo or --bits 8|16";
    case CliMessageId::transferRateOutside:
      return "sonalt-cli: the transfer rate %s is outside 1000..800000; give --byte-rate or another --rate";
    case CliMessageId::headerRefused: return "sonalt-cli: the header cannot describe these settings";
    case CliMessageId::noReadBuffer: return "Cannot get memory area";
    case CliMessageId::currentFolderUnreadable:
      return "sonalt-cli: the current folder cannot be read (%s); give the output folder with -o";
    case CliMessageId::encodingBits: return "sonalt-cli: %s のサンプルは %s ビットです（--bits %s は使えません）";
    case CliMessageId::channelsOutside:
      return "sonalt-cli: --channels %s は使えません（stereo、mono、1..16 のどれか）";
    case CliMessageId::byteRateTooLarge:
      return "sonalt-cli: バイトレート %s が32ビットに収まりません。--byte-rate で指定してください";
    case CliMessageId::standardOutputOneInput: return "sonalt-cli: -o - で標準出力に書けるのは入力ひとつだけです";
    case CliMessageId::standardInputOnce: return "sonalt-cli: 標準入力 (-) は一度しか読めません";
    case CliMessageId::skipPastStreamEnd:
      return "sonalt-cli: 標準入力が先頭削除サイズ（%s バイト）までに終わりました。何も書いていません";
    case CliMessageId::pipeHeaderTooLarge:
      return "sonalt-cli: 入力が途中で終わりました。標準出力のヘッダは書いたデータより大きなサイズを示しています";
    case CliMessageId::writtenAsRf64: return "sonalt-cli: %s はWAVの4GiBを超えるのでRF64で書きます";
    case CliMessageId::notWavFile: return "sonalt-cli: %s を復元できません：%s";
    case CliMessageId::wavNotWav: return "WAVファイルではありません（RIFF、RF64、BW64 の見出しとWAVEがありません）";
    case CliMessageId::wavNoDs64: return "RF64ファイルにサイズを示すds64チャンクがありません";
    case CliMessageId::wavBadFmt: return "fmtチャンクが16バイトより短いか途中で切れています";
    case CliMessageId::wavNoFmt: return "dataチャンクがfmtチャンクより前にあります";
    case CliMessageId::wavNoData: return "dataチャンクがありません";
    case CliMessageId::wavReadFailed: return "ファイルを最後まで読めませんでした";
    case CliMessageId::restoreCutShort:
      return "sonalt-cli: %s のdataチャンクは途中で切れています。あるだけ（%s バイト）を復元しました";
    case CliMessageId::playing: return "playing %s";
    case CliMessageId::playStopped: return "sonalt-cli: stopped";
    case CliMessageId::playRefused: return "sonalt-cli: %s cannot be played with these settings";
    case CliMessageId::cannotPlay: return "sonalt-cli: %s (%s)";
    case CliMessageId::ownOutputKept:
      return "sonalt-cli: warning: %s was written earlier in this run and is kept; this file goes to %s";
  }
  return {};
}

}  // namespace

std::string_view Text(CliMessageId id) { return Translate(SourceText(id)); }

std::string HelpText(std::string_view source) { return std::string(Translate(source)); }

}  // namespace sonalt::cli
