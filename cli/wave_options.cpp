/*
 * Declares the wave options on a subcommand and, after parsing, turns their values into a header
 * or format and an output folder, stopping with a message at the first problem. ApplyWaveOptions
 * covers what the panel can express. ApplyFormatOptions settles channels, encoding and bits first,
 * hands the panel's formats to ApplyWaveOptions and builds the others itself.
 * ApplyContainerOptions reads the encoding and bits from the format, so it has to run after they
 * are filled in. The Apply functions return false once they have told the user why, and the caller
 * should then give up.
 */
#include "cli/wave_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <optional>

#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "core/text/decimal.h"
#include "core/text/messages.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

// The output folder of -o, or the current one; false when that cannot be read.
bool ResolveOutFolder(const WaveOptions& o, WaveSettings& s, const Console& console);

namespace {

// The transfer-rate field's range.
constexpr std::uint32_t kMinTransRate = 1000;
// Checked twice: by the parser for a rate that was given, and in ApplyWaveOptions, where a derived
// rate can fall outside as well.
constexpr std::uint32_t kMaxTransRate = 800000;

// "out//" becomes "out". The loop stops at one character, so "/" stays the root and does not turn
// into an empty path.
std::string FolderWithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The bits taken when --bits was not given; ApplyFormatOptions asks for them once the encoding is
// known.
unsigned DefaultBits(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::pcm: return 16;
    case SampleEncoding::adpcm: return 4;
    case SampleEncoding::ulaw:
    case SampleEncoding::alaw: return 8;
    case SampleEncoding::ieeeFloat: return 32;
  }
  return 16;
}

// A list, in the punctuation of the interface's language.
std::string AllowedBits(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::pcm: return HelpText("8、16、24、32");
    case SampleEncoding::adpcm: return "4";
    case SampleEncoding::ulaw:
    case SampleEncoding::alaw: return "8";
    case SampleEncoding::ieeeFloat: return HelpText("32、64");
  }
  return "";
}

// AllowedBits puts the same sets into words for the message shown when this says no, so the two
// must change together.
bool BitsAllowed(SampleEncoding e, unsigned bits) {
  switch (e) {
    case SampleEncoding::pcm: return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case SampleEncoding::adpcm: return bits == 4;
    case SampleEncoding::ulaw:
    case SampleEncoding::alaw: return bits == 8;
    case SampleEncoding::ieeeFloat: return bits == 32 || bits == 64;
  }
  return false;
}

// "stereo" 2, "mono" 1, else the decimal count; nothing for other text.
std::optional<unsigned> ChannelCount(const std::string& text) {
  if (text == "stereo") return 2;
  if (text == "mono") return 1;
  std::uint32_t n = 0;
  // Any number that converts is returned, 0 and 99 too; the range is the caller's check.
  if (!StrToDword(text, n)) return std::nullopt;
  return n;
}

}  // namespace

// The options are bound to o by reference and filled during the parse, so o must outlive this
// call. use decides what is offered: write gets the panel's choices, the other uses the wider
// formats, and play nothing about output files.
void AddWaveOptions(CLI::App& cmd, WaveOptions& o, WaveUse use) {
  // BitsGiven keeps an explicit 16 apart from the default. --encoding float alone then means 32
  // bits, while --encoding float --bits 16 is refused.
  const auto bits = [&o](const int& v) {
    o.Bits = v;
    o.BitsGiven = true;
  };
  if (use == WaveUse::write) {
    cmd.add_option("--channels", o.Channels, HelpText("ステレオかモノラル"))
        ->check(CLI::IsMember({"stereo", "mono"}))
        ->capture_default_str();
    cmd.add_option_function<int>("--bits", bits, HelpText("量子化ビット数: 4（ADPCM、ステレオのみ）、8、16"))
        ->check(CLI::IsMember({4, 8, 16}))
        ->default_str("16");
  } else {
    cmd.add_option("--channels", o.Channels,
                   HelpText("stereo、mono、またはチャンネル数 1..16（3以上は WAVE_FORMAT_EXTENSIBLE）"))
        ->type_name("{stereo,mono,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}")
        ->capture_default_str();
    // The text given to default_str is only what the help shows; the number used comes from
    // DefaultBits when the option is absent.
    cmd.add_option_function<int>("--bits", bits,
                                 HelpText("符号化方式が許すサンプルのビット数: pcm は 8、16、24、32、float は 32、64、ulaw と alaw は 8、adpcm は 4（ステレオのみ）。既定値: pcm は 16、ulaw と alaw は 8、float は 32。--bits 4 だけなら ADPCM"))
        ->check(CLI::IsMember({4, 8, 16, 24, 32, 64}))
        ->default_str("16");
    cmd.add_option("--encoding", o.Encoding,
                   HelpText("バイト列の読み方としてヘッダーに書く符号化方式。符号化はしません（既定値: pcm、--bits 4 なら adpcm）"))
        ->check(CLI::IsMember({"pcm", "adpcm", "ulaw", "alaw", "float"}));
    cmd.add_option("--container", o.Container,
                   HelpText("出力ファイルの形式: wav（WAV、4GiBを超えればRF64）か aiff（ビッグエンディアンと符号付き8ビットを宣言できるAIFF。浮動小数点、u-law、A-law、リトルエンディアンのPCMはAIFF-C。4GiBまで）"))
        ->check(CLI::IsMember({"wav", "aiff"}))
        ->capture_default_str();
    cmd.add_option("--byte-order", o.ByteOrder,
                   HelpText("16ビット以上のサンプルと浮動小数点のバイト順: little か big（既定値: wav は little、aiff は big）。WAVは little だけを宣言できます"))
        ->check(CLI::IsMember({"little", "big"}));
    // The range starts at 1, which leaves 0 to mean "not given" in ApplyFormatOptions.
    cmd.add_option("--block-align", o.BlockAlign,
                   HelpText("adpcm のブロックのバイト数（全チャンネル）。他のエンコーダーが書いたデータのため。指定すればモノラルも可（既定値: パネルと同じ、ステレオで 1024）"))
        ->check(CLI::Range(1, static_cast<int>(kMaxAdpcmBlockAlign)));
  }
  cmd.add_option("--rate", o.Rate,
                 HelpText("サンプリング周波数（周波数欄の文字列）。ヘッダーにはその10進値が入り、転送レートの算出には4文字未満なら8000を使います"))
      ->capture_default_str();
  cmd.add_option_function<std::uint32_t>(
         "--byte-rate",
         [&o](const std::uint32_t& v) {
           // The flag, not the value, tells later steps whether to keep this rate or derive one.
           o.ByteRate = v;
           o.ByteRateGiven = true;
         },
         HelpText("転送レート（バイト/秒）、1000..800000（既定値: チャンネル、ビット数、周波数から算出。周波数の1、2、4倍）"))
      ->check(CLI::Range(kMinTransRate, kMaxTransRate));
  // Playing writes no file, so the output folder and the name clash options are left out.
  if (use == WaveUse::play) {
    AddVerbosityFlags(cmd, o.Quiet);
    return;
  }
  cmd.add_option("-o,--out-dir", o.OutDir,
                 use == WaveUse::writeAnyFormat
                     ? HelpText("出力フォルダ（既定値: カレントフォルダ）。- はWAVを標準出力に書きます")
                     : HelpText("出力フォルダ（既定値: カレントフォルダ）"));
  cmd.add_option_function<std::string>(
         "--on-exists",
         [&o](const std::string& v) {
           // Whatever is not one of the two tested words means serial; the IsMember check lets no
           // fourth word through.
           o.Exists = v == "overwrite" ? ClashMode::overwrite : v == "skip" ? ClashMode::skip : ClashMode::serial;
         },
         HelpText("出力名のファイルがあるとき: serial（空いている最初の New_x(0).wav .. New_x(999).wav）、overwrite（上書き）、skip（そのファイルを飛ばす）"))
      ->check(CLI::IsMember({"serial", "overwrite", "skip"}))
      ->default_str("serial");
  AddVerbosityFlags(cmd, o.Quiet);
}

namespace {

// The frequency text as the header's rate: digits only (the field's own
// check and messages), within 32 bits and not 0, which no reader plays.
bool RateOfText(const std::string& text, std::uint32_t& rate, const Console& console) {
  if (!StrToDword(text, rate)) {
    // The conversion fails both for text that is no number and for a number that is too large.
    // "4294967296" is all digits but one above 32 bits and gets the message about size; "44k" and
    // an empty text get the dialog's messages.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      console.Error(FormatText(Text(CliMessageId::rateTooLarge), {text}));
      return false;
    }
    // The dialog's two boxes as one message.
    console.Error(std::string(sonalt::Text(MessageId::dwordConversionFailed)) + "\n" +
                  std::string(sonalt::Text(MessageId::frequencyInputError)));
    return false;
  }
  if (rate == 0) {
    console.Error(Text(CliMessageId::rateZero));
    return false;
  }
  return true;
}

}  // namespace

// Fills s.Panel and the header from the options, then the output folder unless use is play. The
// header's format fields are written after all the checks on rate and panel have passed.
bool ApplyWaveOptions(const WaveOptions& o, CWaveHeader& header, WaveSettings& s, const Console& console,
                      WaveUse use) {
  // The frequency text is checked first: a non-digit would also spoil the
  // derived transfer rate, and this is the message that names the cause.
  std::uint32_t sampleRate = 0;
  if (!RateOfText(o.Rate, sampleRate, console)) {
    // On this refusal the header's rate becomes 0, and its other fields stay as they were.
    header.SampleRate = 0;
    return false;
  }
  const ChannelMode channels = o.Channels == "mono" ? ChannelMode::mono : ChannelMode::stereo;
  // The panel gets the frequency as text, the header as a number. By the help's rule "800" puts
  // 800 into the header, while the transfer rate is worked out from 8000.
  const auto panel = ConsistentPanelState(channels, o.Bits, FrequencyFieldValue(o.Rate));
  if (!panel) {
    console.Error(Text(CliMessageId::adpcmNeedsStereo));
    return false;
  }
  s.Panel = *panel;
  // A given rate replaces the derived one before the range test, so both go through it. Stereo at
  // 16 bits takes 4 bytes per frame: 200000 Hz just reaches the limit of 800000, and anything
  // higher needs a --byte-rate.
  if (o.ByteRateGiven) s.Panel.TransRate = o.ByteRate;
  if (s.Panel.TransRate < kMinTransRate || s.Panel.TransRate > kMaxTransRate) {
    console.Error(FormatText(Text(CliMessageId::transferRateOutside), {std::to_string(s.Panel.TransRate)}));
    return false;
  }

  const bool mono = s.Panel.ChannelType != kChannelStereo;
  header.Channels = mono ? 1 : 2;
  header.BitsPerSample = static_cast<std::uint16_t>(o.Bits);
  header.SampleRate = sampleRate;
  // The WAVE format tags: 1 is PCM, 2 is Microsoft ADPCM.
  header.FormatTag = s.Panel.DataType == kDataTypePcm ? 1 : 2;
  header.BlockAlign = BlockAlignOfBlockSize(s.Panel.BlockSize);
  header.ByteRate = s.Panel.TransRate;

  if (use == WaveUse::play) return true;
  return ResolveOutFolder(o, s, console);
}

const CLI::Validator kByteCount(
    [](std::string& text) -> std::string {
      std::uint64_t value = 0;
      const char* end = text.data() + text.size();
      const auto [at, error] = std::from_chars(text.data(), end, value);
      // from_chars skips no spaces and takes no sign for an unsigned value, so " 5", "+5" and "-5"
      // fail. Stopping before the end refuses "12k", and 18446744073709551616, one above 64 bits,
      // comes back as an error.
      if (text.empty() || error != std::errc() || at != end) return text + " is no byte count of 64 bits";
      // For a CLI11 validator an empty string means that the value is accepted.
      return {};
    },
    "");  // its value name says BYTES

bool ResolveOutFolder(const WaveOptions& o, WaveSettings& s, const Console& console) {
  if (!o.OutDir.empty()) {
    s.OutFolder = FolderWithoutSlash(o.OutDir);
    return true;
  }
  // Never "" or "/" in its place: the outputs would land in the root.
  const CurrentFolder current = CurrentDirectory();
  // The error number from the failed lookup is kept in the result, so the message can name the
  // cause.
  if (!current) {
    console.Error(FormatText(Text(CliMessageId::currentFolderUnreadable), {std::strerror(current.error)}));
    return false;
  }
  s.OutFolder = FolderWithoutSlash(current.path);
  return true;
}

}  // namespace sonalt::cli

namespace sonalt::cli {

// Works out the format in steps: channels, then encoding, then bits, since the default bits depend
// on the encoding. Formats the panel knows are taken over from it whole; the rest are filled in
// field by field and checked by FormatProblem.
bool ApplyFormatOptions(const WaveOptions& o, WaveFormat& f, WaveSettings& s, const Console& console,
                        WaveUse use) {
  const std::optional<unsigned> channels = ChannelCount(o.Channels);
  if (!channels || *channels < 1 || *channels > kMaxWaveChannels) {
    console.Error(FormatText(Text(CliMessageId::channelsOutside), {o.Channels}));
    return false;
  }
  // --bits 4 alone selects ADPCM. A named encoding overrides that on the next line, so --encoding
  // pcm --bits 4 is refused for its bits.
  SampleEncoding encoding = o.BitsGiven && o.Bits == 4 ? SampleEncoding::adpcm : SampleEncoding::pcm;
  // The result is dereferenced without a test; this relies on the parser's IsMember list holding
  // only names that EncodingOfName knows. A name added there must be added to both.
  if (!o.Encoding.empty()) encoding = *EncodingOfName(o.Encoding);
  const unsigned bits = o.BitsGiven ? static_cast<unsigned>(o.Bits) : DefaultBits(encoding);
  if (!BitsAllowed(encoding, bits)) {
    console.Error(FormatText(Text(CliMessageId::encodingBits),
                             {EncodingName(encoding), AllowedBits(encoding), std::to_string(bits)}));
    return false;
  }

  // ADPCM is stereo only, or mono with a block of its own: more channels
  // are refused as mono is.
  if (encoding == SampleEncoding::adpcm && *channels > 2) {
    console.Error(Text(CliMessageId::adpcmNeedsStereo));
    return false;
  }
  // The panel's five states (and its refusal of mono 4 bit) as ever; ADPCM
  // with a block of its own is checked with the rest.
  const bool panel = o.BlockAlign == 0 &&
                     ((encoding == SampleEncoding::pcm && (bits == 8 || bits == 16) && *channels <= 2) ||
                      encoding == SampleEncoding::adpcm);
  if (panel) {
    // ApplyWaveOptions recognizes mono only by that word, so a count of "1" is spelled out in a
    // copy. The bits are copied too, because o.Bits need not hold the default chosen above.
    WaveOptions p = o;
    p.Channels = *channels == 1 ? "mono" : "stereo";
    p.Bits = static_cast<int>(bits);
    CWaveHeader header;
    // ApplyWaveOptions tells only play apart from the rest, so both writing uses can be passed on
    // as write.
    if (!ApplyWaveOptions(p, header, s, console, use == WaveUse::play ? WaveUse::play : WaveUse::write)) return false;
    f = FormatOfPanel(s.Panel, header.SampleRate);
    return true;
  }

  // From here on come formats outside the panel, such as 24 bits, six channels or ADPCM with a
  // given block size. The panel's transfer rate range does not limit a derived rate here: 96000 Hz
  // with 6 channels of 24 bits gives 1728000 and may pass.
  std::uint32_t sampleRate = 0;
  if (!RateOfText(o.Rate, sampleRate, console)) return false;
  f.Encoding = encoding;
  f.Bits = static_cast<std::uint16_t>(bits);
  f.Channels = static_cast<std::uint16_t>(*channels);
  f.SampleRate = sampleRate;
  f.AdpcmBlockAlign = o.BlockAlign;
  f.ByteRate = std::nullopt;
  if (o.ByteRateGiven) {
    // The header's byte rate field has 32 bits. 16 channels of 64-bit float take 128 bytes per
    // frame, so 40000000 Hz would need 5120000000, above 4294967295. The fields the rate is
    // derived from must be set before this test.
    f.ByteRate = o.ByteRate;
  } else if (DerivedByteRate(f) > UINT32_MAX) {
    console.Error(FormatText(Text(CliMessageId::byteRateTooLarge), {std::to_string(DerivedByteRate(f))}));
    return false;
  }
  if (const auto problem = FormatProblem(f)) {
    console.Error(std::string(Text(CliMessageId::headerRefused)) + " (" + *problem + ")");
    return false;
  }
  // The output folder comes last, so a format problem is reported before a problem with the
  // folder.
  if (use == WaveUse::play) return true;
  return ResolveOutFolder(o, s, console);
}

bool ApplyContainerOptions(const WaveOptions& o, WaveFormat& f, FileType& type, const Console& console) {
  type = o.Container == "aiff" ? FileType::aiff : FileType::wav;
  const bool aiff = type == FileType::aiff;
  // AIFF has no field for a byte rate, so a given one is refused instead of being dropped
  // silently.
  if (aiff && o.ByteRateGiven) {
    console.Error(Text(CliMessageId::byteRateNotForAiff));
    return false;
  }
  // A byte order that was given wins; otherwise the container decides, big for AIFF and little for
  // WAV.
  f.Order = o.ByteOrder.empty() ? (aiff ? ByteOrder::big : ByteOrder::little)
                                : (o.ByteOrder == "big" ? ByteOrder::big : ByteOrder::little);
  // 8-bit PCM is unsigned in WAV but signed in AIFF. Wider PCM is signed in both, so the flag
  // concerns this one case.
  f.SignedBytes = aiff && f.Encoding == SampleEncoding::pcm && f.Bits == 8;
  return true;
}

// Converts the offset text and checks its upper limit. offset is written before the limit is
// tested, so it must be used only after a return of true.
bool CheckOffsetBits(const std::string& text, std::uint32_t& offset, const Console& console) {
  if (!StrToDword(text, offset)) {
    console.Error(sonalt::Text(MessageId::badOffset));
    return false;
  }
  // The limit itself is still accepted.
  if (offset > kMaxOffsetBits) {
    console.Error(TextWith(MessageId::offsetOutOfRange, std::to_string(static_cast<int>(offset))));
    return false;
  }
  return true;
}

}  // namespace sonalt::cli
