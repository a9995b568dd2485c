#pragma once
// Magnitude spectra of a range of samples, one column each, in dB relative
// to a full-scale sine (amplitude 1 reads 0 dB), with FFTW's single-
// precision real transform. The plan is made once per object and reused;
// one object serves one thread at a time.

#include <cstdint>
#include <span>
#include <vector>

namespace sonalt::preview {

class Spectrogram {
 public:
  // size: the transform length, a power of two from 16 to 65536.
  explicit Spectrogram(std::uint32_t size);
  ~Spectrogram();
  Spectrogram(const Spectrogram&) = delete;
  Spectrogram& operator=(const Spectrogram&) = delete;

  std::uint32_t Size() const { return size; }
  std::uint32_t Bins() const { return size / 2 + 1; }
  // The level that stands for silence.
  static constexpr float kFloorDb = -120.0f;

  // columns spectra of Hann-windowed frames whose centres are spread evenly
  // over samples (values in -1..1); samples outside the range count as 0.
  // columns × Bins() values, column after column.
  std::vector<float> Compute(std::span<const float> samples, std::uint32_t columns);

 private:
  std::uint32_t size;
  float* in = nullptr;
  void* out = nullptr;  // fftwf_complex[Bins()]
  void* plan = nullptr;
  std::vector<float> window;
  float gain = 1;  // amplitude 1 at a bin's centre gives 1
};

}  // namespace sonalt::preview
