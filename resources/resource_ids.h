#pragma once
// Identifiers of the program's resources and controls: the numbers the
// dialog templates, the message maps and the tests share.

namespace sonalt {

// Templates, strings, icon.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kAboutMenuStringId = 101;  // the system-menu item's text
inline constexpr int kConvertDialogId = 102;
inline constexpr int kAppIconId = 128;
inline constexpr int kTextTestDialogId = 130;

// Commands.
inline constexpr unsigned kAboutSysCommandId = 16;  // system-menu item; low four bits are the system's
inline constexpr int kTextTestCommandId = 2000;     // popup item
inline constexpr int kPreviewCommandId = 2001;      // the popup's second item: the preview window
inline constexpr int kOkId = 1;
inline constexpr int kCancelId = 2;

// Dialog 102.
inline constexpr int kFileNameEditId = 1000;
inline constexpr int kOutFolderEditId = 1001;
inline constexpr int kTransRateEditId = 1002;
inline constexpr int kRadio4BitId = 1003;
inline constexpr int kRadio8BitId = 1004;
inline constexpr int kRadio16BitId = 1005;
inline constexpr int kFrequencyComboId = 1007;
inline constexpr int kRadioStereoId = 1008;
inline constexpr int kRadioMonoId = 1009;
inline constexpr int kBrowseButtonId = 1011;
inline constexpr int kSelectFolderButtonId = 1012;
inline constexpr int kProgressBarId = 1018;
inline constexpr int kExecuteButtonId = 1019;
inline constexpr int kOffsetComboId = 1020;
inline constexpr int kRadio1ByteId = 1021;
inline constexpr int kRadio2ByteId = 1022;
inline constexpr int kRadio4ByteId = 1023;
inline constexpr int kRadioPcmId = 1024;
inline constexpr int kRadioAdpcmId = 1025;
inline constexpr int kStatusEditId = 1026;
inline constexpr int kTopDeleteEditId = 1027;
inline constexpr int kTextButtonId = 1028;
inline constexpr int kAddFrequencyButtonId = 1035;
inline constexpr int kAutoSerialCheckId = 1036;

// Dialog 130.
inline constexpr int kTestSamplingComboId = 1007;
inline constexpr int kTestRadioStereoId = 1008;
inline constexpr int kTestRadio8BitId = 1029;
inline constexpr int kTestRadio16BitId = 1030;
inline constexpr int kTestPhaseEditId = 1032;
inline constexpr int kTestRadioMonoId = 1033;
inline constexpr int kTestTimeEditId = 1034;
inline constexpr int kTestFrequencyEditId = 1035;
inline constexpr int kTestVolumeEditId = 1036;

}  // namespace sonalt
