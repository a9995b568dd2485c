// The test dialog's entry checks: what each field accepts, the value it
// stores, and the one message of a refusal.

#include "core/sinetext/sine_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sonalt {
namespace {

struct Row {
  std::string_view text;
  std::string_view message;  // empty: accepted
  // Compared only for accepted rows; a refused row expects the preset value instead.
  double value;
};

// Runs one reader over its rows. The value is preset to -999, which no row stores, so a refusal
// that writes to the output is caught.
void CheckRows(const std::function<EntryCheck(std::string_view, double&)>& read, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text));
    double value = -999.0;
    const EntryCheck c = read(r.text, value);
    EXPECT_EQ(c.Result, r.message.empty() ? 1 : 0);
    EXPECT_EQ(c.Message, r.message);
    EXPECT_EQ(value, r.message.empty() ? r.value : -999.0);
  }
}

// The length rule comes first and counts Shift-JIS bytes, 1 to 6 of them: three full-width digits
// make 6 and reach the digit check, while one more ASCII digit makes 7 and gets the length
// message. An empty text gets that message too. A lone point counts as 0.
TEST(SineEntryTest, OutputFrequency) {
  CheckRows(ReadOutputFrequency, {
                                     {"440", "", 440.0},
                                     {"12.5", "", 12.5},
                                     {".", "", 0.0},
                                     {"999999", "", 999999.0},
                                     {"1234567", kOutputFrequencyTooLongText, 0},
                                     {"", kOutputFrequencyTooLongText, 0},
                                     {"12.5.1", kNotDigitsText, 0},
                                     {"-4", kNotDigitsText, 0},
                                     {"1e3", kNotDigitsText, 0},
                                     // Six Shift-JIS bytes pass the length rule.
                                     {"４４０", kNotDigitsText, 0},
                                     {"440ｱｲｳ", kNotDigitsText, 0},
                                     {"４４０0", kOutputFrequencyTooLongText, 0},
                                     {"440ｱｲｳｴ", kOutputFrequencyTooLongText, 0},
                                 });
}

// No six-byte limit here, and an empty field or a lone minus means 0. The minus is accepted only
// in front. 390.5 is stored as typed, not reduced to one turn.
TEST(SineEntryTest, InitialPhase) {
  CheckRows(ReadInitialPhase, {
                                  {"", "", 0.0},
                                  {"-45", "", -45.0},
                                  {"-", "", 0.0},
                                  {"390.5", "", 390.5},
                                  {"12345678", "", 12345678.0},
                                  {"4-5", kNotDigitsText, 0},
                                  {"1.2.3", kNotDigitsText, 0},
                              });
}

// An empty field is refused with a message of its own, unlike the phase, where it means 0. A time
// of 0 is accepted.
TEST(SineEntryTest, OutputTime) {
  CheckRows(ReadOutputTime, {
                                {"5", "", 5.0},
                                {"0.5", "", 0.5},
                                {"0", "", 0.0},
                                {"1234567.25", "", 1234567.25},
                                {"", kOutputTimeInvalidText, 0},
                                {"1e3", kNotDigitsText, 0},
                            });
}

TEST(SineEntryTest, SamplingFrequency) {
  struct IntRow {
    std::string_view text;
    std::string_view message;
    int value;
  };
  // Whole numbers only: "441.0" fits the length but fails on its point. Leading zeros count
  // towards the six bytes and are read as decimal, so "000008" gives 8.
  const IntRow rows[] = {
      {"44100", "", 44100},
      {"000008", "", 8},
      {"1234567", kSamplingFrequencyTooLongText, 0},
      {"", kSamplingFrequencyTooLongText, 0},
      {"441.0", kNotDigitsText, 0},
      {"４４１００", kSamplingFrequencyTooLongText, 0},  // ten Shift-JIS bytes
      {"４４１", kNotDigitsText, 0},
      {"ﾟﾟﾟﾟﾟﾟ", kNotDigitsText, 0},
  };
  for (const IntRow& r : rows) {
    SCOPED_TRACE(std::string(r.text));
    // No accepted row stores -1, so it shows that a refusal leaves the output alone.
    int value = -1;
    const EntryCheck c = ReadSamplingFrequency(r.text, value);
    EXPECT_EQ(c.Message, r.message);
    EXPECT_EQ(value, r.message.empty() ? r.value : -1);
  }
}

TEST(SineEntryTest, Volume) {
  struct UintRow {
    std::string_view text;
    std::string_view message;
    unsigned value;
  };
  // Spaces around the number are accepted, and 100 is the last value in range. Twenty digits
  // exceed 64 bits and must be reported as out of range, not wrap to a small number. "-1" counts
  // as no number, not as one below the range.
  const UintRow rows[] = {
      {"100", "", 100}, {"0", "", 0}, {" 50 ", "", 50}, {"101", kVolumeRangeText, 0},
      {"99999999999999999999", kVolumeRangeText, 0}, {"abc", kVolumeNotNumberText, 0},
      {"-1", kVolumeNotNumberText, 0}, {"", kVolumeNotNumberText, 0},
  };
  for (const UintRow& r : rows) {
    SCOPED_TRACE(std::string(r.text));
    // 7 lies inside the valid range but in no accepted row, so finding it afterwards means nothing
    // was stored.
    unsigned value = 7;
    const EntryCheck c = ReadVolume(r.text, value);
    EXPECT_EQ(c.Message, r.message);
    EXPECT_EQ(value, r.message.empty() ? r.value : 7u);
  }
}

}  // namespace
}  // namespace sonalt
