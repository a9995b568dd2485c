// The spectrogram of pure tones: the peak in the tone's bin at the tone's
// level, the floor for silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/preview/spectrogram.h"

namespace sonalt::preview {
namespace {

TEST(SpectrogramTest, APureTonePeaksInItsBinAtItsLevel) {
  struct Case {
    std::uint32_t size;
    double bin;  // the tone's frequency in bins (rate / size)
    double amplitude;
  };
  for (const Case c : {Case{1024, 64, 1.0}, Case{1024, 100.5, 0.5}, Case{256, 3, 0.1}, Case{4096, 1500, 0.25}}) {
    SCOPED_TRACE(testing::Message() << c.size << "-point, bin " << c.bin << ", amplitude " << c.amplitude);
    Spectrogram s(c.size);
    std::vector<float> tone(c.size * 8);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<float>(c.amplitude * std::sin(2 * std::numbers::pi * c.bin * i / c.size));
    }
    const std::uint32_t columns = 5;
    const std::vector<float> db = s.Compute(tone, columns);
    ASSERT_EQ(db.size(), columns * s.Bins());
    // The middle columns lie wholly inside the tone.
    for (std::uint32_t col = 1; col + 1 < columns; ++col) {
      const float* row = db.data() + col * s.Bins();
      const auto peak = static_cast<std::uint32_t>(std::max_element(row, row + s.Bins()) - row);
      // A tone between two bins may peak in either.
      EXPECT_TRUE(peak == static_cast<std::uint32_t>(std::floor(c.bin)) || peak == static_cast<std::uint32_t>(std::ceil(c.bin)))
          << "column " << col << " peaks in bin " << peak;
      if (c.bin == std::floor(c.bin)) {
        EXPECT_NEAR(row[peak], 20 * std::log10(c.amplitude), 0.1) << "column " << col;
        EXPECT_LT(row[peak + 8], row[peak] - 60) << "energy far from the tone";
      }
    }
  }
}

TEST(SpectrogramTest, SilenceAndAnEmptyRangeReadAsTheFloor) {
  Spectrogram s(512);
  const std::vector<float> silence(4000, 0.0f);
  for (float v : s.Compute(silence, 3)) EXPECT_EQ(v, Spectrogram::kFloorDb);
  for (float v : s.Compute({}, 2)) EXPECT_EQ(v, Spectrogram::kFloorDb);
}

}  // namespace
}  // namespace sonalt::preview
