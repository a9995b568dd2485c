#include "cli/wave_options.h"

#include <cstring>

#include "cli/cli_messages.h"
#include "core/text/decimal.h"
#include "core/text/messages.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

namespace {

// The transfer-rate field's range.
constexpr std::uint32_t kMinTransRate = 1000;
constexpr std::uint32_t kMaxTransRate = 800000;

std::string FolderWithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void AddWaveOptions(CLI::App& cmd, WaveOptions& o, WaveUse use) {
  cmd.add_option("--channels", o.Channels, HelpText("ステレオかモノラル"))
      ->check(CLI::IsMember({"stereo", "mono"}))
      ->capture_default_str();
  cmd.add_option("--bits", o.Bits, HelpText("量子化ビット数: 4（ADPCM、ステレオのみ）、8、16"))
      ->check(CLI::IsMember({4, 8, 16}))
      ->capture_default_str();
  cmd.add_option("--rate", o.Rate,
                 HelpText("サンプリング周波数（周波数欄の文字列）。ヘッダーにはその10進値が入り、転送レートの算出には4文字未満なら8000を使います"))
      ->capture_default_str();
  cmd.add_option_function<std::uint32_t>(
         "--byte-rate",
         [&o](const std::uint32_t& v) {
           o.ByteRate = v;
           o.ByteRateGiven = true;
         },
         HelpText("転送レート（バイト/秒）、1000..800000（既定値: チャンネル、ビット数、周波数から算出。周波数の1、2、4倍）"))
      ->check(CLI::Range(kMinTransRate, kMaxTransRate));
  if (use == WaveUse::play) {
    cmd.add_flag("-q,--quiet", o.Quiet, HelpText("エラーだけを表示します"));
    return;
  }
  cmd.add_option("-o,--out-dir", o.OutDir, HelpText("出力フォルダ（既定値: カレントフォルダ）"));
  cmd.add_option_function<std::string>(
         "--on-exists",
         [&o](const std::string& v) {
           o.Exists = v == "overwrite" ? ClashMode::overwrite : v == "skip" ? ClashMode::skip : ClashMode::serial;
         },
         HelpText("出力名のファイルがあるとき: serial（空いている最初の New_x(0).wav .. New_x(999).wav）、overwrite（上書き）、skip（そのファイルを飛ばす）"))
      ->check(CLI::IsMember({"serial", "overwrite", "skip"}))
      ->default_str("serial");
  cmd.add_flag("-q,--quiet", o.Quiet, HelpText("エラーだけを表示します"));
}

bool ApplyWaveOptions(const WaveOptions& o, CWaveHeader& header, WaveSettings& s, const Console& console,
                      WaveUse use) {
  // The frequency text is checked first: a non-digit would also spoil the
  // derived transfer rate, and this is the message that names the cause.
  std::uint32_t sampleRate = 0;
  if (!StrToDword(o.Rate, sampleRate)) {
    header.SampleRate = 0;
    console.Error(sonalt::Text(MessageId::dwordConversionFailed));
    console.Error(sonalt::Text(MessageId::frequencyInputError));
    return false;
  }
  const ChannelMode channels = o.Channels == "mono" ? ChannelMode::mono : ChannelMode::stereo;
  const auto panel = ConsistentPanelState(channels, o.Bits, FrequencyFieldValue(o.Rate));
  if (!panel) {
    console.Error(Text(CliMessageId::adpcmNeedsStereo));
    return false;
  }
  s.Panel = *panel;
  if (o.ByteRateGiven) s.Panel.TransRate = o.ByteRate;
  if (s.Panel.TransRate < kMinTransRate || s.Panel.TransRate > kMaxTransRate) {
    console.Error(FormatText(Text(CliMessageId::transferRateOutside), {std::to_string(s.Panel.TransRate)}));
    return false;
  }

  const bool mono = s.Panel.ChannelType != kChannelStereo;
  header.Channels = mono ? 1 : 2;
  header.BitsPerSample = static_cast<std::uint16_t>(o.Bits);
  header.SampleRate = sampleRate;
  header.FormatTag = s.Panel.DataType == kDataTypePcm ? 1 : 2;
  header.BlockAlign = BlockAlignOfBlockSize(s.Panel.BlockSize);
  header.ByteRate = s.Panel.TransRate;

  s.Conversion.Format = DataFormatOfRadio(s.Panel.DataType);
  s.Conversion.Channels = channels;
  s.Conversion.BlockAlign = FrameBytes(channels, ResolutionOfRadio(s.Panel.Resolution));
  s.BlockAlign = s.Conversion.BlockAlign;
  if (use == WaveUse::play) return true;
  if (!o.OutDir.empty()) {
    s.OutFolder = FolderWithoutSlash(o.OutDir);
    return true;
  }
  // Never "" or "/" in its place: the outputs would land in the root.
  const CurrentFolder current = CurrentDirectory();
  if (!current) {
    console.Error(FormatText(Text(CliMessageId::currentFolderUnreadable), {std::strerror(current.error)}));
    return false;
  }
  s.OutFolder = FolderWithoutSlash(current.path);
  return true;
}

}  // namespace sonalt::cli
