/*
 * Turns a play source's format into the one an audio stream is opened with, and gives drawing code
 * samples it can use directly. Sources that already hold 8-bit or little-endian 16-bit PCM pass
 * through untouched. Others are wrapped so that each Read pulls frames from the wrapped source and
 * converts them sample by sample to little-endian 16-bit PCM. Frame counts and positions stay
 * those of the wrapped source, since one frame in gives one frame out.
 */
#include "core/preview/play_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace sonalt::preview {

audio::StreamFormat StreamFormatOf(const PlayFormat& f) {
  const bool big = f.Order == ByteOrder::big;
  audio::SampleFormat sample = audio::SampleFormat::s16le;
  switch (f.Encoding) {
    case PlayEncoding::pcm:
      sample = f.Bits == 8    ? audio::SampleFormat::u8
               : f.Bits == 24 ? (big ? audio::SampleFormat::s24be : audio::SampleFormat::s24le)
               : f.Bits == 32 ? (big ? audio::SampleFormat::s32be : audio::SampleFormat::s32le)
                              : (big ? audio::SampleFormat::s16be : audio::SampleFormat::s16le);
      break;
    case PlayEncoding::ieeeFloat: sample = big ? audio::SampleFormat::f32be : audio::SampleFormat::f32le; break;
    case PlayEncoding::ulaw: sample = audio::SampleFormat::ulaw; break;
    case PlayEncoding::alaw: sample = audio::SampleFormat::alaw; break;
  }
  return {f.Rate, f.Channels, sample, f.ChannelMask};
}

bool DrawnAsIs(const PlayFormat& f) {
  return f.Encoding == PlayEncoding::pcm && (f.Bits == 8 || (f.Bits == 16 && f.Order == ByteOrder::little));
}

namespace {

// G.711 expansion, to 16-bit values.
std::int16_t Ulaw(std::uint8_t byte) {
  // The byte is stored inverted. 0xFF becomes 0 and gives 0x84 - 0x84 = 0; 0x00 becomes 0xFF and
  // gives -((0x78 + 0x84) << 7) + 0x84 = -32124.
  const unsigned u = ~byte & 0xFFu;
  const int magnitude = ((((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7)) - 0x84;
  return static_cast<std::int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

std::int16_t Alaw(std::uint8_t byte) {
  const unsigned a = byte ^ 0x55u;
  const unsigned exponent = (a >> 4) & 7;
  int magnitude = static_cast<int>((a & 0x0F) << 4) + 8;
  // Exponent 0 has no implied leading bit, so it skips both the offset and the shift. The largest
  // magnitude is (248 + 256) << 6 = 32256, which fits 16 bits.
  if (exponent != 0) magnitude = (magnitude + 0x100) << (exponent - 1);
  return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

std::int16_t Sample16(const std::uint8_t* p, const PlayFormat& f) {
  const unsigned bytes = f.Bits / 8;
  const bool big = f.Order == ByteOrder::big;
  switch (f.Encoding) {
    case PlayEncoding::ulaw: return Ulaw(p[0]);
    case PlayEncoding::alaw: return Alaw(p[0]);
    case PlayEncoding::ieeeFloat: {
      std::uint32_t word = 0;
      for (unsigned i = 0; i < 4; ++i) word |= std::uint32_t{p[big ? 3 - i : i]} << (8 * i);
      const float v = std::bit_cast<float>(word);
      // NaN would pass through the clamp and leave lround without a defined result; infinities are
      // silenced too, not clipped.
      if (!std::isfinite(v)) return 0;
      return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }
    case PlayEncoding::pcm:
      if (bytes == 1) return static_cast<std::int16_t>((p[0] - 128) * 256);
      // The two most significant bytes.
      const std::uint8_t hi = big ? p[0] : p[bytes - 1];
      // One-byte samples have returned above, so bytes - 2 cannot go below 0. Lower bytes are
      // dropped without rounding: 24-bit 0x123456 gives 0x1234.
      const std::uint8_t lo = big ? p[1] : p[bytes - 2];
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  return 0;
}

class Drawn final : public PlaySource {
 public:
  explicit Drawn(std::unique_ptr<PlaySource> source) : inner(std::move(source)) {
    from = inner->Format();
    format = from;
    format.Encoding = PlayEncoding::pcm;
    format.Bits = 16;
    format.Order = ByteOrder::little;
    frames = inner->Frames();
    // The header stays that of the wrapped source, so it describes the original encoding, not the
    // 16-bit format set above.
    const auto h = inner->HeaderBytes();
    headerBytes = std::min(h.size(), sizeof header);
    std::memcpy(header, h.data(), headerBytes);
  }
  bool Seek(std::uint64_t frame) override {
    const bool ok = inner->Seek(frame);
    position = inner->Position();
    return ok;
  }
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t outFrame = format.FrameBytes(), inFrame = from.FrameBytes();
    if (outFrame == 0 || inFrame == 0) return 0;
    // Room for as many input frames as out can hold converted: 4096 bytes of 16-bit stereo are
    // 1024 frames, or 6144 bytes of 24-bit input.
    raw.resize(out.size() / outFrame * inFrame);
    const std::size_t got = inner->Read(raw) / inFrame;
    const unsigned step = from.Bits / 8;
    for (std::size_t i = 0; i < got * from.Channels; ++i) {
      const auto v = static_cast<std::uint16_t>(Sample16(&raw[i * step], from));
      out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    position = inner->Position();
    return got * outFrame;
  }
 private:
  std::unique_ptr<PlaySource> inner;
  PlayFormat from;
  std::vector<std::uint8_t> raw;
};

}  // namespace

std::unique_ptr<PlaySource> DrawnSource(std::unique_ptr<PlaySource> source) {
  // A null source comes back as null.
  if (!source || DrawnAsIs(source->Format())) return source;
  return std::make_unique<Drawn>(std::move(source));
}

}  // namespace sonalt::preview
