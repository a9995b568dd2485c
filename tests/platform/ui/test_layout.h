#pragma once
// A small dialog layout shared by the framework's tests: two radio groups,
// numeric and text edits, a check box, a sorted combo, a progress bar and
// the OK/Cancel buttons, in tab order.

#include "platform/ui/dialog_template.h"

namespace sonalt::testing_layout {

inline constexpr int kDialogId = 500;
inline constexpr int kRateEdit = 10;   // unsigned, 1000..800000
inline constexpr int kPcm = 20;        // group DataType
inline constexpr int kAdpcm = 21;
inline constexpr int kStereo = 22;     // group ChannelType
inline constexpr int kMono = 23;
inline constexpr int kSkipEdit = 30;   // unsigned, 0..2147483646
inline constexpr int kSerialCheck = 40;
inline constexpr int kNameEdit = 50;
inline constexpr int kSignedEdit = 60;
inline constexpr int kStatusEdit = 70;  // read-only
inline constexpr int kFrequencyCombo = 80;
inline constexpr int kProgress = 90;
inline constexpr int kRunButton = 100;
inline constexpr int kLateRadio = 110;  // a group of its own after a label

inline const DialogTemplate& Layout() {
  using enum ControlKind;
  static const DialogTemplate layout = {
      .id = kDialogId,
      .caption = "テスト",
      .width = 200,
      .height = 150,
      .fontName = "ＭＳ Ｐゴシック",
      .fontPoints = 9,
      .style = DialogStyle::SysMenu,
      .controls = {
          {kRateEdit, Edit, "", {66, 5, 140, 15}, ControlStyle::Group},
          {kPcm, Radio, "PCM", {75, 39, 40, 14}, ControlStyle::Group | ControlStyle::Auto},
          {kAdpcm, Radio, "ADPCM", {127, 39, 40, 14}, ControlStyle::Auto},
          {kStereo, Radio, "ステレオ", {75, 55, 40, 14}, ControlStyle::Group | ControlStyle::Auto},
          {kMono, Radio, "モノラル", {127, 55, 40, 14}, ControlStyle::Auto},
          // Not a group start: the ChannelType group runs on over them.
          {kFrequencyCombo, ComboBox, "", {75, 73, 93, 63},
           ControlStyle::Sorted},
          {kSkipEdit, Edit, "", {75, 87, 93, 15}, ControlStyle::None},
          {kSerialCheck, CheckBox, "連番", {3, 154, 255, 19}, ControlStyle::Group | ControlStyle::Auto},
          {kNameEdit, Edit, "初期", {3, 100, 50, 14}, ControlStyle::Group},
          {kSignedEdit, Edit, "", {60, 100, 50, 14}, ControlStyle::None},
          {kStatusEdit, Edit, "", {3, 194, 255, 17}, ControlStyle::ReadOnly},
          {kProgress, ProgressBar, "", {2, 176, 256, 15}, ControlStyle::None},
          {kNoControlId, Label, "ラベル", {2, 5, 60, 15}, ControlStyle::Group | ControlStyle::Center},
          {kLateRadio, Radio, "late", {2, 120, 30, 14}, ControlStyle::Auto},
          {kRunButton, Button, "実行", {4, 216, 86, 21}, ControlStyle::Group},
          {1, DefaultButton, "終了", {205, 216, 50, 21}, ControlStyle::None},
          {2, Button, "取消", {150, 216, 50, 21}, ControlStyle::None},
      },
  };
  return layout;
}

}  // namespace sonalt::testing_layout
