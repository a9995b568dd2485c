// The sampling-frequency list of combo 1007: its twelve standard rates and
// the Add button. A rate counts as present here when an item begins with
// it (letter case ignored), as the saved list's loading counts it.

#include <array>
#include <string>
#include <string_view>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/text/decimal.h"
#include "core/text/sjis.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

// By position, so the list starts in numeric order, which is not the text
// order that later additions follow.
constexpr std::array<std::string_view, 12> kDefaultRates = {
    "8000", "11025", "16000", "22050", "32000", "37800", "44100", "48000", "64000", "88200", "96000", "192000",
};

// In Shift-JIS bytes, as the limit was set: "１２３" is six and gets the
// non-digit message.
constexpr std::size_t kMaxAddedRateLength = 6;

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

int CConvertDlg::InitFrequencyCombo() {
  auto* combo = Item<sonalt::ComboBox>(kFrequencyComboId);
  if (combo == nullptr) return -1;
  for (std::size_t i = 0; i < kDefaultRates.size(); ++i) {
    if (combo->InsertString(static_cast<int>(i), kDefaultRates[i]) < 0) return -1;
  }
  // FrequencyCombo is bound by the data exchange, which may not have run.
  FrequencyCombo = combo;
  LoadFrequencyList();
  return 0;
}

void CConvertDlg::OnAddFrequency() {
  auto* combo = Item<sonalt::ComboBox>(kFrequencyComboId);
  if (combo == nullptr) return;
  const std::string text = combo->GetWindowText();
  if (text.empty() || SjisLength(text) > kMaxAddedRateLength) return;
  if (!AllDigits(text)) {
    MessageBox(FormatText(Text(AppMessageId::notAllDigits), {text}));
    return;
  }
  if (combo->GetCount() < 0) return;
  if (combo->FindString(-1, text) == CB_ERR) {
    combo->AddString(text);
    MessageBox(FormatText(Text(AppMessageId::frequencyAdded), {text}));
  }
  if (Control* status = GetDlgItem(kStatusEditId)) {
    status->SetWindowText(AddConmaAtThreeSpan(text) + std::string(Text(AppMessageId::addedHzSuffix)));
    UpdateData(false);
  }
}

}  // namespace sonalt
