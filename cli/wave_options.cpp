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
  cmd.add_option("--channels", o.Channels, HelpText("stereo or mono"))
      ->check(CLI::IsMember({"stereo", "mono"}))
      ->capture_default_str();
  cmd.add_option("--bits", o.Bits, HelpText("quantization bits: 4 (ADPCM, stereo only), 8 or 16"))
      ->check(CLI::IsMember({4, 8, 16}))
      ->capture_default_str();
  cmd.add_option("--rate", o.Rate,
                 HelpText("sampling frequency as the frequency field's text; the header takes its "
                          "decimal value, the derived byte rate takes 8000 for fewer than 4 characters"))
      ->capture_default_str();
  cmd.add_option_function<std::uint32_t>(
         "--byte-rate",
         [&o](const std::uint32_t& v) {
           o.ByteRate = v;
           o.ByteRateGiven = true;
         },
         HelpText("transfer rate in bytes per second, 1000..800000 (default: derived from channels, bits "
                  "and rate: 1, 2 or 4 times the frequency)"))
      ->check(CLI::Range(kMinTransRate, kMaxTransRate));
  if (use == WaveUse::play) {
    cmd.add_flag("-q,--quiet", o.Quiet, HelpText("print errors only"));
    return;
  }
  cmd.add_option("-o,--out-dir", o.OutDir, HelpText("output folder (default: the current directory)"));
  cmd.add_option_function<std::string>(
         "--on-exists",
         [&o](const std::string& v) {
           o.Exists = v == "overwrite" ? ClashMode::overwrite : v == "skip" ? ClashMode::skip : ClashMode::serial;
         },
         HelpText("when the output name exists: serial (the first free New_x(0).wav .. New_x(999).wav), "
                  "overwrite, or skip the file"))
      ->check(CLI::IsMember({"serial", "overwrite", "skip"}))
      ->default_str("serial");
  cmd.add_flag("-q,--quiet", o.Quiet, HelpText("print errors only"));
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
