// The settings in "Sonalt.ini": which keys exist, how each is read at
// start-up, tested and applied, and how it is written when the dialog ends.
// Writes are not checked: a file that cannot be written loses the settings
// without a word.

#include <cstdio>
#include <limits>
#include <string>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "core/text/decimal.h"
#include "platform/sys/fs.h"
#include "platform/sys/settings_location.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

constexpr const char* kFolderSection = "LatestFolder";
constexpr const char* kWaveSection = "WaveParameter";
constexpr const char* kOtherSection = "Other";
constexpr const char* kListSection = "SamplingFrequencyList";
constexpr const char* kDefaultFrequency = "44100";
constexpr int kDefaultListCount = 12;
// A count read from the file is trusted up to here: each entry is one read
// of the file, and a damaged count must not keep the start-up busy for ever.
constexpr int kMaxListCount = 10000;

bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The number a text begins with: leading blanks and one sign allowed,
// reading stops at the first non-digit, no number gives 0. Values past the
// int range are held at its ends.
long long LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int>::max()) break;
  }
  return negative ? -value : value;
}

std::string ListKey(int index) {
  char key[16];
  std::snprintf(key, sizeof key, "%03d", index);
  return key;
}

}  // namespace

std::string CConvertDlg::DefaultFolder() const { return DefaultFilesFolder(AppFolder); }

void CConvertDlg::LoadFolders() {
  ReadFolderText = profile.GetProfileString(kFolderSection, "ReadFolder", DefaultFolder());
  WriteFolderText = profile.GetProfileString(kFolderSection, "WriteFolder", DefaultFolder());
  if (FileNameEdit != nullptr) FileNameEdit->SetWindowText(ReadFolderText);
  if (OutFolderEdit != nullptr) OutFolderEdit->SetWindowText(WriteFolderText);
  UpdateData(false);
}

void CConvertDlg::CheckFolders() {
  if (!FileExists(ReadFolderText)) {
    ReadFolderText = DefaultFolder();
    if (FileNameEdit != nullptr) FileNameEdit->SetWindowText(ReadFolderText);
  }
  ReadFolder = ReadFolderText;
  if (!FileExists(WriteFolderText)) {
    WriteFolderText = DefaultFolder();
    if (OutFolderEdit != nullptr) OutFolderEdit->SetWindowText(WriteFolderText);
  }
}

void CConvertDlg::SaveFolders() {
  if (!SettingsLoaded) return;
  const std::string readFolder = ReadFolder;
  std::string writeFolder = DefaultFolder();
  if (OutFolderEdit != nullptr && !OutFolderEdit->GetWindowText().empty()) {
    writeFolder = OutFolderEdit->GetWindowText();
  }
  profile.WriteProfileString(kFolderSection, "ReadFolder", readFolder);
  profile.WriteProfileString(kFolderSection, "WriteFolder", writeFolder);
}

namespace {

// A radio group's stored index: one outside the group reads as the key's
// default, so that the panel always starts in one of its states.
int RadioIndex(int stored, int last, int fallback) { return stored < 0 || stored > last ? fallback : stored; }

}  // namespace

void CConvertDlg::LoadWaveParameter() {
  DataType = RadioIndex(profile.GetProfileInt(kWaveSection, "DataType", 0), kDataTypeAdpcm, 0);
  ChannelType = RadioIndex(profile.GetProfileInt(kWaveSection, "ChannelType", 1), kChannelMono, 1);

  std::string frequency = profile.GetProfileString(kWaveSection, "Frequency", kDefaultFrequency);
  if (!AllDigits(frequency)) frequency = kDefaultFrequency;
  std::uint32_t value = 0;
  if (!StrToDword(frequency, value)) value = 44100;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  // An item that begins with the text, searched from the second item on;
  // none leaves the first defaults' choice.
  if (FrequencyCombo != nullptr) FrequencyCombo->SelectString(0, text);

  BlockSize = RadioIndex(profile.GetProfileInt(kWaveSection, "BlockSize", 2), kBlockSize4, 2);
  Resolution = RadioIndex(profile.GetProfileInt(kWaveSection, "Resolution", 2), kResolution16, 2);
  // TransRate is not applied: RestoreWaveParameter derives it again.

  int offset = profile.GetProfileInt(kOtherSection, "InsertOffSet", 0);
  if (offset < 0 || offset > 16) offset = 0;
  if (OffsetCombo != nullptr) OffsetCombo->SetCurSel(offset);

  std::string topDelete = profile.GetProfileString(kOtherSection, "TopDeleteSize", "0");
  if (!AllDigits(topDelete)) topDelete = "0";
  std::uint32_t size = 0;
  StrToDword(topDelete, size);  // an empty text leaves 0
  TopDeleteSize = size;

  AutoSerialName = profile.GetProfileInt(kOtherSection, "AutoSerialName", 1) != 0 ? 1 : 0;
  UpdateData(false);
}

void CConvertDlg::RestoreWaveParameter() {
  LoadWaveParameter();
  if (ChannelType != 0) {
    OnMono();
  } else {
    OnStereo();
  }
}

void CConvertDlg::SaveWaveParameter() {
  if (!SettingsLoaded) return;
  profile.WriteProfileInt(kWaveSection, "DataType", DataType);
  profile.WriteProfileInt(kWaveSection, "ChannelType", ChannelType);
  profile.WriteProfileString(kWaveSection, "Frequency", FrequencyText());
  profile.WriteProfileInt(kWaveSection, "TransRate", static_cast<int>(TransRate));
  profile.WriteProfileInt(kWaveSection, "BlockSize", BlockSize);
  profile.WriteProfileInt(kWaveSection, "Resolution", Resolution);

  long long offset = LeadingNumber(OffsetCombo != nullptr ? OffsetCombo->GetWindowText() : std::string());
  if (offset < 0 || offset > 16) offset = 0;
  profile.WriteProfileInt(kOtherSection, "InsertOffSet", static_cast<int>(offset));

  const Control* topDelete = GetDlgItem(kTopDeleteEditId);
  profile.WriteProfileString(kOtherSection, "TopDeleteSize",
                             topDelete != nullptr ? topDelete->GetWindowText() : std::string("0"));
  profile.WriteProfileInt(kOtherSection, "AutoSerialName", AutoSerialName);
}

void CConvertDlg::SaveFrequencyList() {
  if (!SettingsLoaded || FrequencyCombo == nullptr) return;
  const int count = FrequencyCombo->GetCount();
  if (count < 0) return;
  profile.WriteProfileInt(kListSection, "ListCount", count);
  for (int i = 0; i < count; ++i) {
    profile.WriteProfileString(kListSection, ListKey(i), FrequencyCombo->GetLBText(i).value_or(std::string()));
  }
}

void CConvertDlg::LoadFrequencyList() {
  if (FrequencyCombo == nullptr) return;
  int n = profile.GetProfileInt(kListSection, "ListCount", kDefaultListCount);
  if (n <= 0) return;
  if (n > kMaxListCount) n = kMaxListCount;
  for (int i = 0; i < n; ++i) {
    const std::string text = profile.GetProfileString(kListSection, ListKey(i), "8000");
    if (FrequencyCombo->FindString(i, text) == CB_ERR) FrequencyCombo->AddString(text);
  }
}

}  // namespace sonalt
