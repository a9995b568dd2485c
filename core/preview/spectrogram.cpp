/*
 * Measures how strong each frequency is at evenly spaced moments of a signal. The constructor
 * allocates the buffers, the plan and the window once; Compute then refills the same input buffer
 * for each column, runs the plan and turns the bins into dB. Those shared buffers are why two
 * threads must not use one object together.
 */
#include "core/preview/spectrogram.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>

namespace sonalt::preview {

namespace {
// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

// Rounds down to a power of two, then clamps: 1000 becomes 512, and 5 becomes 4 and then 16.
Spectrogram::Spectrogram(std::uint32_t n) : size(std::clamp<std::uint32_t>(std::bit_floor(n), 16, 65536)) {
  in = fftwf_alloc_real(size);
  out = fftwf_alloc_complex(Bins());
  {
    std::lock_guard lock(PlannerMutex());
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in, static_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
  }
  window.resize(size);
  double sum = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
    sum += window[i];
  }
  // A sine of amplitude 1 at a bin's centre gives a magnitude of sum / 2. For size 1024 sum is
  // 512, so gain is 1/256.
  gain = static_cast<float>(2.0 / sum);
}

Spectrogram::~Spectrogram() {
  {
    std::lock_guard lock(PlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  }
  fftwf_free(in);
  fftwf_free(out);
}

std::vector<float> Spectrogram::Compute(std::span<const float> samples, std::uint32_t columns) {
  std::vector<float> result(static_cast<std::size_t>(columns) * Bins(), kFloorDb);
  const auto* spectrum = static_cast<const fftwf_complex*>(out);
  const double floorAmp = std::pow(10.0, kFloorDb / 20.0);
  for (std::uint32_t c = 0; c < columns; ++c) {
    // 1000 samples in 4 columns give centres 125, 375, 625 and 875. At size 256 the first frame
    // starts at -3, so three zeros lead it.
    const double centre = (c + 0.5) * static_cast<double>(samples.size()) / columns;
    const auto start = static_cast<long long>(std::llround(centre)) - static_cast<long long>(size / 2);
    for (std::uint32_t i = 0; i < size; ++i) {
      const long long at = start + i;
      const float v = at >= 0 && at < static_cast<long long>(samples.size()) ? samples[static_cast<std::size_t>(at)] : 0.0f;
      in[i] = v * window[i];
    }
    fftwf_execute(static_cast<fftwf_plan>(plan));
    float* row = result.data() + static_cast<std::size_t>(c) * Bins();
    for (std::uint32_t b = 0; b < Bins(); ++b) {
      const double amp = std::hypot(spectrum[b][0], spectrum[b][1]) * gain;
      row[b] = static_cast<float>(20.0 * std::log10(std::max(amp, floorAmp)));
    }
  }
  return result;
}

}  // namespace sonalt::preview
