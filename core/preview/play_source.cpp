#include "core/preview/play_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "core/wave/wave_format.h"
#include "platform/audio/sndfile_library.h"

namespace sonalt::preview {

namespace {

// Open fills in format, frames and data. position stays at or below frames, since Seek clamps it
// and Read asks for no more than what is left, so frames - position cannot wrap.
class PcmSource final : public PlaySource {
 public:
  bool Seek(std::uint64_t frame) override {
    position = std::min(frame, frames);
    return true;
  }
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t fb = format.FrameBytes();
    const std::uint64_t want = std::min<std::uint64_t>(out.size() / fb, frames - position);
    if (want == 0) return 0;
    const std::size_t n = data->Read(position * fb, out.first(static_cast<std::size_t>(want) * fb));
    // A short read can end inside a frame; the odd bytes are dropped here and read again next
    // time. With 4-byte frames and n = 10, 8 bytes are given and position moves by 2.
    const std::size_t whole = n / fb * fb;
    position += whole / fb;
    return whole;
  }
  friend class PlaySource;
};

// libsndfile reads the WAV file through these: the header from memory, the
// data chunk through the view, so nothing is written and nothing but the
// blocks being decoded is held. It gives 16-bit samples (ADPCM) or 32-bit
// floats (64-bit float, which no sound server takes).
//
// ADPCM goes to it in windows of whole blocks, each described by a RIFF
// header of its own: libsndfile reads no ADPCM inside RF64 and decodes no
// last, shorter block (it counts whole blocks only), so the last window's
// data is padded to a whole block and its frames end where the data's do.
// The blocks decode independently, so the windows join without a seam.
class SndfileSource final : public PlaySource {
 public:
  ~SndfileSource() override { Close(); }
  bool Seek(std::uint64_t frame) override {
    frame = std::min(frame, frames);
    const std::uint64_t w = WindowOf(frame);
    if ((w != window || !file) && !OpenWindow(w)) return false;
    if (sndfile->sf_seek(file, static_cast<sf_count_t>(frame - w * windowFrames), SEEK_SET) < 0) return false;
    position = frame;
    return true;
  }
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t fb = format.FrameBytes();
    std::size_t done = 0;
    while (file && out.size() - done >= fb && position < frames) {
      const std::uint64_t end = windowFrames == 0 ? frames : std::min(frames, (window + 1) * windowFrames);
      if (position >= end) {
        if (!OpenWindow(window + 1)) break;
        continue;
      }
      const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>((out.size() - done) / fb, end - position));
      const std::span<std::uint8_t> room = out.subspan(done);
      const sf_count_t got = floats ? ReadFloats(room, want) : ReadShorts(room, want);
      if (got <= 0) break;
      position += static_cast<std::uint64_t>(got);
      done += static_cast<std::size_t>(got) * fb;
    }
    return done;
  }

  static sf_count_t Length(void* user) {
    auto* s = static_cast<SndfileSource*>(user);
    return static_cast<sf_count_t>(s->decoderHeaderBytes + s->windowDataBytes);
  }
  static sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<SndfileSource*>(user);
    const sf_count_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? Length(user) : 0;
    s->at = std::clamp<sf_count_t>(base + offset, 0, Length(user));
    return s->at;
  }
  static sf_count_t ReadBytes(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<SndfileSource*>(user);
    auto* dest = static_cast<std::uint8_t*>(ptr);
    count = std::min(count, Length(user) - s->at);
    sf_count_t done = 0;
    const auto headerEnd = static_cast<sf_count_t>(s->decoderHeaderBytes);
    if (s->at < headerEnd && count > 0) {
      const sf_count_t n = std::min<sf_count_t>(count, headerEnd - s->at);
      std::memcpy(dest, s->decoderHeader.data() + s->at, static_cast<std::size_t>(n));
      done += n;
      s->at += n;
    }
    if (done < count) {
      // The data's own bytes, then the zeros that pad the last block.
      const std::uint64_t from = s->windowDataAt + static_cast<std::uint64_t>(s->at - headerEnd);
      const std::uint64_t real = from < s->data->DataSize() ? s->data->DataSize() - from : 0;
      const auto want = static_cast<std::size_t>(count - done);
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(want, real));
      std::size_t n = s->ReadData(from, {dest + done, take});
      if (n == take && take < want) {
        std::memset(dest + done + take, 0, want - take);
        n = want;
      }
      done += static_cast<sf_count_t>(n);
      s->at += static_cast<sf_count_t>(n);
    }
    return done;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* user) { return static_cast<SndfileSource*>(user)->at; }

  // Opens the decoder over the header and the view; false with detail set
  // when libsndfile refuses them.
  bool Start(const WaveFormat& wave, std::uint64_t adpcmWindowBlocks, std::string& detail) {
    floats = wave.Encoding == SampleEncoding::ieeeFloat;
    described = wave;
    sndfile = SndfileLibrary().Functions();
    if (!sndfile) {
      detail = SndfileLibrary().Problem();
      return false;
    }
    if (wave.Encoding == SampleEncoding::adpcm) {
      const std::uint32_t block = FmtBlockAlign(wave);
      windowBytes = adpcmWindowBlocks * block;
      windowFrames = adpcmWindowBlocks * SampleFrames(wave, block);
    }
    if (!OpenWindow(0)) {
      detail = sndfile->sf_strerror(nullptr);
      return false;
    }
    format = {described.SampleRate, described.Channels, floats ? 32u : 16u,
              floats ? PlayEncoding::ieeeFloat : PlayEncoding::pcm,
              described.Channels > 2 ? ChannelMask(described.Channels) : 0u};
    if (windowFrames == 0) {
      frames = static_cast<std::uint64_t>(std::max<sf_count_t>(0, openedFrames));
    } else {
      frames = SampleFrames(wave, data->DataSize());
    }
    return true;
  }

 private:
  std::uint64_t WindowOf(std::uint64_t frame) const {
    if (windowFrames == 0 || frames == 0) return 0;
    return std::min(frame, frames - 1) / windowFrames;
  }

  void Close() {
    if (file) sndfile->sf_close(file);
    file = nullptr;
  }

  bool OpenWindow(std::uint64_t w) {
    Close();
    window = w;
    at = 0;
    if (windowFrames == 0) {
      std::copy(header, header + headerBytes, decoderHeader.begin());
      decoderHeaderBytes = headerBytes;
      windowDataAt = 0;
      windowDataBytes = data->DataSize();
    } else {
      const std::uint64_t block = FmtBlockAlign(described);
      windowDataAt = w * windowBytes;
      if (windowDataAt >= data->DataSize()) return false;
      const std::uint64_t left = std::min(windowBytes, data->DataSize() - windowDataAt);
      windowDataBytes = (left + block - 1) / block * block;
      WaveLayout layout;
      layout.Format = described;
      layout.DataSize = windowDataBytes;
      decoderHeaderBytes = WriteWaveHeader(layout, decoderHeader);
    }
    SF_VIRTUAL_IO io{&Length, &SeekTo, &ReadBytes, &Write, &Tell};
    SF_INFO info{};
    file = sndfile->sf_open_virtual(&io, SFM_READ, &info, this);
    if (!file) return false;
    openedFrames = info.frames;
    return true;
  }
  sf_count_t ReadShorts(std::span<std::uint8_t> out, sf_count_t want) {
    shorts.resize(static_cast<std::size_t>(want) * format.Channels);
    const sf_count_t got = sndfile->sf_readf_short(file, shorts.data(), want);
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) * format.Channels : 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out.data(), shorts.data(), n * 2);  // a byte loop cost a tenth of the decoding
    } else {
      for (std::size_t i = 0; i < n; ++i) PutLE(out.data() + 2 * i, static_cast<std::uint16_t>(shorts[i]), 2);
    }
    return got;
  }
  sf_count_t ReadFloats(std::span<std::uint8_t> out, sf_count_t want) {
    floatSamples.resize(static_cast<std::size_t>(want) * format.Channels);
    const sf_count_t got = sndfile->sf_readf_float(file, floatSamples.data(), want);
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) * format.Channels : 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out.data(), floatSamples.data(), n * 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) PutLE(out.data() + 4 * i, std::bit_cast<std::uint32_t>(floatSamples[i]), 4);
    }
    return got;
  }
  static void PutLE(std::uint8_t* at, std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) at[b] = static_cast<std::uint8_t>(v >> (8 * b));
  }

  // libsndfile asks for a block (a KiB or so) at a time, and each read of
  // the view runs a producer and reads the input, so the data comes through
  // a buffer read ahead: small at first (a sweep cell decodes one block),
  // doubling while the reads go on where it ended.
  static constexpr std::size_t kFirstAheadBytes = 4 << 10;
  static constexpr std::size_t kMaxAheadBytes = 256 << 10;

  std::size_t ReadData(std::uint64_t pos, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      if (pos >= aheadAt && pos < aheadAt + aheadBytes) {
        const std::size_t from = static_cast<std::size_t>(pos - aheadAt);
        const std::size_t n = std::min(out.size() - done, aheadBytes - from);
        std::memcpy(out.data() + done, ahead.data() + from, n);
        done += n;
        pos += n;
        continue;
      }
      const std::size_t left = out.size() - done;
      const bool onward = aheadBytes > 0 && pos == aheadAt + aheadBytes;
      const std::size_t size = std::max(left, onward ? std::min(kMaxAheadBytes, 2 * aheadBytes) : kFirstAheadBytes);
      if (ahead.size() < size) ahead.resize(size);
      aheadAt = pos;
      aheadBytes = data->Read(pos, std::span(ahead).first(size));
      if (aheadBytes == 0) break;
    }
    return done;
  }

  const SndfileFunctions* sndfile = nullptr;
  SNDFILE* file = nullptr;
  WaveFormat described;
  bool floats = false;
  // ADPCM's windows (none: one, the file as written).
  std::uint64_t windowBytes = 0;
  std::uint64_t windowFrames = 0;
  std::uint64_t window = 0;
  std::array<std::uint8_t, kMaxWaveHeaderBytes> decoderHeader{};
  std::size_t decoderHeaderBytes = 0;
  std::uint64_t windowDataAt = 0;     // the window's first data byte
  std::uint64_t windowDataBytes = 0;  // its data as described, padding included
  sf_count_t openedFrames = 0;
  sf_count_t at = 0;
  std::vector<std::uint8_t> ahead;
  std::uint64_t aheadAt = 0;
  std::size_t aheadBytes = 0;
  std::vector<short> shorts;
  std::vector<float> floatSamples;
  friend class PlaySource;
};

// The producer's header needs no input: nothing is read before a produce.
class NoInput final : public sonalt::ByteSource {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
};

// What a sound server takes as it is; nothing for what libsndfile decodes.
std::optional<PlayEncoding> NativeEncoding(const WaveFormat& f) {
  switch (f.Encoding) {
    case SampleEncoding::pcm:
      if (f.Bits == 8 && f.SignedBytes) return std::nullopt;  // no server takes signed 8-bit
      return PlayEncoding::pcm;
    case SampleEncoding::ulaw: return PlayEncoding::ulaw;
    case SampleEncoding::alaw: return PlayEncoding::alaw;
    case SampleEncoding::ieeeFloat:
      if (f.Bits == 32) return PlayEncoding::ieeeFloat;
      return std::nullopt;
    case SampleEncoding::adpcm: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<PlaySource> PlaySource::Open(const ByteSource& source, const Conversion& conversion,
                                             PlayOpenError& error, std::string& detail,
                                             std::uint64_t adpcmWindowBlocks) {
  const ConversionPlan plan = PlanConversion(conversion, source.Length());
  switch (plan.Refusal) {
    case ConversionRefusal::none: break;
    case ConversionRefusal::skipBeyondInput: error = PlayOpenError::emptyData; return nullptr;
    case ConversionRefusal::tooLargeForRiff:
    case ConversionRefusal::tooLargeForAiff: error = PlayOpenError::tooLarge; return nullptr;
    case ConversionRefusal::format:
    case ConversionRefusal::offsetBits:
      error = PlayOpenError::undecodable;
      detail = plan.Reason;
      return nullptr;
  }
  if (plan.Wave.Sizes && plan.Wave.Sizes->DataLength == 0) {
    error = PlayOpenError::emptyData;
    return nullptr;
  }
  const WaveFormat& f = conversion.Format;
  const std::optional<PlayEncoding> native = NativeEncoding(f);
  std::unique_ptr<PlaySource> out;
  SndfileSource* decoded = nullptr;
  if (native) {
    out = std::make_unique<PcmSource>();
  } else {
    auto d = std::make_unique<SndfileSource>();
    decoded = d.get();
    out = std::move(d);
  }
  out->data = std::make_unique<DataView>(source, conversion, plan);
  NoInput none;
  const ConversionProducer producer(conversion, plan, none);
  const std::span<const std::uint8_t> head = producer.FirstHeader();
  std::copy(head.begin(), head.end(), out->header);
  out->headerBytes = head.size();
  if (native) {
    out->format = {f.SampleRate, f.Channels, f.Bits, *native, f.Channels > 2 ? ChannelMask(f.Channels) : 0u, f.Order};
    out->frames = out->data->DataSize() / std::max<std::uint32_t>(1, out->format.FrameBytes());
    return out;
  }
  if (!decoded->Start(f, std::max<std::uint64_t>(1, adpcmWindowBlocks), detail)) {
    error = PlayOpenError::undecodable;
    return nullptr;
  }
  return out;
}

}  // namespace sonalt::preview
