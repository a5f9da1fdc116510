// What the three pages of the plug-in window share: the page window over the tab control, its
// labels (white while their control is usable, dim otherwise), the system check boxes, the
// hidden and shown flags that the window's fold and show handling sets, and the 120 ms refresh
// timer, which skips its work while the page is hidden or the window moved in the current move
// loop.
#pragma once

#include "platform/Platform.h"
#include "widgets/BaseWnd.h"

#include <string>
#include <vector>

class PlugIn;

namespace ui {

// Move-loop flags of the plug-in window, read by the pages' timers.
struct WindowFlags {
  bool Moving = false;  // between the start and the end of a move or size loop
  bool Moved = false;   // the window moved during that loop
};

// Page geometry inside the window's client area.
constexpr int kPageLeft = 0, kPageTop = 20, kPageRight = 596, kPageBottom = 444;
constexpr intptr_t kRefreshTimer = 1;
constexpr int kRefreshMs = 120;
constexpr int kChannelButtons = 8;

// The label font of the pages and the label colours (Windows colour values).
plat::Font PageFont(float points = 7.0f);
constexpr uint32_t kLabelActive = 0xFFFFFF;
constexpr uint32_t kLabelDim = 0xB7B6B6;

// The channel buttons of a page: state 2 available, 1 selected, 0 unavailable. The calibration
// page has a ninth button for the output, which is always available.
struct ChannelChoice {
  static constexpr int kMax = 9;
  int Count = kChannelButtons;
  int States[kMax] = {};
  int Selected = 0;

  // Buttons below `available` become available (the selected one stays selected), the others
  // unavailable; a selected input at or beyond `available` moves to the last available one.
  // With `selectFirst`, channel 0 is selected whenever one is available.
  void SetAvailable(int available, bool selectFirst = false);
  // A click on button i: only an available button is selected. True when the selection moved.
  bool Select(int i);
};

class TabPage : public widgets::BaseWnd {
 public:
  TabPage(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabPage() override;

  // Brings every control of the page up to the plug-in's settings and recomputes the enabled
  // states (when the page is shown by a mode change, and when a setting it depends on changes).
  virtual void Refresh() = 0;
  // A setter changed the value of a parameter id.
  virtual void SettingChanged(int32_t id) { (void)id; Refresh(); }

  // Hidden: the window folded or was hidden, or the page is not the current one.
  void SetHidden(bool hidden);
  bool IsHidden() const { return Hidden; }
  bool WasShown() const { return Shown; }

  void StartRefreshTimer();
  void StopRefreshTimer();
  bool RefreshTimerRunning() const { return TimerRunning; }

  // The nth label with that text: whether it is lit; false when there is none.
  bool LabelActive(const std::string& text, int nth = 0) const;
  const ChannelChoice& Channels() const { return Choice; }
  // A click on channel button i (as the button's notification does).
  virtual void ChannelClicked(int i);
  // The texts painted on the page (labels and the page's own lines), for checks.
  std::vector<std::string> LabelTexts() const;

  void Draw(bool show) override;
  void OnTimer(intptr_t id, intptr_t lParam) override;
  void OnLButtonUp(int x, int y, uint32_t keys) override;

 protected:
  struct Label {
    std::string Text;
    plat::Rect Box;
    bool Centred = false;
    bool Active = true;
    int Command = 0;  // not 0: a caption that acts on a click while lit
  };
  // Adds a label and returns its index.
  int AddLabel(const std::string& text, plat::Rect box, bool centred = false);
  // A caption that acts as a button: a click on it while lit calls OnCaptionClicked(command).
  int AddCaption(const std::string& text, plat::Rect box, int command);
  virtual void OnCaptionClicked(int command) { (void)command; }
  // A label ending one pixel left of a widget at (x, y), `width` wide, one row (14) high.
  int AddLabelLeftOf(const std::string& text, int x, int y, int width);
  void SetLabelActive(int index, bool active);
  void SetLabelText(int index, const std::string& text);
  // A system check box of 13 x 13 at (x, y), sending MsgCommand with `id`.
  plat::Wnd MakeCheckBox(int x, int y, int id, bool checked, bool enabled);
  static bool Checked(plat::Wnd box);
  static void SetChecked(plat::Wnd box, bool on);

  // The page's timer work (only while shown and not moved).
  virtual void OnRefreshTimer() {}
  // What the page does when the selected channel changed.
  virtual void OnChannelSelected() {}

  // The channel labels "IN 1" .. "IN count" at (566, 12 + 25 i), and "OUT" when withOutput.
  void AddChannelLabels(int count, bool withOutput);
  // Lights the channel labels of available buttons and dims the others.
  void ApplyChannelStates();

  ChannelChoice Choice;
  int FirstChannelLabel = -1;

  PlugIn& Plug;
  const WindowFlags& Flags;
  bool Hidden = false;
  bool Shown = false;

 private:
  std::vector<Label> Labels;
  bool TimerRunning = false;
};

}  // namespace ui
