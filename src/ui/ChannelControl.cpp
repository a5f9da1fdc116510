// The channel strip: meter geometry, texts and painting.
#include "ui/ChannelControl.h"

#include "ui/TabPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

using namespace plat;

namespace {

constexpr Argb kLowerBar = MakeArgb(120, 186, 225, 111);
constexpr Argb kUpperBar = MakeArgb(200, 189, 76, 76);
constexpr Argb kLevelColour = MakeArgb(255, 197, 255, 55);
const Rect kLevelBox{1, 97, 23, 111};
const Rect kGainBox{19, 114, 42, 129};

std::string Format1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

MeterBars MeterBarsFor(double a, int height) {
  MeterBars bars;
  if (!(a > -96.0)) return bars;
  const double lowerSpan = height * 8.0 / 9.0;
  const double clipped = std::min(a, 0.0);
  bars.Lower = static_cast<int>(std::floor((clipped + 96.0) * lowerSpan / 96.0));
  if (a > 0.0) bars.Upper = static_cast<int>(std::floor(height / 9 * std::min(a, 6.0) / 6.0));
  return bars;
}

std::string LevelText(double levelDb, double splOffsetDb) {
  return Format1(levelDb <= -96.0 ? splOffsetDb - 96.0 : levelDb + splOffsetDb);
}

std::string GainText(double gainDb) { return gainDb < -35.0 ? "-inf" : Format1(gainDb); }

ChannelControl::ChannelControl(Wnd page, int index, int x, int y, int backgroundBitmap,
                               double gainMin, double gainMax)
    : BaseWnd(page, x, y, x + 48, y + 132, backgroundBitmap, 0x858484),
      Channel(index),
      GainLow(gainMin),
      GainHigh(gainMax) {
  Draw(true);
}

void ChannelControl::SetGain(double gainDb) {
  GainDb = std::clamp(gainDb, GainLow, GainHigh);
  GainShown = GainText(GainDb);
  Draw(true);
}

void ChannelControl::SetLevel(double levelDb) {
  Last = levelDb;
  Level = LevelText(levelDb, Offset);
  Draw(true);
}

void ChannelControl::EnableStrip(bool on) {
  Enabled = on;
  if (!on) {
    GainDb = 0.0;
    GainShown = GainText(0.0);
    Last = -96.0;
    Level = LevelText(-96.0, Offset);
    Spl = false;
  }
  if (Window) EnableWindow(Window, on);
  Draw(true);
}

void ChannelControl::SetSplMode(bool on) {
  Spl = on && Enabled;
  Draw(true);
}

void ChannelControl::CommitSplLevel(double level) {
  if (!Spl || !std::isfinite(level)) return;
  Offset = level - Last;
  Level = LevelText(Last, Offset);
  Draw(true);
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

void ChannelControl::PaintTexts() {
  if (!BackBuffer.Valid()) return;
  Canvas c(BackBuffer);
  TextFormat fmt;
  fmt.align = Align::Center;
  fmt.lineAlign = Align::Center;
  auto box = [](const Rect& r) {
    return RectF{static_cast<float>(r.left), static_cast<float>(r.top),
                 static_cast<float>(r.Width()), static_cast<float>(r.Height())};
  };
  const Font font = PageFont();
  c.DrawString(Level.c_str(), font, box(kLevelBox), fmt,
               Enabled ? kLevelColour : ColorRef(kLabelDim));
  if (Enabled)
    c.DrawString(GainShown.c_str(), font, box(kGainBox), fmt,
                 GainDb < -35.0 ? ColorRef(kLabelDim) : ColorRef(0xFFFFFF));
}

void ChannelControl::Draw(bool show) {
  BaseWnd::Draw(false);
  PaintMeter();
  PaintTexts();
  if (show) ShowBackBuffer();
}

}  // namespace ui
