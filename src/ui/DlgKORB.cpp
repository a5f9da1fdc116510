// The plug-in window: creation of the tab control and the three pages, the page change, the fold,
// show, close and move-loop handling, and the view calls of the plug-in.
#include "ui/DlgKORB.h"

#include "graph/ImpulseResponseGraph.h"

#include "ui/TabAnalysis.h"
#include "ui/TabCalibration.h"
#include "ui/TabOfflineID.h"
#include "ui/TabRealTimeID.h"

namespace ui {

using namespace plat;

namespace {

// Builds the plug-in's window and keeps one of its four pages in view. The plug-in drives it
// through the view calls, most of which pass straight to a page; user actions go the other way,
// through OnNotify and OnCommand to the plug-in or the Play callback. Settings.Mode decides which
// of the first three pages is current, and AnalysisShown lays the Analysis page over that choice
// without changing the mode. Lines from the save thread are parked under a lock and applied when a
// posted message arrives.
constexpr uint32_t kWindowStyle =
    StylePopupWindow | StyleDialogFrame | StyleClipChildren | StyleClipSiblings;
// The order is a contract: the first three positions are the mode numbers passed to SelectMode and
// Page, and the last is the Analysis tab.
const char* const kPageLabels[4] = {"Calibration", "Identification", "Offline", "Analysis"};

// The window sits at (0, 0) of its owner; without an owner, at (0, 0) of the screen.
Point OwnerOrigin(Wnd owner) {
  // A handle that no longer names a window is treated like no owner.
  if (!owner || !IsWindow(owner)) return {0, 0};
  const Rect r = GetWindowRect(owner);
  return {r.left, r.top};
}

constexpr int kPlayButtonWidth = 64;

// Inside another program's window the window has no frame of its own and fills it from (0, 0).
constexpr uint32_t kEmbeddedStyle = StyleChild | StyleClipChildren | StyleClipSiblings;

}  // namespace

PlugInView* MakeWindow(PlugIn& plugin, intptr_t ownerWindow) {
  auto window = std::make_unique<DlgKORB>(plugin, FromValue(ownerWindow));
  // A view whose window could not be made is deleted here, and the caller gets null. The view
  // calls rely on this: they use the pages without a null test. On success the caller owns the
  // view.
  if (!window->GetWnd()) return nullptr;
  return window.release();
}

PlugInView* MakeEmbeddedWindow(PlugIn& plugin, intptr_t parentWindow, PlayControl play) {
  auto window = std::make_unique<DlgKORB>(plugin, FromValue(parentWindow), true, std::move(play));
  if (!window->GetWnd()) return nullptr;
  return window.release();
}

namespace {
// Installs the window maker when the user-interface layer is part of the library.
const bool kInstalled = [] {
  // Runs while the library's static objects are initialised, so the plug-in can make the window
  // through a pointer without naming this class.
  MakePlugInView = &MakeWindow;
  return true;
}();
}  // namespace

DlgKORB::DlgKORB(PlugIn& plugin, Wnd owner, bool embedded, PlayControl play)
    : BaseWnd(owner, embedded ? 0 : OwnerOrigin(owner).x, embedded ? 0 : OwnerOrigin(owner).y,
              (embedded ? 0 : OwnerOrigin(owner).x) + kWindowWidth,
              (embedded ? 0 : OwnerOrigin(owner).y) + kWindowHeight, 0, plugin.Colours.Colour[0],
              embedded ? kEmbeddedStyle : kWindowStyle),
      Plug(plugin),
      TabFont(Font::Cell("Palatino", 14)),
      Play(std::move(play)) {
  (void)kInstalled;
  // The pages are made only below this point, so an object without a window has none, and the
  // destructor has to cope with that.
  if (!Window) return;
  SetWindowText(Window, "Quellin");
  const Rect client = GetClientRect(Window);
  Tabs = CreateWindow(0, TabControlClass, "", StyleChild | StyleVisible | StyleClipSiblings, 0, 0,
                      client.Width(), kTabControlHeight, Window, kTabControlId, 0);
  if (Tabs) {
    ShowWindow(Tabs, true);
    // The control is given the address of TabFont, not a copy, so the font member must outlive the
    // tab control and the button.
    SendMessage(Tabs, MsgSetFont, reinterpret_cast<intptr_t>(&TabFont), 0);
    for (int i = 0; i < 4; ++i)
      SendMessage(Tabs, MsgTabInsertItem, i, reinterpret_cast<intptr_t>(kPageLabels[i]));
  }
  if (Play) {
    // In the tab row, right of the four tabs, where it stays in view on every page.
    PlayButtonWnd = CreateWindow(0, ButtonClass, "Play", StyleChild | StyleVisible, client.Width() - kPlayButtonWidth - 2,
                                 1, kPlayButtonWidth, kTabControlHeight - 2, Window, kPlayButtonId, 0);
    if (PlayButtonWnd) SendMessage(PlayButtonWnd, MsgSetFont, reinterpret_cast<intptr_t>(&TabFont), 0);
    ShowPlayState();
  }
  CalibrationPage = std::make_unique<TabCalibration>(plugin, Window, MoveFlags);
  RealTimePage = std::make_unique<TabRealTimeID>(plugin, Window, MoveFlags);
  OfflinePage = std::make_unique<TabOfflineID>(plugin, Window, MoveFlags);
  AnalysisPage = std::make_unique<TabAnalysis>(plugin, Window, MoveFlags);
  // SelectMode, called at the end, hides the two mode pages that are not current. The Analysis
  // page is hidden here as well, since SelectMode does nothing for a mode outside 0 to 2.
  ShowWindow(AnalysisPage->GetWnd(), false);
  if (PlayButtonWnd) {
    // The graphs point to the button in the window rather than to a host's.
    graph::SetStartMessage(CalibrationPage->Graph(), "Press the Play button to start calibration");
    graph::SetStartMessage(RealTimePage->Graph(), "Press the Play button to start identification");
  }
  SelectMode(plugin.Settings.Mode);
}

DlgKORB::~DlgKORB() {
  if (Window) SetUserData(Window, 0);  // no message reaches a window losing its pages
  // The controls go in the destructor's body, while TabFont still exists. IsWindow covers a
  // control that has already gone, for instance together with its parent.
  if (Tabs && IsWindow(Tabs)) DestroyWindow(Tabs);
  Tabs = nullptr;
  if (PlayButtonWnd && IsWindow(PlayButtonWnd)) DestroyWindow(PlayButtonWnd);
  PlayButtonWnd = nullptr;
  // The pages are released here, while the base class still has the parent window; left to the
  // base destructor's time, they would outlast this object's own state.
  CalibrationPage.reset();
  RealTimePage.reset();
  OfflinePage.reset();
  AnalysisPage.reset();
}

TabPage& DlgKORB::Page(int index) {
  // The global qualifier is needed: inside ui the plain name is the page class, not the tab
  // number.
  if (index == ::TabCalibration) return *CalibrationPage;
  if (index == TabRealTime) return *RealTimePage;
  if (index == kAnalysisTab) return *AnalysisPage;
  // Any other index ends here too, so callers check the range 0 to 2 before they ask.
  return *OfflinePage;
}

void DlgKORB::UpdateHiddenFlags() {
  // A page counts as visible only if the window is shown and unfolded and the page is the chosen
  // one. This must run after each change to one of those states, or a page keeps an outdated flag.
  for (int i = 0; i < 3; ++i)
    Page(i).SetHidden(!WindowShown || Folded || AnalysisShown || i != Plug.Settings.Mode);
  AnalysisPage->SetHidden(!WindowShown || Folded || !AnalysisShown);
}

void DlgKORB::ShowAnalysis() {
  AnalysisSource source;
  // Brings the samples to 1.0 = full scale: with a full scale of 32768, a sample of 16384 becomes
  // 0.5. A full scale that is not positive leaves them unscaled.
  const double scale = Plug.Derived.FullScale > 0 ? 1.0 / Plug.Derived.FullScale : 1.0;
  if (Plug.Settings.Mode == TabOffline) {
    const OfflineSession& s = OfflinePage->Session();
    source.From = "Offline";
    source.SampleRate = s.Record.SampleRate;
    if (s.ResultsPresent)
      for (const std::vector<double>& ir : s.Results) {
        // The response is copied first and the copy scaled, so the session's own results keep
        // their units.
        source.Channels.push_back(ir);
        for (double& v : source.Channels.back()) v *= scale;
      }
  } else {
    // This branch serves calibration mode too, so the tab then shows the responses held by the
    // plug-in.
    source.From = "Identification";
    source.SampleRate = Plug.Settings.SampleRate;
    const int32_t length = std::max<int32_t>(0, Plug.Settings.IrLength);
    for (int32_t c = 0; c < Plug.Settings.InputChannels; ++c) {
      std::vector<double> ir(static_cast<size_t>(length));
      // The loop stops at the first channel that cannot be read instead of skipping it, so a
      // position in Channels is still the channel number.
      if (length == 0 || !Plug.ReadImpulseResponse(c, ir.data(), ir.size())) break;
      for (double& v : ir) v *= scale;
      source.Channels.push_back(std::move(ir));
    }
  }
  // Without a positive sample rate the responses have no time scale, so the page gets an empty
  // source. The negated test covers NaN as well.
  if (!(source.SampleRate > 0)) source.Channels.clear();
  // Set before UpdateHiddenFlags, which reads it; Analyse comes last, when the page is visible and
  // its flag is up to date.
  AnalysisShown = true;
  if (Tabs) SendMessage(Tabs, MsgTabSetCurSel, kAnalysisTab, 0);
  for (int i = 0; i < 3; ++i) ShowWindow(Page(i).GetWnd(), false);
  ShowWindow(AnalysisPage->GetWnd(), true);
  UpdateHiddenFlags();
  AnalysisPage->Analyse(std::move(source));
}

// ---- PlugInView ----

void DlgKORB::SettingChanged(int32_t id) {
  for (int i = 0; i < 3; ++i) Page(i).SettingChanged(id);
}

void DlgKORB::ChannelGainChanged(int32_t channel) { CalibrationPage->ShowChannelGain(channel); }

void DlgKORB::HideChannelControl(int32_t channel) { CalibrationPage->LeaveSplMode(channel); }

void DlgKORB::SelectMode(int32_t mode) {
  // Settings.Mode must already hold the new mode: this method does not store it, and
  // UpdateHiddenFlags compares the pages with the setting, so the page shown would otherwise be
  // flagged hidden.
  if (mode < 0 || mode > 2) return;
  AnalysisShown = false;
  if (AnalysisPage && AnalysisPage->GetWnd()) ShowWindow(AnalysisPage->GetWnd(), false);
  if (Tabs) SendMessage(Tabs, MsgTabSetCurSel, mode, 0);
  for (int i = 0; i < 3; ++i) {
    if (i != mode && Page(i).GetWnd()) ShowWindow(Page(i).GetWnd(), false);
  }
  TabPage& page = Page(mode);
  if (page.GetWnd()) ShowWindow(page.GetWnd(), true);
  UpdateHiddenFlags();
  // The refresh comes after the flags, so the page draws knowing that it is in view.
  page.Refresh();
}

void DlgKORB::RefreshTab(int32_t tab) {
  if (tab >= 0 && tab <= 2) Page(tab).Refresh();
}

void DlgKORB::EnableRealTimeResults() { RealTimePage->EnableResults(); }

void DlgKORB::SetProgress(double percent) { RealTimePage->ShowProgress(percent); }

void DlgKORB::SetRunIndicator(bool on) {
  RealTimePage->SetLamp(on);
  ShowPlayState();
}

// The button says what a click does: a run goes on (after its results are in too) until the
// host stops it.
void DlgKORB::ShowPlayState() {
  if (PlayButtonWnd) SetWindowText(PlayButtonWnd, Plug.Run.Running != 0 ? "Stop" : "Play");
}

void DlgKORB::OnCommand(intptr_t wParam, intptr_t) {
  // The argument is true to start and false to stop. The caption is not changed here; it follows
  // in SetRunIndicator.
  if (Play && LoWord(wParam) == kPlayButtonId && HiWord(wParam) == ButtonClicked) Play(Plug.Run.Running == 0);
}

void DlgKORB::StartCalibrationGraph(int32_t scopeLength, int32_t sampleRate) {
  CalibrationPage->StartGraph(scopeLength, sampleRate);
}

void DlgKORB::StartImpulseResponseGraph(int32_t irLength, int32_t sampleRate, double fullScale) {
  RealTimePage->StartGraph(irLength, sampleRate, fullScale);
}

void DlgKORB::ClearCalibrationGraph() { CalibrationPage->ClearGraph(); }

void DlgKORB::SetIncrementalDrawing(bool on) {
  CalibrationPage->SetIncrementalDrawing(on);
  RealTimePage->SetIncrementalDrawing(on);
}

void DlgKORB::StartTabTimer(int32_t tab) {
  if (tab >= 0 && tab <= 2) Page(tab).StartRefreshTimer();
}

void DlgKORB::StopTabTimers() {
  for (int i = 0; i < 3; ++i) Page(i).StopRefreshTimer();
}

void DlgKORB::SetSavePathMode(int32_t tab, int32_t value) {
  if (tab == TabRealTime) RealTimePage->ShowPathCaptions(value != 0);
  if (tab == TabOffline) OfflinePage->ShowPathCaptions(value != 0);
}

void DlgKORB::RebuildFileNameLine() { RealTimePage->RebuildIrNameLine(); }

void DlgKORB::ShowFinishedRun() {
  RealTimePage->ShowProgress(Plug.Progress());
  RealTimePage->RefreshGraph(-1);
}

void DlgKORB::SetSaveLines(const char* irLine, const char* sessionLine) {
  {
    std::lock_guard<std::mutex> lock(SaveLinesLock);
    // A null line leaves an earlier pending one in place, and a newer line replaces one not yet
    // shown, so the latest of each kind wins.
    if (irLine) PendingIrLine = irLine;
    if (sessionLine) PendingSessionLine = sessionLine;
  }
  // Posting does not wait for the window thread, so the saving thread cannot be held up by
  // drawing.
  if (Window) PostMessage(Window, kMsgSaveLines, 0, 0);
}

void DlgKORB::ApplySaveLines() {
  std::optional<std::string> ir, session;
  {
    std::lock_guard<std::mutex> lock(SaveLinesLock);
    // Swapping with empty values takes the lines and clears them in one step, and the pages are
    // called after the lock is released. When two posts arrive for one pair of lines, the second
    // finds nothing and does nothing.
    ir.swap(PendingIrLine);
    session.swap(PendingSessionLine);
  }
  if (ir) RealTimePage->ShowSaveThreadIrLine(*ir);
  if (session) RealTimePage->SetSessionLine(*session);
}

// ---- BaseWnd operations ----

void DlgKORB::OnNcLButtonDblClk(intptr_t, intptr_t) {
  // The fold is read from the result: a folded window has a client area of height 0.
  Folded = GetClientRect(Window).Height() == 0;
  UpdateHiddenFlags();
}

intptr_t DlgKORB::OnAppMessage(Wnd, uint32_t msg, intptr_t, intptr_t) {
  if (msg == kMsgSaveLines) ApplySaveLines();
  return 0;
}

int DlgKORB::OnClose() {
  // Closing only hides the window; the object and its pages live on until the owner deletes the
  // view.
  ShowWindow(Window, false);
  return 0;
}

void DlgKORB::OnShowWindow(intptr_t wParam) {
  WindowShown = wParam != 0;
  UpdateHiddenFlags();
}

void DlgKORB::OnNotify(intptr_t, intptr_t lParam) {
  const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
  if (!header || header->from != Tabs || header->code != TabSelChange) return;
  const int selected = static_cast<int>(SendMessage(Tabs, MsgTabGetCurSel, 0, 0));
  // From the Analysis page back to the mode's own page: no change of mode (also during a run).
  if (selected == Plug.Settings.Mode && AnalysisShown) {
    // Reached before the run test below, so the user can leave the Analysis page while a run goes
    // on.
    SelectMode(selected);
    return;
  }
  // The control has already moved to the clicked tab by now, so refusing the change means setting
  // the selection back to the page still in view.
  if (Plug.Run.Running.Load() == 1) {
    // The mode cannot change during a run, and a run's responses are not whole before its end.
    SendMessage(Tabs, MsgTabSetCurSel, AnalysisShown ? kAnalysisTab : Plug.Settings.Mode, 0);
    return;
  }
  // The Analysis tab is not a mode and is handled here; the other tabs are requests to the
  // plug-in, whose SelectMode call is what brings a page into view.
  if (selected == kAnalysisTab) ShowAnalysis();
  else Plug.SetMode(selected);
}

void DlgKORB::OnEnterSizeMove() { MoveFlags.Moving = true; }

void DlgKORB::OnExitSizeMove() {
  MoveFlags.Moving = false;
  MoveFlags.Moved = false;
}

void DlgKORB::OnMove(int, int) {
  // Only a move inside the user's move loop counts; one made by the program leaves Moved alone.
  // The pages were given these flags when they were made.
  if (MoveFlags.Moving) MoveFlags.Moved = true;
}

}  // namespace ui
