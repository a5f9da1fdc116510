// The plug-in window: a fixed-size popup owned by the host's window, titled "Quellin", with a
// tab control of four pages: the three pages of the plug-in's modes, one of which is shown
// while it is not viewing the fourth, "Analysis", a view of the last responses of the
// Identification or Offline page that leaves the mode as it is. It is the plug-in's view: the
// plug-in reaches its pages only through the PlugInView calls implemented here.
//
// Threads: everything runs on the window thread, except SetSaveLines, which the save thread
// calls; its texts are handed over under a lock and applied by a posted message.
#pragma once

#include "plugin/PlugIn.h"
#include "ui/TabPage.h"
#include "widgets/BaseWnd.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class TabCalibration;
class TabRealTimeID;
class TabOfflineID;
class TabAnalysis;

constexpr int kWindowWidth = 602, kWindowHeight = 470;
constexpr int kTabControlHeight = 18;
constexpr intptr_t kTabControlId = 1;
constexpr int kAnalysisTab = 3;  // the tab of the Analysis page, after the three modes' pages
// The save thread's texts for the real-time page's lines are waiting (posted to the window).
constexpr uint32_t kMsgSaveLines = plat::MsgApp + 0x101;
constexpr intptr_t kPlayButtonId = 2;

// The host's play control, for a host that has none of its own beside the plug-in's window (an
// LV2 host shows the window alone): true starts a run of the current mode, false stops it. The
// window then carries a Play / Stop button at the right end of its tab row.
using PlayControl = std::function<void(bool play)>;

class DlgKORB : public widgets::BaseWnd, public PlugInView {
 public:
  // embedded: a frameless window inside `owner`, another program's window (a plug-in interface
  // in a foreign host); otherwise a popup owned by it. With `play`, the window has a Play / Stop
  // button that hands the user's click to the host.
  DlgKORB(PlugIn& plugin, plat::Wnd owner, bool embedded = false, PlayControl play = {});
  ~DlgKORB() override;

  plat::Wnd TabControl() const { return Tabs; }
  plat::Wnd PlayButton() const { return PlayButtonWnd; }
  TabCalibration& Calibration() { return *CalibrationPage; }
  TabRealTimeID& RealTime() { return *RealTimePage; }
  TabOfflineID& Offline() { return *OfflinePage; }
  TabAnalysis& Analysis() { return *AnalysisPage; }
  // The pages of the modes 0 .. 2, and 3 the Analysis page.
  TabPage& Page(int index);
  bool ViewingAnalysis() const { return AnalysisShown; }
  // Shows the Analysis page with the responses of the mode's page (the Offline page's in the
  // offline mode, the Identification page's otherwise).
  void ShowAnalysis();
  const WindowFlags& Flags() const { return MoveFlags; }

  // ---- PlugInView ----
  intptr_t WindowHandle() override { return plat::ToValue(Window); }
  bool OnScreen() const override { return plat::CurrentBackend() == plat::BackendKind::X11; }
  void SettingChanged(int32_t id) override;
  void ChannelGainChanged(int32_t channel) override;
  void HideChannelControl(int32_t channel) override;
  void SelectMode(int32_t mode) override;
  void RefreshTab(int32_t tab) override;
  void EnableRealTimeResults() override;
  void SetProgress(double percent) override;
  void SetRunIndicator(bool on) override;
  void StartCalibrationGraph(int32_t scopeLength, int32_t sampleRate) override;
  void StartImpulseResponseGraph(int32_t irLength, int32_t sampleRate, double fullScale) override;
  void ClearCalibrationGraph() override;
  void SetIncrementalDrawing(bool on) override;
  void StartTabTimer(int32_t tab) override;
  void StopTabTimers() override;
  void SetSavePathMode(int32_t tab, int32_t value) override;
  void RebuildFileNameLine() override;
  void SetSaveLines(const char* irLine, const char* sessionLine) override;
  void ShowFinishedRun() override;

  // ---- BaseWnd operations ----
  void OnNcLButtonDblClk(intptr_t wParam, intptr_t lParam) override;
  void OnCommand(intptr_t wParam, intptr_t lParam) override;
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;
  int OnClose() override;
  void OnShowWindow(intptr_t wParam) override;
  void OnNotify(intptr_t wParam, intptr_t lParam) override;
  void OnEnterSizeMove() override;
  void OnExitSizeMove() override;
  void OnMove(int x, int y) override;

 private:
  // Hidden flags of the pages: the window hidden or folded, or the page not the current one.
  void UpdateHiddenFlags();
  void ShowPlayState();
  void ApplySaveLines();

  PlugIn& Plug;
  plat::Wnd Tabs = nullptr;
  plat::Font TabFont;
  PlayControl Play;
  plat::Wnd PlayButtonWnd = nullptr;
  WindowFlags MoveFlags;
  bool WindowShown = false;
  bool Folded = false;
  std::unique_ptr<TabCalibration> CalibrationPage;
  std::unique_ptr<TabRealTimeID> RealTimePage;
  std::unique_ptr<TabOfflineID> OfflinePage;
  std::unique_ptr<TabAnalysis> AnalysisPage;
  bool AnalysisShown = false;

  // Texts of the save thread, taken over on the window thread.
  std::mutex SaveLinesLock;
  std::optional<std::string> PendingIrLine, PendingSessionLine;
};

// The plug-in's window for `plugin`: owned by the host window `ownerWindow` (the maker installed
// for instances that make their window at construction), or embedded in the foreign window
// `parentWindow` (a window handle of the window system), for windows opened on demand, with the
// host's play control when the host gives one.
PlugInView* MakeWindow(PlugIn& plugin, intptr_t ownerWindow);
PlugInView* MakeEmbeddedWindow(PlugIn& plugin, intptr_t parentWindow, PlayControl play = {});

}  // namespace ui
