// The progress bar under the graph of both identification pages: a bordered child window,
// hidden until started, that fills from the left in whole steps of (client width - 2) / range
// pixels. The bar belongs to the window thread: a run's progress is published by the
// processing routine as a number, and the page's timer hands it to SetProgress.
#pragma once

#include "widgets/BaseWnd.h"

namespace ui {

// Where a progress value paints: x from Left to Right (exclusive), both held inside the client.
struct ProgressSpan {
  int Left = 0, Right = 0;
};
// The span of SetProgress(value) for a bar at `position` with the given step width.
ProgressSpan ProgressSpanFor(int position, double value, double stepWidth, int clientWidth);

// The pages' bar: its face and its bar (Windows colour values, as every widget colour).
constexpr uint32_t kPageProgressFace = 0xC1C0C0, kPageProgressBar = 0xF4A30B;

class PrgBar : public widgets::BaseWnd {
 public:
  // The outer rectangle (left, top) to (right, bottom) in the page; colours are Windows values.
  PrgBar(plat::Wnd parent, int left, int top, int right, int bottom, uint32_t faceColour,
         uint32_t barColour);

  void StartProgress(int range);
  void ClearProgress();
  void SetProgress(double value);

  int Range() const { return Steps; }
  double StepWidth() const { return Step; }
  int Position() const { return Pos; }
  // The last value painted (-1: none since the last clear).
  double Shown() const { return LastValue; }

  void OnSize(int width, int height, int sizeType) override;
  void Draw(bool show) override;

 private:
  void Recompute();
  void PaintSpan(const ProgressSpan& span, bool show);

  uint32_t Face, Bar, BorderPen;
  int Steps = 100;
  double Step = 0.0;
  int Pos = 0;
  bool Started = false;
  double LastValue = -1.0;
};

}  // namespace ui
