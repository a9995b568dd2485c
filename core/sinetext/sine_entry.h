#pragma once
// The entry checks of the test-text dialog as pure functions over the texts
// of its fields, with the messages the dialog shows. The dialog and the
// command line call them in the order Volume, OutputFrequency,
// SamplingFrequency, InitialPhase, OutputTime; the first refusal ends the
// checks. Lengths are Shift-JIS lengths (SjisLength): a full-width digit
// counts two.

#include <string_view>

namespace sonalt {

// Result 1: the text is valid and the value was stored. Result 0: Message is
// the one message box to show; the value is untouched.
struct EntryCheck {
  int Result = 1;
  std::string_view Message;
};

inline constexpr std::string_view kNotDigitsText = "数字以外の文字が入力されています";
inline constexpr std::string_view kOutputFrequencyTooLongText =
    "出力周波数が高すぎます。\n6桁以内で設定してください";
inline constexpr std::string_view kSamplingFrequencyTooLongText =
    "サンプリング周波数が高すぎます。\n6桁以内で設定してください";
inline constexpr std::string_view kOutputTimeInvalidText = "※　出力時間が無効です。\n";
// The data-exchange texts for the volume field, in the framework's wording.
inline constexpr std::string_view kVolumeNotNumberText = "正の整数を入力してください。";
inline constexpr std::string_view kVolumeRangeText = "0 から 100 までの整数を入力してください。";

// 1 to 6 characters; digits and at most one '.'.
EntryCheck ReadOutputFrequency(std::string_view text, double& OutputFrequency);
// 1 to 6 characters; digits only.
EntryCheck ReadSamplingFrequency(std::string_view text, int& SamplingFrequency);
// Empty counts as "0"; digits, at most one '.', a '-' only in front.
EntryCheck ReadInitialPhase(std::string_view text, double& InitialPhase);
// At least 1 character; digits and at most one '.'.
EntryCheck ReadOutputTime(std::string_view text, double& OutputTime);
// An unsigned decimal integer in 0..100 (blanks around it allowed, as the
// framework's exchange allows them).
EntryCheck ReadVolume(std::string_view text, unsigned& Volume);

}  // namespace sonalt
