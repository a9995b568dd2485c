/*
 * Builds the program's three dialog layouts in code and answers lookups for templates, strings and
 * starting combo items. Each Make function fills one template through C, which turns a row of
 * literals into a control that owns its text. The public accessors keep the results in
 * function-local statics, so a template is built on its first request and then shared by
 * reference, unchanged. FindDialogTemplate goes through those accessors, so by id or by name the
 * caller gets the same object. The order of controls in a list matters, because radio groups are
 * formed from it.
 */
#include "resources/resources.h"

#include <array>

namespace sonalt {
namespace {

using S = ControlStyle;
using K = ControlKind;

constexpr std::string_view kDialogFont = "ＭＳ Ｐゴシック";

// Defaults the layout leaves unsaid, as dialogs usually have them: edits have a border
// and take the tab, buttons and combo boxes take the tab, a radio group is
// reached by the tab at its first button.
constexpr S kEdit = S::TabStop;
constexpr S kButton = S::TabStop;
// Group opens a run that lasts, in list order, until the next control with Group. Moving a radio
// in the lists below can therefore change which buttons exclude each other, whatever their ids
// are.
constexpr S kRadioFirst = S::Auto | S::Group | S::TabStop;
constexpr S kRadio = S::Auto;
// Sorted puts items in text order, not numeric order, so lists of numbers need equal widths to
// read in sequence.
constexpr S kCombo = S::Sorted | S::TabStop;
constexpr S kCaptionLabel = S::Center | S::Sunken;

// Copies text into the template's own string, so a caller may pass a temporary, such as a caption
// joined with the version. Rectangles are given as left, top, width and height.
ControlTemplate C(int id, K kind, std::string_view text, DialogRect rect, S style) {
  return ControlTemplate{id, kind, std::string(text), rect, style};
}

// The icon control carries its number as text: "128" is the value of kAppIconId, so the two have
// to change together.
DialogTemplate MakeAbout() {
  DialogTemplate t;
  t.id = kAboutDialogId;
  t.caption = "Sonaltのバージョン情報";
  t.width = 170;
  t.height = 65;
  t.fontName = std::string(kDialogFont);
  t.fontPoints = 9;
  t.style = DialogStyle::SysMenu;
  t.controls = {
      C(kNoControlId, K::Icon, "128", {11, 17, 20, 20}, S::Sunken),
      C(kNoControlId, K::Label, "Sonalt Version " + std::string(kVersionText), {40, 10, 119, 12}, S::None),
      C(kNoControlId, K::Label, "ファイルのバイト列をWAVに", {40, 25, 119, 11}, S::None),
      C(kOkId, K::DefaultButton, "OK", {59, 46, 50, 15}, kButton | S::Group),
  };
  return t;
}

DialogTemplate MakeConvert() {
  DialogTemplate t;
  t.id = kConvertDialogId;
  t.caption = "Sonalt Ver" + std::string(kVersionText);
  t.width = 263;
  // Controls have to end inside these bounds. The lowest row of buttons starts at 216 and is 21
  // high, so it ends at 237 of 239.
  t.height = 239;
  t.fontName = std::string(kDialogFont);
  t.fontPoints = 9;
  // A fixed-size modal window with system menu and its own task-bar entry;
  // no minimise or maximise box.
  t.style = DialogStyle::SysMenu | DialogStyle::AppWindow;
  // Four radio groups start at PCM, stereo, 1byte and 4bit. The frequency combo and the rate edit
  // have no Group and so fall in the stereo run, which does no harm as they are not radios. The
  // combo heights of 63 take in the opened list, which is why they overlap the rows below. The OK
  // id belongs to the button that ends the program, and no control here has the cancel id.
  t.controls = {
      C(kFileNameEditId, K::Edit, "", {66, 5, 140, 15}, kEdit | S::ReadOnly),
      C(kOutFolderEditId, K::Edit, "", {66, 21, 140, 15}, kEdit | S::ReadOnly),
      C(kRadioPcmId, K::Radio, "PCM", {75, 39, 40, 14}, kRadioFirst),
      C(kRadioAdpcmId, K::Radio, "ADPCM", {127, 39, 40, 14}, kRadio),
      C(kRadioStereoId, K::Radio, "ステレオ", {75, 55, 40, 14}, kRadioFirst),
      C(kRadioMonoId, K::Radio, "モノラル", {127, 55, 40, 14}, kRadio),
      C(kFrequencyComboId, K::ComboBox, "", {75, 73, 93, 63}, kCombo),
      C(kTransRateEditId, K::Edit, "", {75, 87, 93, 15}, kEdit),
      C(kRadio1ByteId, K::Radio, "1byte", {75, 105, 29, 14}, kRadioFirst),
      C(kRadio2ByteId, K::Radio, "2byte", {106, 105, 29, 14}, kRadio),
      C(kRadio4ByteId, K::Radio, "4byte", {137, 105, 29, 14}, kRadio),
      C(kRadio4BitId, K::Radio, "4bit", {75, 121, 27, 14}, kRadioFirst),
      C(kRadio8BitId, K::Radio, "8bit", {106, 121, 27, 14}, kRadio),
      C(kRadio16BitId, K::Radio, "16bit", {137, 121, 30, 14}, kRadio),
      // Group ends the bit group, so the radios before never reach past it.
      C(kOffsetComboId, K::ComboBox, "", {75, 137, 50, 63}, kCombo | S::Group),
      C(kExecuteButtonId, K::Button, "実行", {4, 216, 86, 21}, kButton),
      C(kOkId, K::DefaultButton, "終了", {205, 216, 50, 21}, kButton),
      C(kBrowseButtonId, K::Button, "参照", {210, 4, 50, 15}, kButton),
      C(kSelectFolderButtonId, K::Button, "フォルダ選択", {210, 21, 50, 15}, kButton),
      C(kNoControlId, K::Label, "対象のファイル名", {2, 5, 60, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "出力フォルダ名", {2, 21, 60, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "データ形式", {2, 39, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "ステレオ／モノラル", {2, 55, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "サンプリング周波数", {2, 71, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "転送レート", {2, 87, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "データサイズ", {2, 103, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "量子化ビット数", {2, 119, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "オフセット入力", {2, 135, 70, 15}, kCaptionLabel),
      C(kProgressBarId, K::ProgressBar, "", {2, 176, 256, 15}, S::None),
      C(kStatusEditId, K::Edit, "", {3, 194, 255, 17}, kEdit | S::ReadOnly),
      C(kTopDeleteEditId, K::Edit, "", {196, 137, 61, 14}, kEdit | S::Right),
      C(kNoControlId, K::Label, "先頭削除バイト数", {187, 118, 70, 15}, kCaptionLabel),
      C(kNoControlId, K::Label, "Bit", {130, 139, 32, 10}, S::None),
      C(kTextButtonId, K::Button, "テキスト処理", {95, 216, 90, 21}, kButton),
      C(kAddFrequencyButtonId, K::Button, "追加", {174, 71, 50, 17}, kButton),
      C(kAutoSerialCheckId, K::CheckBox, "重複する作成ファイル名は連番化する", {3, 154, 255, 19},
        S::Auto | S::ClientEdge | S::TabStop),
  };
  return t;
}

// Several ids here repeat those of dialog 102 for other controls: 1035 is the Add button there and
// the frequency edit here. An id therefore means something only together with its template.
DialogTemplate MakeTextTest() {
  DialogTemplate t;
  t.id = kTextTestDialogId;
  t.caption = "テスト用テキストの出力　（正弦波）";
  t.width = 187;
  t.height = 205;
  t.fontName = std::string(kDialogFont);
  t.fontPoints = 9;
  t.style = DialogStyle::SysMenu;
  constexpr S kNumberEdit = kEdit | S::Right;
  constexpr S kLabel = S::Center | S::Sunken;
  // Stereo is 1008 and mono 1033, so that pair is held together by list order, not by neighbouring
  // ids. The sampling combo is a DropDownList, which allows picking but no typing, and its Group
  // also closes the resolution radios. The OK id is on the button that runs the output, and the
  // cancel id closes the dialog.
  t.controls = {
      C(kTestVolumeEditId, K::Edit, "", {85, 5, 95, 20}, kNumberEdit),
      C(kTestFrequencyEditId, K::Edit, "", {85, 31, 95, 20}, kNumberEdit),
      C(kTestRadioStereoId, K::Radio, "STEREO", {85, 55, 45, 20}, kRadioFirst | S::ClientEdge),
      C(kTestRadioMonoId, K::Radio, "MONORAL", {135, 55, 45, 20}, kRadio | S::ClientEdge),
      C(kTestRadio8BitId, K::Radio, "８ビット", {85, 79, 45, 20}, kRadioFirst | S::ClientEdge),
      C(kTestRadio16BitId, K::Radio, "１６ビット", {135, 79, 45, 20}, kRadio | S::ClientEdge),
      C(kTestSamplingComboId, K::ComboBox, "", {85, 109, 95, 80},
        S::DropDownList | S::Sorted | S::Group | S::TabStop),
      C(kTestPhaseEditId, K::Edit, "", {85, 130, 95, 20}, kNumberEdit),
      C(kOkId, K::DefaultButton, "実行", {4, 181, 120, 20}, kButton),
      C(kCancelId, K::Button, "閉じる", {130, 181, 50, 20}, kButton),
      C(kNoControlId, K::Label, "音量（％）", {5, 5, 70, 20}, kLabel),
      C(kNoControlId, K::Label, "出力周波数", {5, 31, 70, 20}, kLabel),
      C(kNoControlId, K::Label, "STEREO / MONO", {5, 56, 70, 20}, kLabel),
      C(kNoControlId, K::Label, "分解能", {5, 80, 70, 20}, kLabel),
      C(kNoControlId, K::Label, "サンプリング周波数", {5, 105, 70, 20}, kLabel),
      C(kNoControlId, K::Label, "初期位相(度)", {5, 130, 70, 20}, kLabel),
      C(kTestTimeEditId, K::Edit, "", {85, 156, 95, 20}, kNumberEdit),
      C(kNoControlId, K::Label, "出力時間（秒）", {5, 156, 70, 20}, kLabel),
  };
  return t;
}

// Offsets 0 to 16. The combo that shows them is sorted as text, and the leading zeros make that
// order match the numeric one: "09" comes before "10", while a plain "9" would come after it.
constexpr std::array<std::string_view, 17> kOffsetItems = {
    "0", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "16",
};

}  // namespace

// The static is built on the first call, which C++ guarantees to happen once even with several
// threads. The reference stays valid until the program ends.
const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate t = MakeAbout();
  return t;
}

const DialogTemplate& ConvertDialogTemplate() {
  static const DialogTemplate t = MakeConvert();
  return t;
}

const DialogTemplate& TextTestDialogTemplate() {
  static const DialogTemplate t = MakeTextTest();
  return t;
}

// Builds no more than the template asked for. The pointer refers to the shared static, so the
// caller must not delete it.
const DialogTemplate* FindDialogTemplate(int templateId) {
  switch (templateId) {
    case kAboutDialogId: return &AboutDialogTemplate();
    case kConvertDialogId: return &ConvertDialogTemplate();
    case kTextTestDialogId: return &TextTestDialogTemplate();
    default: return nullptr;
  }
}

// Gives a new string on each call. An unknown id yields nullopt and not an empty string, so a
// missing text can be told from a blank one.
std::optional<std::string> LoadString(int stringId) {
  // Two blanks before の.
  if (stringId == kAboutMenuStringId) return std::string("Sonalt  のﾊﾞｰｼﾞｮﾝ情報(&A)...");
  return std::nullopt;
}

// Needs both ids because control ids repeat between templates. The span points into a constant
// array and stays valid; for other controls, the frequency combo among them, it is empty and a
// loop over it does nothing.
std::span<const std::string_view> InitialComboItems(int templateId, int controlId) {
  if (templateId == kConvertDialogId && controlId == kOffsetComboId) return kOffsetItems;
  return {};
}

}  // namespace sonalt
