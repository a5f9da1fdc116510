// What the three pages of the plug-in window share: the page window over the tab control, its
// labels (white while their control is usable, dim otherwise), the system check boxes, the
// hidden and shown flags that the window's fold and show handling sets, and the 120 ms refresh
// timer, which skips its work while the page is hidden or the window moved in the current move
// loop.
#pragma once

#include "platform/Platform.h"
#include "ui/PageControls.h"
#include "widgets/BaseWnd.h"
#include "widgets/Buttons.h"
#include "widgets/TextLineWndGDIP.h"

#include <memory>
#include <string>
#include <vector>

class PlugIn;

namespace ui {

// Move-loop flags of the plug-in window, read by the pages' timers.
struct WindowFlags {
  bool Moving = false;  // between the start and the end of a move or size loop
  bool Moved = false;   // the window moved during that loop
};

// The graphs' message before a run: "Press <the host's product name> play button to start
// <what>", with "the host's" for a host that reports no name.
std::string StartMessage(const PlugIn& plugin, const char* what);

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

  void StartRefreshTimer();
  void StopRefreshTimer();

  // The nth label with that text: whether it is lit; false when there is none.
  bool LabelActive(const std::string& text, int nth = 0) const;
  const ChannelChoice& Channels() const { return Choice; }
  // A click on channel button i (as the button's notification does).
  virtual void ChannelClicked(int i);
  // The texts painted on the page (labels and the page's own lines), for checks.
  std::vector<std::string> LabelTexts() const;
  std::vector<plat::Rect> LabelBoxes() const;  // in the same order

  // Every value control of the page.
  const std::vector<std::unique_ptr<ValueControl>>& AllControls() const { return Controls; }
  // The value control showing a parameter, or null.
  ValueControl* ControlOf(int32_t parameter) const;
  ValueControl* ControlOf(plat::Wnd widget) const;
  // The text of a caption or line by its command or key (empty when there is none).
  std::string CaptionText(int key) const;
  bool CaptionActive(int key) const;
  plat::Wnd CaptionWnd(int key) const;
  plat::Wnd ChannelButton(int i) const;

  void Draw(bool show) override;
  void OnTimer(intptr_t id, intptr_t lParam) override;
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 protected:
  struct Label {
    std::string Text;
    plat::Rect Box;
    bool Centred = false;
    bool Active = true;
  };
  // Adds a label and returns its index.
  int AddLabel(const std::string& text, plat::Rect box, bool centred = false);
  // A text line widget under a key: with `clickable`, a click on it while lit calls
  // OnCaptionClicked(key) and the pointer becomes a hand over it.
  void AddCaption(int key, const std::string& text, plat::Rect box, bool centred, bool clickable,
                  bool active);
  void SetCaptionText(int key, const std::string& text);
  void SetCaptionActive(int key, bool active);
  virtual void OnCaptionClicked(int key) { (void)key; }

  // A value control with its label `labelWidth` wide to its left; returns it.
  ValueControl& AddControl(std::unique_ptr<ValueControl> control, const std::string& label,
                           int labelWidth, int32_t parameter);
  // The control and its label usable or not.
  void SetControlActive(ValueControl& control, bool active);
  // What a value control reported: a committed number, a chosen item's value, a unit switch.
  virtual void OnCommitted(ValueControl& control, double value) { (void)control; (void)value; }
  virtual void OnChosen(ValueControl& control, int value) { (void)control; (void)value; }
  virtual void OnUnitSwitched(ValueControl& control, int unit) { (void)control; (void)unit; }
  // A click reported by another widget of the page (wParam as the widget sent it).
  virtual void OnWidgetClicked(plat::Wnd widget, intptr_t wParam) { (void)widget; (void)wParam; }

  std::vector<std::unique_ptr<ValueControl>> Controls;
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

  // The channel buttons at (545, 8 + 25 i) with their labels "IN 1" .. "IN count" at
  // (566, 12 + 25 i), and "OUT" when withOutput, in the place after the last input.
  void AddChannelButtons(int count, bool withOutput);
  // Shows the buttons' states; lights the labels of available buttons and dims the others.
  void ApplyChannelStates();

  ChannelChoice Choice;
  int FirstChannelLabel = -1;

  PlugIn& Plug;
  const WindowFlags& Flags;
  bool Hidden = false;

 private:
  struct Caption {
    int Key = 0;
    bool Clickable = false;
    bool Active = true;
    std::unique_ptr<widgets::TextLineWndGDIP> Line;
  };
  Caption* CaptionOf(int key) const;

  std::vector<Label> Labels;
  std::vector<std::unique_ptr<Caption>> Captions;
  std::vector<std::unique_ptr<widgets::MultiStateWnd>> Buttons;
  bool TimerRunning = false;
};

}  // namespace ui
