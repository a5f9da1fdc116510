// The channel strip: meter geometry, texts and painting.
#include "ui/ChannelControl.h"

#include "host/Contract.h"
#include "resources/Resources.h"
#include "ui/TabPage.h"
#include "widgets/Notifications.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

using namespace plat;

namespace {

// Shows one channel's level and gain and passes the user's changes to the page. Levels come in
// through SetLevel, which keeps the raw value in Last, builds the text with the SPL offset and
// repaints. Fader and gain box both end in UserGain, which goes through SetGain so that the two
// widgets and GainDb agree, and then messages the page. In SPL mode a click on the level text
// opens an edit box over it, and the committed value sets the offset used for later level texts.
constexpr Argb kLowerBar = MakeArgb(120, 186, 225, 111);
constexpr Argb kUpperBar = MakeArgb(200, 189, 76, 76);
constexpr Argb kLevelColour = MakeArgb(255, 197, 255, 55);
constexpr Argb kWhite = MakeArgb(255, 255, 255, 255), kBlack = MakeArgb(255, 0, 0, 0);
constexpr Argb kStripField = MakeArgb(255, 40, 40, 40);  // under the strip's numbers
// The level field and the SPL box over it reach from the strip's left edge to the fader, room
// for a level such as -106.0 or 100.0 with its sign; the three numbers of the strip are drawn
// smaller where a value still would not fit.
const Rect kLevelBox{0, 97, 27, 111};
const Rect kGainBox{19, 114, 42, 129};
// The fader: the track bitmap's size, right of the meter, above the gain box.
const Rect kFader{28, 0, 42, 114};

std::string Format1(double v) {
  char text[32];
  // The buffer bounds the text: a value too long for it is cut to 31 characters, not written past
  // the end.
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

MeterBars MeterBarsFor(double a, int height) {
  MeterBars bars;
  // The negated test also catches NaN, which gives an empty meter.
  if (!(a > -96.0)) return bars;
  const double lowerSpan = height * 8.0 / 9.0;
  const double clipped = std::min(a, 0.0);
  // With a height of 90 the lower part spans 80 pixels: -48 dB gives 48 * 80 / 96 = 40. At +3 dB
  // the lower bar is full at 80 and the upper one gets 10 * 3 / 6 = 5.
  bars.Lower = static_cast<int>(std::floor((clipped + 96.0) * lowerSpan / 96.0));
  if (a > 0.0) bars.Upper = static_cast<int>(std::floor(height / 9 * std::min(a, 6.0) / 6.0));
  return bars;
}

std::string LevelText(double levelDb, double splOffsetDb) {
  // The floor applies to the level before the offset: with an offset of 100, a level of -120 shows
  // 4.0 and one of -20 shows 80.0.
  return Format1(levelDb <= -96.0 ? splOffsetDb - 96.0 : levelDb + splOffsetDb);
}

std::string GainText(double gainDb) { return gainDb < kInputMuteBelowDb ? "-inf" : Format1(gainDb); }

ChannelControl::ChannelControl(Wnd page, int index, int x, int y, int backgroundBitmap,
                               double gainMin, double gainMax)
    : BaseWnd(page, x, y, x + 48, y + 132, backgroundBitmap, 0x858484),
      Channel(index),
      GainLow(gainMin),
      GainHigh(gainMax) {
  // Without a window the widgets stay null, which is why the other methods test each pointer
  // before use.
  if (!Window) return;
  GainFader = std::make_unique<widgets::SliderPngWnd>(
      Window, index, kFader.left, kFader.top, kFader.right, kFader.bottom, res::IdBitmapFaderTrack, 6, 8, 7, 105,
      res::IdPngThumb, "PNG", static_cast<float>(gainMin), static_cast<float>(gainMax), 1);
  GainEdit = std::make_unique<widgets::EditBox>(Window, kGainBox.Width() / 2, 1, kGainBox.left, kGainBox.top,
                                                kGainBox.right, kGainBox.bottom, kStripField, "", 1, kWhite);
  GainEdit->SetFont("Palatino", 7);
  GainEdit->SetRange(gainMin, gainMax);
  GainEdit->SetFormat("%.1f");
  GainEdit->SetFitWidth(kGainBox.Width() - 2, false);
  LevelLabel = std::make_unique<widgets::TextLineWndGDIP>(Window, kLevelBox.Width() / 2, 1, kLevelBox.left,
                                                          kLevelBox.top, kLevelBox.right, kLevelBox.bottom, 0, kStripField,
                                                          Level.c_str(), 1, kLevelColour);
  LevelLabel->SetFont("Palatino", 7);
  LevelLabel->SetFitWidth(kLevelBox.Width() - 2, false);
  SplEdit = std::make_unique<widgets::EditBox>(Window, kLevelBox.Width() / 2, 1, kLevelBox.left, kLevelBox.top,
                                               kLevelBox.right, kLevelBox.bottom, kWhite, "", 1, kBlack);
  SplEdit->SetFont("Palatino", 7);
  SplEdit->SetRange(-1000, 1000);
  SplEdit->SetFormat("%.1f");
  SplEdit->SetFitWidth(kLevelBox.Width() - 2, false);
  // The SPL box covers the same rectangle as the level text, so it stays hidden until a click in
  // SPL mode opens it.
  ShowWindow(SplEdit->GetWnd(), false);
  SetGain(0.0);
  Draw(true);
}

void ChannelControl::SetGain(double gainDb) {
  GainDb = std::clamp(gainDb, GainLow, GainHigh);
  GainShown = GainText(GainDb);
  if (GainFader) GainFader->SetValue(static_cast<float>(GainDb));
  if (GainEdit) {
    if (GainDb < kInputMuteBelowDb) {
      GainEdit->SetValue(GainDb, false);
      // The text is set after the value, so that "-inf" and not the number is what was last put in
      // the box.
      GainEdit->SetText(false, "%s", "-inf");
      GainEdit->SetTextColor(ColorRef(kLabelDim), true);
    } else {
      GainEdit->SetTextColor(kWhite, false);
      GainEdit->SetValue(GainDb, true);
    }
  }
}

void ChannelControl::UserGain(double gainDb) {
  // NaN must stop here: std::clamp in SetGain would let it through, since its comparisons with NaN
  // are false. Infinities are limited like other values.
  if (!Enabled || std::isnan(gainDb)) return;
  SetGain(gainDb);
  double shown = GainDb;
  // GainDb is sent rather than the argument, so the page gets the limited gain. The pointer is to
  // a local variable; SendMessage returns only after the page has handled it, and the page must
  // not keep it.
  if (ParentWindow) SendMessage(ParentWindow, kMsgStripGain, Channel, reinterpret_cast<intptr_t>(&shown));
}

intptr_t ChannelControl::OnAppMessage(Wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  using namespace widgets;
  const Wnd sender = NotificationSender(lParam);
  if (msg == NotifyValueChanged && GainFader) {
    UserGain(GainFader->GetValue());
  } else if (msg == NotifyValueCommitted && CommittedValue(wParam)) {
    const double v = *CommittedValue(wParam);
    if (GainEdit && sender == GainEdit->GetWnd()) UserGain(v);
    if (SplEdit && sender == SplEdit->GetWnd()) {
      // The box closes before the value is judged, so a value that CommitSplLevel refuses closes
      // it too.
      ShowWindow(SplEdit->GetWnd(), false);
      CommitSplLevel(v);
    }
  } else if (msg == NotifyClicked && LevelLabel && sender == LevelLabel->GetWnd() && Spl && SplEdit) {
    // In SPL mode the level text is where the measured sound level is typed.
    SplEdit->SetValue(Last + Offset, true);
    ShowWindow(SplEdit->GetWnd(), true);
    SetFocus(SplEdit->GetWnd());
    // A left click at (2, 2) is sent to the box as though the user had clicked in it, so one click
    // on the level text is enough.
    SendMessage(SplEdit->GetWnd(), MsgLButtonDown, 0, MakeParam(2, 2));
  }
  return 0;
}

void ChannelControl::SetLevel(double levelDb) {
  Last = levelDb;
  Level = LevelText(levelDb, Offset);
  if (LevelLabel) LevelLabel->SetText(true, "%s", Level.c_str());
  Draw(true);
}

void ChannelControl::EnableStrip(bool on) {
  Enabled = on;
  // Switching off resets gain, level and SPL mode but keeps Offset, so the text then reads the
  // offset minus 96. The page is not told of the gain reset here.
  if (!on) {
    GainDb = 0.0;
    GainShown = GainText(0.0);
    Last = -96.0;
    Level = LevelText(-96.0, Offset);
    Spl = false;
    if (LevelLabel) LevelLabel->SetText(true, "%s", Level.c_str());
    if (SplEdit) ShowWindow(SplEdit->GetWnd(), false);
  }
  SetGain(GainDb);
  if (GainEdit) ShowWindow(GainEdit->GetWnd(), on);
  if (GainFader) GainFader->Enable(on);
  if (LevelLabel) LevelLabel->SetTextColor(on ? kLevelColour : ColorRef(kLabelDim), true);
  if (Window) EnableWindow(Window, on);
  Draw(true);
}

void ChannelControl::SetSplMode(bool on) {
  // A disabled strip cannot enter SPL mode. Leaving the mode keeps the offset, so the levels stay
  // calibrated.
  Spl = on && Enabled;
  if (!Spl && SplEdit) ShowWindow(SplEdit->GetWnd(), false);
}

void ChannelControl::CommitSplLevel(double level) {
  if (!Spl || !std::isfinite(level)) return;
  // With Last at -20 and 94 typed, the offset becomes 114 and the same level then shows as 94.0.
  // SetLevel runs before the message, so the page finds the new text in place.
  Offset = level - Last;
  SetLevel(Last);
  if (ParentWindow) SendMessage(ParentWindow, kMsgSplCommitted, Channel, ToValue(Window));
}

void ChannelControl::PaintMeter() {
  if (!BackBuffer.Valid()) return;
  Canvas c(BackBuffer);
  const int height = kMeterBottom - kMeterTop + 1;
  const int width = kMeterRight - kMeterLeft + 1;
  if (BackgroundBitmap.Valid())
    c.Copy(kMeterLeft, kMeterTop, width, height, BackgroundBitmap, kMeterLeft, kMeterTop);
  const MeterBars bars = MeterBarsFor(Last, height);
  // The meter is 90 pixels high, so the 0 dB line lies at 97 - 80 = 17. The lower bar grows up
  // from 97, the upper one from 17; at +6 dB its 10 pixels reach kMeterTop, 7.
  const int zeroLine = kMeterBottom + 1 - static_cast<int>(height * 8 / 9);
  if (bars.Lower > 0)
    c.FillRectF({static_cast<float>(kMeterLeft), static_cast<float>(kMeterBottom + 1 - bars.Lower),
                 static_cast<float>(width), static_cast<float>(bars.Lower)},
                kLowerBar);
  if (bars.Upper > 0)
    c.FillRectF({static_cast<float>(kMeterLeft), static_cast<float>(zeroLine - bars.Upper),
                 static_cast<float>(width), static_cast<float>(bars.Upper)},
                kUpperBar);
}

void ChannelControl::Draw(bool show) {
  // The base draws without showing, so the meter is in the back buffer before the strip appears on
  // screen.
  BaseWnd::Draw(false);
  PaintMeter();
  if (show) ShowBackBuffer();
}

}  // namespace ui
