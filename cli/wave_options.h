#pragma once
// The wave options that convert and text share, and the settings they give:
// the panel's consistent state for the channels and bits, the header's
// format fields as the panel's check fills them, the output folder and what
// to do when an output name exists.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "cli/console.h"
#include "core/convert/run_step.h"
#include "core/wave/panel_state.h"
#include "core/wave/wave_format.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"

namespace sonalt::cli {

struct WaveOptions {
  std::string Channels = "stereo";  // convert also takes 1..16
  int Bits = 16;
  bool BitsGiven = false;
  std::string Encoding;             // convert only; empty: pcm, or adpcm for 4 bits
  std::string Rate = "44100";       // the frequency field's text
  std::uint32_t ByteRate = 0;       // used when ByteRateGiven
  bool ByteRateGiven = false;
  std::string Container = "wav";    // convert and play: "wav" or "aiff"
  std::string ByteOrder;            // convert and play: "little", "big"; empty: the container's own
  std::uint16_t BlockAlign = 0;     // convert and play: MS-ADPCM's block; 0: the panel's
  std::string OutDir;               // empty: the current directory
  ClashMode Exists = ClashMode::serial;  // never ask: nobody answers
  bool Quiet = false;
};

// What the options serve: writing files (all of them) in the panel's
// formats or in any format, or playing, which has no output folder and no
// clash.
enum class WaveUse { write, writeAnyFormat, play };

// Registers --channels, --bits, --rate, --byte-rate, -o/--out-dir,
// --on-exists and -q on cmd (only the format's and -q for play). options
// must outlive the parse. writeAnyFormat (convert) and play also have
// --encoding and take the channels and bits of every format the header can
// declare.
void AddWaveOptions(CLI::App& cmd, WaveOptions& options, WaveUse use = WaveUse::write);

// A count of bytes: decimal digits that fit 64 bits, never wrapped.
extern const CLI::Validator kByteCount;

// What the options give, once checked.
struct WaveSettings {
  PanelState Panel;             // DataType, ChannelType, BlockSize, Resolution, TransRate
  std::string OutFolder;        // without a trailing '/', except the root
};

// Derives the panel's state, checks it as the panel does before a file is
// prepared (mono 4 bit refused, the transfer rate 1000..800000, the
// frequency text all digits) and fills the header's format fields. On a
// refusal prints its messages and returns false.
bool ApplyWaveOptions(const WaveOptions& options, CWaveHeader& header, WaveSettings& settings,
                      const Console& console, WaveUse use = WaveUse::write);

// The wide set's format: the panel's five states through ApplyWaveOptions
// (the same fields, messages and byte rates as ever), every other format
// checked here; the output folder unless for play. On a refusal prints its
// message and returns false.
bool ApplyFormatOptions(const WaveOptions& options, WaveFormat& format, WaveSettings& settings,
                        const Console& console, WaveUse use = WaveUse::writeAnyFormat);

// The container and the byte order of convert and play, onto a format that
// ApplyFormatOptions gave: the byte order (the container's own unless
// given), 8-bit PCM signed in AIFF and unsigned in WAV. --byte-rate with
// AIFF, which has no such field, is refused with its message (false).
// Whether the container can declare the format is the plan's to say.
bool ApplyContainerOptions(const WaveOptions& options, WaveFormat& format, FileType& type, const Console& console);

// The offset field's checks on --offset-bits: all digits, then at most 16.
// On a refusal prints its message and returns false.
bool CheckOffsetBits(const std::string& text, std::uint32_t& offset, const Console& console);

}  // namespace sonalt::cli
