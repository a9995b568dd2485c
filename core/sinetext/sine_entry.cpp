/*
 * Turns the texts of the entry fields into numbers, or answers with the translated message for the
 * rule a text breaks. Each reader works on its own, sharing only the small helpers for length,
 * allowed characters and conversion. It assigns its output as the last step before success, after
 * every test has passed.
 */
#include "core/sinetext/sine_entry.h"

#include <charconv>
#include <cstdint>

#include "core/text/sjis.h"
#include "platform/i18n/translation.h"

namespace sonalt {

namespace {

// The field's limit of six, counted in Shift-JIS bytes as it was set.
constexpr std::size_t kMaxFieldLength = 6;

// An empty text counts as too long, so an empty frequency field is refused with the length
// message.
bool TooLong(std::string_view text) { return text.empty() || SjisLength(text) > kMaxFieldLength; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one '.'; with allowMinus a '-' may stand first.
bool IsDecimalText(std::string_view text, bool allowMinus) {
  bool point = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (IsDigit(c)) continue;
    // A second '.' falls through to the refusal: "1.2.3" fails at its fourth character.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c == '-' && allowMinus && k == 0) continue;
    return false;
  }
  return true;
}

// The leading number of a checked text, 0.0 when there is none ("." or "-").
double LeadingDouble(std::string_view text) {
  double value = 0.0;
  // from_chars ignores the locale, so '.' is the decimal point everywhere: ".5" gives 0.5 and "5."
  // gives 5.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0.0;
}

EntryCheck Refuse(std::string_view message) { return EntryCheck{0, Translate(message)}; }

}  // namespace

EntryCheck ReadOutputFrequency(std::string_view text, double& OutputFrequency) {
  if (TooLong(text)) return Refuse(kOutputFrequencyTooLongText);
  if (!IsDecimalText(text, false)) return Refuse(kNotDigitsText);
  OutputFrequency = LeadingDouble(text);
  return {};
}

EntryCheck ReadSamplingFrequency(std::string_view text, int& SamplingFrequency) {
  if (TooLong(text)) return Refuse(kSamplingFrequencyTooLongText);
  int value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return Refuse(kNotDigitsText);
    // At most six digits get here, so the value ends at 999999 and int cannot overflow.
    value = value * 10 + (c - '0');
  }
  SamplingFrequency = value;
  return {};
}

EntryCheck ReadInitialPhase(std::string_view text, double& InitialPhase) {
  if (text.empty()) text = "0";
  if (!IsDecimalText(text, true)) return Refuse(kNotDigitsText);
  InitialPhase = LeadingDouble(text);
  return {};
}

EntryCheck ReadOutputTime(std::string_view text, double& OutputTime) {
  if (text.empty()) return Refuse(kOutputTimeInvalidText);
  if (!IsDecimalText(text, false)) return Refuse(kNotDigitsText);
  OutputTime = LeadingDouble(text);
  return {};
}

EntryCheck ReadVolume(std::string_view text, unsigned& Volume) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return Refuse(kVolumeNotNumberText);
  // A full pass before the range test: "999x" is refused as not a number, not as out of range.
  for (const char c : text) {
    if (!IsDigit(c)) return Refuse(kVolumeNotNumberText);
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so value is at most 100 before the next step and cannot wrap,
    // however long the text. "007" passes as 7.
    if (value > 100) return Refuse(kVolumeRangeText);
  }
  Volume = static_cast<unsigned>(value);
  return {};
}

}  // namespace sonalt
