/*
 * Reads the dialog's controls into one conversion, writes a chosen conversion back into them, and
 * keeps a preview model in step. A change in a watched control reaches the link, which posts a
 * single Tell; Tell rereads the list and the panel and either sets the model's target or records
 * why there is none. A choice in the model goes the opposite way through ApplyToPanel, and the
 * controls it writes are watched ones, so the result returns as an ordinary change. The link has
 * to be destroyed while the dialog and the model still exist.
 */
#include "app/preview_panel.h"

#include <algorithm>
#include <string>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/wave/wave_layout.h"
#include "core/text/decimal.h"
#include "core/wave/panel_state.h"
#include "resources/resource_ids.h"

namespace sonalt {

namespace {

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

// Checks frequency, bit offset, then leading-delete count, and returns at the first that fails, so
// Problem holds one reason and Describes stays empty.
PanelDescription DescribePanel(const CConvertDlg& dialog) {
  PanelDescription d;
  PanelState panel;
  panel.ChannelType = dialog.GetCheckedRadioIndex(kRadioStereoId);
  panel.Resolution = dialog.GetCheckedRadioIndex(kRadio4BitId);
  panel.DataType = dialog.GetCheckedRadioIndex(kRadioPcmId);
  panel.BlockSize = dialog.GetCheckedRadioIndex(kRadio1ByteId);
  std::uint32_t rate = 0;
  if (!StrToDword(TextOf(dialog, kFrequencyComboId), rate)) {
    d.Problem = Text(MessageId::frequencyInputError);
    return d;
  }
  std::uint32_t offset = 0;
  if (!StrToDword(TextOf(dialog, kOffsetComboId), offset)) {
    d.Problem = Text(MessageId::badOffset);
    return d;
  }
  if (offset > kMaxOffsetBits) {
    d.Problem = TextWith(MessageId::offsetOutOfRange, std::to_string(offset));
    return d;
  }
  std::uint32_t skip = 0;
  if (!StrToDword(TextOf(dialog, kTopDeleteEditId), skip) || skip > kMaxTopDelete) {
    d.Problem = Text(MessageId::badOffset);
    return d;
  }
  std::uint32_t transRate = 0;
  // An unreadable transfer rate is no failure, unlike the fields above: the dialog's own TransRate
  // stands in.
  panel.TransRate = StrToDword(TextOf(dialog, kTransRateEditId), transRate) ? transRate : dialog.TransRate;
  // ADPCM exists only as stereo; the panel never leaves mono 4 bit.
  if (panel.DataType == kDataTypeAdpcm && panel.ChannelType != kChannelStereo) {
    d.Problem = Text(AppMessageId::resolutionError);
    return d;
  }
  Conversion c;
  c.Format = FormatOfPanel(panel, rate);
  c.OffsetBits = offset;
  c.Skip = skip;
  d.Describes = c;
  return d;
}

std::vector<std::string> PreviewFiles(const CConvertDlg& dialog) { return dialog.InputList.Paths; }

void ApplyToPanel(CConvertDlg& dialog, const Conversion& chosen) {
  const std::optional<Conversion> now = DescribePanel(dialog).Describes;
  const WaveFormat& f = chosen.Format;
  // The format is left alone when the panel describes nothing at present or already has it; offset
  // and leading-delete count are written in either case.
  if (now && now->Format != f) {
    // Through the panel's own rules, as clicks would set it.
    const bool adpcm = f.Encoding == SampleEncoding::adpcm;
    if ((adpcm || f.Encoding == SampleEncoding::pcm) && (f.Channels == 1 || f.Channels == 2) &&
        ConsistentPanelState(f.Channels == 2 ? ChannelMode::stereo : ChannelMode::mono, adpcm ? 4 : f.Bits,
                             f.SampleRate)) {
      if (auto* combo = dialog.Item<ComboBox>(kFrequencyComboId)) combo->SetWindowText(std::to_string(f.SampleRate));
      // Stereo ADPCM clicks stereo and 4 bit, mono 8-bit PCM clicks mono and 8 bit; the data type
      // radio is left to the panel's click handling.
      dialog.UserClick(f.Channels == 2 ? kRadioStereoId : kRadioMonoId);
      dialog.UserClick(adpcm ? kRadio4BitId : f.Bits == 8 ? kRadio8BitId : kRadio16BitId);
      dialog.OnFrequencyEditChange();
    }
  }
  const std::string offset = std::to_string(chosen.OffsetBits);
  if (auto* combo = dialog.Item<ComboBox>(kOffsetComboId)) {
    const int index = combo->FindStringExact(-1, offset);
    if (index >= 0) {
      combo->SetCurSel(index);
    } else {
      combo->SetWindowText(offset);
    }
  }
  // Bounded before narrowing: 4294967297 cast first would wrap to 1, whereas this gives
  // 2147483646, the most DescribePanel accepts.
  const auto skip = static_cast<std::uint32_t>(std::min<std::uint64_t>(chosen.Skip, kMaxTopDelete));
  if (auto* edit = dialog.Item<Edit>(kTopDeleteEditId)) edit->SetWindowText(std::to_string(skip));
  dialog.InsertOffSet = chosen.OffsetBits;
  dialog.TopDeleteSize = skip;
}

// --- The link -----------------------------------------------------------------

namespace {

// What the preview reads: the panel's groups and fields, and the file
// name field, which every change of the input list writes.
constexpr int kWatchedIds[] = {kRadioStereoId, kRadioMonoId,     kRadioPcmId,      kRadioAdpcmId,  kRadio1ByteId,
                               kRadio2ByteId,  kRadio4ByteId,    kRadio4BitId,     kRadio8BitId,   kRadio16BitId,
                               kFrequencyComboId, kOffsetComboId, kTopDeleteEditId, kTransRateEditId, kFileNameEditId};

}  // namespace

PreviewLink::PreviewLink(CConvertDlg& owner, PreviewModel& m, Poster poster)
    : dialog(owner), model(m), post(std::move(poster)) {
  for (int id : kWatchedIds) {
    if (Control* c = dialog.GetDlgItem(id)) {
      c->AddObserver(this);
      watched.push_back(c);
    }
  }
  model.Chosen = [this](const Conversion& c) { ApplyToPanel(dialog, c); };
  // Changed cannot be set yet, so this first Tell notifies nobody; the owner has to read Files()
  // and Problem() itself.
  Tell();
}

// Posted tasks share the flag and may outlive the link, so clearing it makes them return before
// they touch this. Chosen captures this too and is cleared for the same reason.
PreviewLink::~PreviewLink() {
  *alive = false;
  model.Chosen = nullptr;
  // Controls a new window has replaced are gone; only the standing ones
  // still know this link.
  for (Control* c : watched) {
    for (const auto& standing : dialog.Controls()) {
      if (standing.get() == c) c->RemoveObserver(this);
    }
  }
}

void PreviewLink::OnControlChanged(Control&, ControlChange change) {
  if (change == ControlChange::Enabled || change == ControlChange::Position || told) return;
  told = true;
  post([this, flag = alive] {
    if (!*flag) return;
    // Cleared before Tell, so a change made while it runs posts another one instead of being lost.
    told = false;
    Tell();
  });
}

void PreviewLink::ChooseFile(int index) {
  if (index == chosen || index < 0 || index >= static_cast<int>(files.size())) return;
  chosen = index;
  Tell();
}

void PreviewLink::Tell() {
  bool changed = false;
  // Any difference in the list, even one file appended, returns the choice to the first file.
  if (std::vector<std::string> now = PreviewFiles(dialog); now != files) {
    files = std::move(now);
    chosen = files.empty() ? -1 : 0;
    changed = true;
  }
  std::string why;
  if (chosen < 0) {
    why = Text(AppMessageId::previewNoFile);
  } else {
    const PanelDescription d = DescribePanel(dialog);
    if (d.Describes) {
      model.SetTarget({files[static_cast<std::size_t>(chosen)], *d.Describes});
    } else {
      // The model is not told here and keeps its last target; only the problem text changes.
      why = d.Problem;
    }
  }
  if (why != problem) {
    problem = std::move(why);
    changed = true;
  }
  if (changed && Changed) Changed();
}

void SetPreviewOpener(std::function<void(CConvertDlg&)> opener) { Opener() = std::move(opener); }

void OpenPreview(CConvertDlg& dialog) {
  if (Opener()) Opener()(dialog);
}

}  // namespace sonalt
