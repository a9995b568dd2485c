// The wave panel: the handlers that keep its choices in one of the five
// consistent states, the queries that derive numbers from them, and
// SetHeaderFromPanel, which checks the entries and fills the header.
//
// Every handler reads the controls first and shows the members last; a
// handler it runs reads them again and so sees what was just shown.

#include <cstdio>
#include <string>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/wave/wave_layout.h"
#include "core/text/decimal.h"
#include "core/wave/panel_state.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

// Any channel value other than stereo counts as mono, as in GetChannelCount.
ChannelMode ModeOf(int channelType) {
  return channelType == kChannelStereo ? ChannelMode::stereo : ChannelMode::mono;
}

}  // namespace

std::string CConvertDlg::FrequencyText() const {
  const auto* combo = Item<sonalt::ComboBox>(kFrequencyComboId);
  return combo == nullptr ? std::string() : combo->GetWindowText();
}

// Sets rate, format and resolution to match a channel mode and bit depth; ChannelType and
// BlockSize are left to the caller. A combination without a consistent state changes nothing.
void CConvertDlg::ApplyPanelRule(ChannelMode channels, int bits) {
  // This call reads the controls into the members again, so a member the caller has set but not
  // yet shown is lost here.
  const auto f = static_cast<std::uint32_t>(GetSamplingFrequency());
  const std::optional<PanelState> state = ConsistentPanelState(channels, bits, f);
  if (!state) return;
  TransRate = state->TransRate;
  DataType = state->DataType;
  Resolution = state->Resolution;
}

// --- Queries ---------------------------------------------------------------

int CConvertDlg::GetResolutionBits() {
  UpdateData(true);
  switch (Resolution) {
    case kResolution4: return 4;
    case kResolution8: return 8;
    case kResolution16: return 16;
    default: break;
  }
  // With no known resolution selected the answer is 1, which GetBlockAlign's division turns into 0
  // and then into a block of one byte.
  MessageBox(Text(AppMessageId::resolutionError));
  return 1;
}

int CConvertDlg::GetChannelCount() {
  UpdateData(true);
  return ChannelType == kChannelStereo ? 2 : 1;
}

// Bytes for one sample of all channels: 16-bit stereo gives 2 * (16 / 8) = 4. The call also
// re-reads the controls and may change the block size choice.
int CConvertDlg::GetBlockAlign() {
  UpdateData(true);
  const int channels = GetChannelCount();
  int n = channels * (GetResolutionBits() / 8);
  // 4 / 8 is 0 in integers, so 4-bit stereo arrives here as 0 and is raised to 1. BlockSize is set
  // after the last re-read, so it survives to be shown.
  if (n == 0) {
    BlockSize = kBlockSize1;
    n = 1;
  }
  UpdateData(false);
  return n;
}

// A frequency above 2147483647 comes back negative; the callers' cast to uint32_t restores it.
int CConvertDlg::GetSamplingFrequency() {
  UpdateData(true);
  return static_cast<int>(FrequencyFieldValue(FrequencyText()));
}

// --- Handlers --------------------------------------------------------------

void CConvertDlg::OnStereo() {
  UpdateData(true);
  // The resolution is kept and the block size follows it: 8 bit takes 2 bytes in stereo, 16 bit
  // takes 4. RestoreWaveParameter also comes through here or OnMono, so loaded settings obey the
  // same rules.
  switch (Resolution) {
    case kResolution4:
      BlockSize = kBlockSize1;
      // Shown before the next handler runs, because that one starts by re-reading the controls.
      UpdateData(false);
      On1Byte();
      break;
    case kResolution8:
      BlockSize = kBlockSize2;
      UpdateData(false);
      On2Byte();
      break;
    case kResolution16:
      BlockSize = kBlockSize4;
      UpdateData(false);
      On4Byte();
      break;
    default:
      break;
  }
  UpdateData(false);
}

void CConvertDlg::OnMono() {
  UpdateData(true);
  switch (Resolution) {
    case kResolution4:
      // Mono 4 bit does not exist: the click is undone.
      BlockSize = kBlockSize1;
      ChannelType = kChannelStereo;
      UpdateData(false);
      break;
    case kResolution8:
      BlockSize = kBlockSize1;
      UpdateData(false);
      On1Byte();
      break;
    case kResolution16:
      BlockSize = kBlockSize2;
      UpdateData(false);
      On2Byte();
      break;
    default:
      break;
  }
  UpdateData(false);
}

void CConvertDlg::OnPcm() {
  UpdateData(true);
  // Only 4 bit has to give way to PCM; 8 and 16 bit stay as chosen.
  if (Resolution != kResolution4) return;
  Resolution = kResolution8;
  UpdateData(false);
  On8Bit();
  UpdateData(false);
}

void CConvertDlg::OnAdpcm() {
  UpdateData(true);
  const int bits = GetResolutionBits();
  // A 4-bit stereo block counts as one byte, so the rate equals the frequency: 44100 gives 44100.
  TransRate = static_cast<std::uint32_t>(GetSamplingFrequency());
  // Changed only after both queries, whose re-reads would undo it.
  if (bits == 8 || bits == 16) Resolution = kResolution4;
  if (bits == 4 || bits == 8 || bits == 16) ChannelType = kChannelStereo;
  UpdateData(false);
  On4Bit();
  UpdateData(false);
}

// One byte means 4 bit in stereo and 8 bit in mono. BlockSize is already in place, from the click
// or the calling handler.
void CConvertDlg::On1Byte() {
  UpdateData(true);
  const ChannelMode mode = ModeOf(ChannelType);
  ApplyPanelRule(mode, mode == ChannelMode::stereo ? 4 : 8);
  UpdateData(false);
}

// Two bytes mean 8 bit in stereo and 16 bit in mono.
void CConvertDlg::On2Byte() {
  UpdateData(true);
  const ChannelMode mode = ModeOf(ChannelType);
  ApplyPanelRule(mode, mode == ChannelMode::stereo ? 8 : 16);
  UpdateData(false);
}

void CConvertDlg::On4Byte() {
  UpdateData(true);
  ApplyPanelRule(ChannelMode::stereo, 16);
  // Follows ApplyPanelRule because its re-read would bring back a mono choice still on show.
  ChannelType = kChannelStereo;
  UpdateData(false);
}

void CConvertDlg::On4Bit() {
  UpdateData(true);
  // The transfer rate stays as it is.
  DataType = kDataTypeAdpcm;
  ChannelType = kChannelStereo;
  BlockSize = kBlockSize1;
  UpdateData(false);
}

void CConvertDlg::On8Bit() {
  UpdateData(true);
  DataType = kDataTypePcm;
  // GetChannelCount re-reads the controls, so the PCM choice must be on show first.
  UpdateData(false);
  if (GetChannelCount() == 1) {
    BlockSize = kBlockSize1;
    UpdateData(false);
    On1Byte();
  } else {
    BlockSize = kBlockSize2;
    UpdateData(false);
    On2Byte();
  }
  UpdateData(false);
}

void CConvertDlg::On16Bit() {
  UpdateData(true);
  DataType = kDataTypePcm;
  UpdateData(false);
  if (GetChannelCount() == 1) {
    BlockSize = kBlockSize2;
    UpdateData(false);
    On2Byte();
  } else {
    BlockSize = kBlockSize4;
    UpdateData(false);
    On4Byte();
  }
  UpdateData(false);
}

void CConvertDlg::OnFrequencySelChange() {
  // Comes first because it re-reads the controls and would disturb a rate set earlier.
  const auto n = static_cast<std::uint32_t>(GetBlockAlign());
  UpdateData(true);
  // The field still holds the old text when this arrives: take the item's.
  std::string item;
  if (const auto* combo = Item<sonalt::ComboBox>(kFrequencyComboId)) {
    item = combo->GetLBText(combo->GetCurSel()).value_or(std::string());
  }
  TransRate = DerivedTransRate(n, FrequencyFieldValue(item));
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(TransRate));
  SetDlgItemText(kTransRateEditId, text);
  UpdateData(false);
}

// While typing, the field already holds the new text, so GetSamplingFrequency can read it
// directly.
void CConvertDlg::OnFrequencyEditChange() {
  const auto n = static_cast<std::uint32_t>(GetBlockAlign());
  TransRate = DerivedTransRate(n, static_cast<std::uint32_t>(GetSamplingFrequency()));
  UpdateData(false);
}

// --- Checks and the header -----------------------------------------------

bool CConvertDlg::CheckAndListFrequency(std::uint32_t& SampleRate) {
  const std::string text = FrequencyText();
  if (!StrToDword(text, SampleRate)) {
    MessageBox(Text(MessageId::dwordConversionFailed));
    return false;
  }
  auto* combo = Item<sonalt::ComboBox>(kFrequencyComboId);
  if (combo == nullptr) return true;
  // Whole texts, byte for byte: "044100" is not "44100".
  for (const std::string& listed : combo->Items()) {
    if (listed == text) return true;
  }
  // A new frequency joins the list, which SaveFrequencyList later stores; the next check finds it
  // and adds nothing.
  combo->AddString(text);
  return true;
}

// Shows no message itself, so OnBtnEXE can try the entry quietly and count a refused one as 0.
bool CConvertDlg::GetOffsetFromCombo(std::uint32_t& Offset) {
  const auto* combo = Item<sonalt::ComboBox>(kOffsetComboId);
  if (!StrToDword(combo == nullptr ? std::string() : combo->GetWindowText(), Offset)) {
    Offset = 0;
    return false;
  }
  return true;
}

// Runs for each raw file and once per text run. Fields are filled as the checks proceed, so a
// refusal leaves the header partly updated.
bool CConvertDlg::SetHeaderFromPanel() {
  UpdateData(true);
  WaveHeader.Channels = ChannelType != 0 ? 1 : 2;
  // No selection counts as 16 bit here, without the message GetResolutionBits would show.
  WaveHeader.BitsPerSample = Resolution == kResolution4 ? 4 : Resolution == kResolution8 ? 8 : 16;
  // PanelConversion takes its sample rate from this field, so StartFileConversion calls this
  // method first.
  if (!CheckAndListFrequency(WaveHeader.SampleRate)) {
    MessageBox(Text(MessageId::frequencyInputError));
    return false;
  }
  if (!GetOffsetFromCombo(InsertOffSet)) {
    MessageBox(Text(MessageId::badOffset));
    return false;
  }
  if (InsertOffSet > kMaxOffsetBits) {
    MessageBox(TextWith(MessageId::offsetOutOfRange, std::to_string(static_cast<int>(InsertOffSet))));
    return false;
  }
  WaveHeader.FormatTag = DataType == kDataTypePcm ? 1 : 2;
  // Block size and byte rate are copied from the panel, not computed from channels and bits; they
  // agree only as far as the handlers have kept them consistent.
  WaveHeader.BlockAlign = BlockAlignOfBlockSize(BlockSize);
  WaveHeader.ByteRate = TransRate;
  UpdateData(false);
  return true;
}

}  // namespace sonalt
