// The progress bar: geometry, clearing and painting of a value.
#include "ui/PrgBar.h"

#include <algorithm>
#include <cmath>

namespace ui {

using namespace plat;

namespace {

// The border is the face colour darkened by 0x32 in every channel.
uint32_t Darker(uint32_t c) {
  uint32_t out = 0;
  // Each byte is clamped by itself, so a dark channel stops at 0 instead of borrowing from its
  // neighbour: 0xC1C0C0 becomes 0x8F8E8E.
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = static_cast<int>((c >> shift) & 0xFFu) - 0x32;
    out |= static_cast<uint32_t>(std::max(v, 0)) << shift;
  }
  return out;
}

}  // namespace

// With a client 202 wide and a range of 100 the step is 2, so value 50 paints from 0 to 100.
ProgressSpan ProgressSpanFor(int position, double value, double stepWidth, int clientWidth) {
  const int last = std::max(0, clientWidth - 1);
  auto at = [&](double steps) {
    const double x = std::floor(steps * stepWidth);
    if (!(x > 0.0)) return 0;  // also NaN
    // Compared as a double before the cast, so a value too large for an int ends at the last
    // pixel.
    return x >= last ? last : static_cast<int>(x);
  };
  return {at(position), at(value)};
}

PrgBar::PrgBar(Wnd parent, int left, int top, int right, int bottom, uint32_t faceColour,
               uint32_t barColour)
    : BaseWnd(parent, left, top, right, bottom, 0, faceColour,
              StyleChild | StyleBorder | StyleClipSiblings),
      Face(faceColour),
      Bar(barColour),
      BorderPen(Darker(faceColour)) {
  Recompute();
}

void PrgBar::Recompute() {
  const int width = Window ? GetClientRect(Window).Width() : 0;
  Step = Steps > 0 ? static_cast<double>(width - 2) / Steps : 0.0;
}

// A range below 1 counts as 1, which keeps the division in Recompute defined. Until this has run,
// SetProgress does nothing.
void PrgBar::StartProgress(int range) {
  Steps = std::max(1, range);
  Pos = 0;
  Started = true;
  Recompute();
  ClearProgress();
  if (Window) ShowWindow(Window, true);
}

void PrgBar::ClearProgress() {
  Pos = 0;
  // The negative value tells OnSize that there is no bar to repaint.
  LastValue = -1.0;
  Draw(true);
}

void PrgBar::Draw(bool show) {
  if (BackBuffer.Valid()) {
    Canvas c(BackBuffer);
    const Rect client{0, 0, BackBuffer.Width(), BackBuffer.Height()};
    c.FillRect(client, ColorRef(Face));
    c.FrameRect(client, ColorRef(BorderPen));
  }
  if (show) ShowBackBuffer();
}

void PrgBar::PaintSpan(const ProgressSpan& span, bool show) {
  if (!BackBuffer.Valid() || span.Right <= span.Left) return;
  const Rect r{span.Left, 0, span.Right, BackBuffer.Height()};
  Canvas(BackBuffer).FillRect(r, ColorRef(Bar));
  if (show && Window) {
    InvalidateRect(Window, &r);
    UpdateWindow(Window);
  }
}

// Pos stays 0, so each call paints from the left edge up to the value. Painting only adds bar
// colour; ClearProgress takes it away.
void PrgBar::SetProgress(double value) {
  if (!Started) return;
  LastValue = value;
  const int width = BackBuffer.Valid() ? BackBuffer.Width() : 0;
  PaintSpan(ProgressSpanFor(Pos, value, Step, width), true);
}

// The order matters: the buffer gets its new size, the step follows the new width, Draw wipes the
// buffer to face and border, and only then is the last value painted again.
void PrgBar::OnSize(int, int, int) {
  if (Window) {
    const Rect client = GetClientRect(Window);
    BackBuffer.Reset(client.Width(), client.Height(), true);
  }
  Recompute();
  Draw(false);
  if (LastValue >= 0.0)
    PaintSpan(ProgressSpanFor(Pos, LastValue, Step, BackBuffer.Valid() ? BackBuffer.Width() : 0),
              false);
  ShowBackBuffer();
}

}  // namespace ui
