/*
 * Translates between a guessed reading, a panel setting and a Conversion; the audio bytes
 * themselves are not touched. PanelOfReading is strict and gives nothing for a reading the panel
 * cannot show, whereas ConversionOfReading takes the reading as it is and uses just the sample
 * rate and the leading skip of the panel. ReadingOfConversion goes the other way, from a
 * Conversion's format, skip and offset.
 */
#include "app/reading_panel.h"

namespace sonalt {

std::optional<PanelReading> PanelOfReading(const Reading& r, std::uint32_t f) {
  // Bounding the skip here is what lets the return below narrow it to 32 bits without loss.
  if (r.Skip > kMaxPanelSkip || r.OffsetBits > 16 || (r.Channels != 1 && r.Channels != 2)) return std::nullopt;
  int bits = 0;
  // The panel's ADPCM has blocks of its own size only.
  WaveFormat panelAdpcm;
  panelAdpcm.Encoding = SampleEncoding::adpcm;
  panelAdpcm.Bits = 4;
  panelAdpcm.Channels = 2;
  if (r.Encoding == SampleEncoding::adpcm && r.Bits == 4 && (r.BlockAlign == 0 || r.BlockAlign == FmtBlockAlign(panelAdpcm)))
    bits = 4;
  if (r.Encoding == SampleEncoding::pcm && r.Bits == 8 && !r.Signed) bits = 8;
  if (r.Encoding == SampleEncoding::pcm && r.Bits == 16 && r.Signed && r.Order == ByteOrder::little) bits = 16;
  if (bits == 0) return std::nullopt;
  const std::optional<PanelState> state =
      ConsistentPanelState(r.Channels == 2 ? ChannelMode::stereo : ChannelMode::mono, bits, f);
  if (!state) return std::nullopt;
  return PanelReading{*state, r.OffsetBits, static_cast<std::uint32_t>(r.Skip)};
}

Conversion ConversionOfReading(const Reading& r, const Conversion& panel) {
  Conversion c;
  c.Format.Encoding = r.Encoding;
  c.Format.Bits = r.Bits;
  c.Format.Channels = r.Channels;
  c.Format.SampleRate = panel.Format.SampleRate;
  c.Format.Order = SampleBytes(r) > 1 ? r.Order : ByteOrder::little;
  c.Format.SignedBytes = r.Encoding == SampleEncoding::pcm && r.Bits == 8 && r.Signed;
  c.Format.AdpcmBlockAlign = r.Encoding == SampleEncoding::adpcm ? static_cast<std::uint16_t>(r.BlockAlign) : 0;
  c.Type = WaveCanDeclare(r) ? FileType::wav : FileType::aiff;
  c.OffsetBits = r.OffsetBits;
  // ADPCM's blocks begin where the skip says: only whole blocks could move it.
  const std::uint64_t frame = r.Encoding == SampleEncoding::adpcm ? 0 : FrameBytes(r);
  c.Skip = r.Skip;
  if (frame > 0 && r.Skip > panel.Skip) {
    // The new skip must equal the reading's modulo the frame, or channels and sample bytes would
    // shift. With frame 4, panel skip 10 and reading skip 101, base is 8 + 1 = 9, which lies
    // before 10, so the result is 13; reading skip 103 gives 11 at once.
    const std::uint64_t base = panel.Skip - panel.Skip % frame + r.Skip % frame;
    c.Skip = base >= panel.Skip || base + frame > r.Skip ? base : base + frame;
  }
  return c;
}

Reading ReadingOfConversion(const Conversion& c) {
  Reading r;
  r.Encoding = c.Format.Encoding;
  r.Bits = c.Format.Bits;
  r.Channels = c.Format.Channels;
  r.Order = c.Format.Order;
  r.Signed = r.Encoding != SampleEncoding::pcm || r.Bits != 8 || c.Format.SignedBytes;
  r.Skip = c.Skip;
  r.OffsetBits = c.OffsetBits;
  r.BlockAlign = c.Format.AdpcmBlockAlign;
  return r;
}

}  // namespace sonalt
