// The channel strip of the calibration page: a level meter with its numeric level, the gain with
// its numeric value and, in SPL calibration, the place where the user types the sound level a
// reference meter shows. One strip per input channel (index 0 .. 7) and one for the output (8).
//
// The strip's rules (meter bar heights, the texts it shows, the SPL offset) are plain functions
// and fields; painting uses them. The fader and the two edit boxes are widgets of the toolkit.
#pragma once

#include "widgets/BaseWnd.h"
#include "widgets/EditBox.h"
#include "widgets/Slider.h"
#include "widgets/TextLineWndGDIP.h"

#include <memory>
#include <string>

namespace ui {

// Sent to the page when the user committed a sound level on a strip: wParam the strip index.
constexpr uint32_t kMsgSplCommitted = plat::MsgApp + 0x102;
// Sent to the page when the user changed the strip's gain: wParam the strip index, lParam a
// const double* with the new gain in dB (valid during the call).
constexpr uint32_t kMsgStripGain = 0x80C8;

// Heights of the meter's two bars for a level in dBFS, for a meter of `height` pixels: the lower
// eight ninths span -96 .. 0 dB, the top ninth 0 .. +6 dB.
struct MeterBars {
  int Lower = 0;
  int Upper = 0;
};
MeterBars MeterBarsFor(double levelDb, int height);
// The level text: the level plus the SPL offset, or the offset - 96 at -96 dBFS and below.
std::string LevelText(double levelDb, double splOffsetDb);
// The gain text: "-inf" below -35 dB, else "%.1f".
std::string GainText(double gainDb);

class ChannelControl : public widgets::BaseWnd {
 public:
  ChannelControl(plat::Wnd page, int index, int x, int y, int backgroundBitmap, double gainMin,
                 double gainMax);

  int Index() const { return Channel; }
  void SetGain(double gainDb);
  void SetLevel(double levelDb);
  void EnableStrip(bool on);
  void SetSplMode(bool on);
  // A sound level committed in the SPL box: the strip shows `level` for the current level from
  // now on. Tells the page.
  void CommitSplLevel(double level);
  // The user's gain (fader or gain box): limited to the fader's range, shown, told to the page.
  void UserGain(double gainDb);

  widgets::SliderPngWnd* Fader() const { return GainFader.get(); }
  widgets::EditBox* SplBox() const { return SplEdit.get(); }
  widgets::EditBox* GainBox() const { return GainEdit.get(); }
  widgets::TextLineWndGDIP* LevelLine() const { return LevelLabel.get(); }

  bool StripEnabled() const { return Enabled; }
  bool SplMode() const { return Spl; }
  double SplOffsetDb() const { return Offset; }
  double Gain() const { return GainDb; }
  const std::string& ShownLevelText() const { return Level; }
  const std::string& ShownGainText() const { return GainShown; }

  // The meter rectangle, inclusive corners as the strip's layout gives them.
  static constexpr int kMeterLeft = 8, kMeterTop = 7, kMeterRight = 17, kMeterBottom = 96;

  void Draw(bool show) override;
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 private:
  void PaintMeter();

  int Channel;
  double GainLow, GainHigh;
  double GainDb = 0.0;
  double Last = -96.0;
  double Offset = 0.0;
  bool Enabled = true;
  bool Spl = false;
  std::string Level = "-96.0";
  std::string GainShown = "0.0";
  std::unique_ptr<widgets::SliderPngWnd> GainFader;
  std::unique_ptr<widgets::EditBox> GainEdit, SplEdit;
  std::unique_ptr<widgets::TextLineWndGDIP> LevelLabel;
};

}  // namespace ui
