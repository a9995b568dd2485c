/*
 * Reads the convert panel's controls straight into preview settings and writes a sweep choice
 * back. Reading stops at the first entry it cannot use and returns only the problem text; the
 * settings are handed over after the last check, so a caller gets one or the other. Opening the
 * window goes through one stored function; until it is registered, an open request does nothing.
 */
#include "app/preview_panel.h"

#include <algorithm>
#include <string>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/convert/sizes.h"
#include "core/text/decimal.h"
#include "core/wave/panel_state.h"
#include "resources/resource_ids.h"

namespace sonalt {

namespace {

// The static is built on first use, so an opener can be registered even while other globals are
// still being initialized.
std::function<void(CConvertDlg&)>& Opener() {
  static std::function<void(CConvertDlg&)> opener;
  return opener;
}

std::string TextOf(const CConvertDlg& dialog, int id) {
  const Control* c = dialog.GetDlgItem(id);
  return c == nullptr ? std::string() : c->GetWindowText();
}

// The data-exchange range of the leading-delete field.
constexpr std::uint32_t kMaxTopDelete = 2147483646;

}  // namespace

PanelReading ReadPreviewSettings(const CConvertDlg& dialog, const std::string& path) {
  PanelReading r;
  if (path.empty()) {
    r.Problem = Text(AppMessageId::previewNoFile);
    return r;
  }
  PreviewSettings s;
  s.Path = path;
  const int channelType = dialog.GetCheckedRadioIndex(kRadioStereoId);
  const int resolution = dialog.GetCheckedRadioIndex(kRadio4BitId);
  const int dataType = dialog.GetCheckedRadioIndex(kRadioPcmId);
  s.Channels = channelType != kChannelStereo ? 1 : 2;
  // Whatever is neither 4 nor 8 bit counts as 16.
  s.BitsPerSample = resolution == kResolution4 ? 4 : resolution == kResolution8 ? 8 : 16;
  s.FormatTag = dataType == kDataTypePcm ? 1 : 2;
  // In whole numbers 4 / 8 is 0, so 4 bit data needs the lower bound to get 1; 16 bit stereo gives
  // 2 * 2 = 4.
  s.BlockAlign = std::max(1, s.Channels * (s.BitsPerSample / 8));
  if (!StrToDword(TextOf(dialog, kFrequencyComboId), s.SampleRate)) {
    r.Problem = Text(MessageId::frequencyInputError);
    return r;
  }
  if (!StrToDword(TextOf(dialog, kOffsetComboId), s.OffsetBits)) {
    r.Problem = Text(MessageId::badOffset);
    return r;
  }
  if (s.OffsetBits > kMaxOffsetBits) {
    r.Problem = TextWith(MessageId::offsetOutOfRange, std::to_string(s.OffsetBits));
    return r;
  }
  if (!StrToDword(TextOf(dialog, kTopDeleteEditId), s.TopDeleteSize) || s.TopDeleteSize > kMaxTopDelete) {
    r.Problem = Text(MessageId::badOffset);
    return r;
  }
  std::uint32_t rate = 0;
  // An unreadable rate is no error here: the dialog's stored TransRate is used.
  s.ByteRate = StrToDword(TextOf(dialog, kTransRateEditId), rate) ? rate : dialog.TransRate;
  // ADPCM exists only as stereo; the panel never leaves mono 4 bit.
  if (s.FormatTag == 2 && s.Channels != 2) {
    r.Problem = Text(AppMessageId::resolutionError);
    return r;
  }
  r.Settings = s;
  return r;
}

std::vector<std::string> PreviewFiles(const CConvertDlg& dialog) { return dialog.InputList.Paths; }

void ApplySweepChoice(CConvertDlg& dialog, std::uint32_t offsetBits, std::uint32_t topDelete) {
  const std::string offset = std::to_string(offsetBits);
  if (auto* combo = dialog.Item<ComboBox>(kOffsetComboId)) {
    const int index = combo->FindStringExact(-1, offset);
    if (index >= 0) {
      combo->SetCurSel(index);
    } else {
      // An offset that is not in the list goes in as plain text.
      combo->SetWindowText(offset);
    }
  }
  if (auto* edit = dialog.Item<Edit>(kTopDeleteEditId)) edit->SetWindowText(std::to_string(topDelete));
  dialog.InsertOffSet = offsetBits;
  dialog.TopDeleteSize = topDelete;
}

void SetPreviewOpener(std::function<void(CConvertDlg&)> opener) { Opener() = std::move(opener); }

void OpenPreview(CConvertDlg& dialog) {
  if (Opener()) Opener()(dialog);
}

}  // namespace sonalt
