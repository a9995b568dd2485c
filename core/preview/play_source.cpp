#include "core/preview/play_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sonalt::preview {

namespace {

struct QuietSink final : ConvertSink {
  void SetProgress(int) override {}
  void ShowMessage(std::string_view) override {}
};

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
    const std::size_t n = data->Read(position * fb, out.first(static_cast<std::size_t>(want) * fb), scratch);
    const std::size_t whole = n / fb * fb;
    position += whole / fb;
    return whole;
  }
  friend class PlaySource;

 private:
  std::vector<std::uint8_t> scratch;
};

// libsndfile reads the WAV file through these: the header from memory, the
// data chunk through the view, so nothing is written and nothing but the
// blocks being decoded is held.
class AdpcmSource final : public PlaySource {
 public:
  ~AdpcmSource() override {
    if (file) sf_close(file);
  }
  bool Seek(std::uint64_t frame) override {
    frame = std::min(frame, frames);
    if (sf_seek(file, static_cast<sf_count_t>(frame), SEEK_SET) < 0) return false;
    position = frame;
    return true;
  }
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t fb = format.FrameBytes();
    const sf_count_t want = static_cast<sf_count_t>(out.size() / fb);
    if (want == 0 || position >= frames) return 0;
    samples.resize(static_cast<std::size_t>(want) * format.Channels);
    const sf_count_t got = sf_readf_short(file, samples.data(), want);
    if (got <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(got) * format.Channels;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      out[2 * i] = static_cast<std::uint8_t>(v);
      out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    position += static_cast<std::uint64_t>(got);
    return n * 2;
  }

  static sf_count_t Length(void* user) {
    auto* s = static_cast<AdpcmSource*>(user);
    return static_cast<sf_count_t>(s->headerBytes + s->data->DataSize());
  }
  static sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<AdpcmSource*>(user);
    const sf_count_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? Length(user) : 0;
    s->at = std::clamp<sf_count_t>(base + offset, 0, Length(user));
    return s->at;
  }
  static sf_count_t ReadBytes(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<AdpcmSource*>(user);
    auto* dest = static_cast<std::uint8_t*>(ptr);
    sf_count_t done = 0;
    if (s->at < static_cast<sf_count_t>(s->headerBytes) && count > 0) {
      const sf_count_t n = std::min<sf_count_t>(count, static_cast<sf_count_t>(s->headerBytes) - s->at);
      std::memcpy(dest, s->header + s->at, static_cast<std::size_t>(n));
      done += n;
      s->at += n;
    }
    if (done < count) {
      const std::uint64_t pos = static_cast<std::uint64_t>(s->at) - s->headerBytes;
      const std::size_t n = s->data->Read(pos, {dest + done, static_cast<std::size_t>(count - done)}, s->scratch);
      done += static_cast<sf_count_t>(n);
      s->at += static_cast<sf_count_t>(n);
    }
    return done;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* user) { return static_cast<AdpcmSource*>(user)->at; }

  SNDFILE* file = nullptr;
  sf_count_t at = 0;
  std::vector<std::uint8_t> scratch;
  std::vector<short> samples;
  friend class PlaySource;
};

}  // namespace

std::unique_ptr<PlaySource> PlaySource::Open(const ByteSource& source, const PlayRequest& request,
                                             PlayOpenError& error, std::string& detail) {
  const ConversionSettings& s = request.Settings;
  const std::uint64_t limit =
      request.Length ? std::min<std::uint64_t>(source.Length(), s.TopDeleteSize + *request.Length) : source.Length();
  if (limit <= s.TopDeleteSize) {
    error = PlayOpenError::emptyData;
    return nullptr;
  }
  if (!FitsWavFile(limit, s.TopDeleteSize, s.InsertOffSet, s.BlockAlign, BaseSizeOf(s.Format))) {
    error = PlayOpenError::tooLarge;
    return nullptr;
  }
  std::unique_ptr<PlaySource> out;
  AdpcmSource* adpcm = nullptr;
  if (s.Format == DataFormat::pcm) {
    out = std::make_unique<PcmSource>();
  } else {
    auto a = std::make_unique<AdpcmSource>();
    adpcm = a.get();
    out = std::move(a);
  }
  out->input = std::make_unique<PrefixByteSource>(source, limit);
  out->data = std::make_unique<DataView>(*out->input, ConversionView{s.TopDeleteSize, s.InsertOffSet, s.BlockAlign});
  CWaveHeader header = request.Header;
  QuietSink quiet;
  PrepareConversionHeader(header, limit, s, quiet);
  if (s.Format == DataFormat::adpcm) header.SetAdpcmBlockAlign(s.Channels == ChannelMode::stereo);
  out->headerBytes = header.CopyFileHeader(std::span<std::uint8_t, kAdpcmHeaderBytes>(out->header), BaseSizeOf(s.Format));

  if (!adpcm) {
    out->format = {header.SampleRate, header.Channels, header.BitsPerSample == 8 ? 8u : 16u};
    out->frames = out->data->DataSize() / std::max<std::uint32_t>(1, out->format.FrameBytes());
    return out;
  }
  SF_VIRTUAL_IO io{&AdpcmSource::Length, &AdpcmSource::SeekTo, &AdpcmSource::ReadBytes, &AdpcmSource::Write,
                   &AdpcmSource::Tell};
  SF_INFO info{};
  adpcm->file = sf_open_virtual(&io, SFM_READ, &info, adpcm);
  if (!adpcm->file) {
    error = PlayOpenError::undecodable;
    detail = sf_strerror(nullptr);
    return nullptr;
  }
  adpcm->format = {static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint32_t>(info.channels), 16};
  adpcm->frames = static_cast<std::uint64_t>(std::max<sf_count_t>(0, info.frames));
  return out;
}

}  // namespace sonalt::preview
