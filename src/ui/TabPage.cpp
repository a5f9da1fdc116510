// The shared page base: labels, check boxes, flags and the refresh timer.
#include "ui/TabPage.h"

#include "plugin/PlugIn.h"
#include "resources/Resources.h"
#include "widgets/Notifications.h"

#include <algorithm>

namespace ui {

std::string StartMessage(const PlugIn& plugin, const char* what) {
  const std::string& host = plugin.Host.ProductName;
  return "Press " + (host.empty() ? std::string("the host's") : host) + " play button to start " + what;
}


using namespace plat;

Font PageFont(float points) { return Font::Points("Palatino", points); }

namespace {
// Pages start hidden; the window shows the page of the current mode.
constexpr uint32_t kPageStyle = StyleChild | StyleClipSiblings | StyleClipChildren;
}  // namespace

// The plug-in and the window's flags are held by reference, so both must outlive the page. OnTimer
// reads Flags.Moved afresh on each tick and so follows the move loop without being told.
TabPage::TabPage(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : BaseWnd(parent, kPageLeft, kPageTop, kPageRight, kPageBottom, 0, plugin.Colours.Colour[0],
              kPageStyle),
      Plug(plugin),
      Flags(flags) {}

// The derived part of the page is already gone here, so the last tick inside StopRefreshTimer
// reaches only the empty OnRefreshTimer of this class. A page that needs its own last tick must
// have the timer stopped before it is destroyed.
TabPage::~TabPage() { StopRefreshTimer(); }

void TabPage::SetHidden(bool hidden) {
  Hidden = hidden;
}

void TabPage::StartRefreshTimer() {
  // A second start is ignored, as is one before the window exists. TimerRunning takes the result
  // of SetTimer, so a start that did not succeed can be tried again.
  if (TimerRunning || !Window) return;
  TimerRunning = SetTimer(Window, kRefreshTimer, kRefreshMs);
}

void TabPage::StopRefreshTimer() {
  if (!TimerRunning) return;
  if (Window) KillTimer(Window, kRefreshTimer);
  // Cleared before the last tick, so that an OnRefreshTimer that stops the timer itself returns at
  // once instead of ticking again.
  TimerRunning = false;
  // One last tick: what the run published after the previous one (its final response, its last
  // progress) is shown, however soon after the end the run was stopped.
  if (!Hidden) OnRefreshTimer();
}

void TabPage::OnTimer(intptr_t id, intptr_t) {
  if (id != kRefreshTimer) return;
  // The timer keeps running through hiding and moving; the ticks are dropped, and the first one
  // afterwards catches up.
  if (Hidden || Flags.Moved) return;
  OnRefreshTimer();
}

// Labels are only appended, so the returned index stays valid for the life of the page. The new
// text appears with the next Draw.
int TabPage::AddLabel(const std::string& text, Rect box, bool centred) {
  Labels.push_back({text, box, centred, true});
  return static_cast<int>(Labels.size()) - 1;
}

int TabPage::AddLabelLeftOf(const std::string& text, int x, int y, int width) {
  // With x 208, y 260 and width 70 the box runs from 137 to 207 across and from 261 to 275 down.
  return AddLabel(text, {x - 1 - width, y + 1, x - 1, y + 15});
}

void TabPage::SetLabelActive(int index, bool active) {
  // An index out of range, such as the -1 of a label that was never made, is ignored. The new
  // state is only stored; the caller has to call Draw.
  if (index < 0 || index >= static_cast<int>(Labels.size())) return;
  Labels[static_cast<size_t>(index)].Active = active;
}

void TabPage::SetLabelText(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(Labels.size())) return;
  Labels[static_cast<size_t>(index)].Text = text;
}

bool TabPage::LabelActive(const std::string& text, int nth) const {
  // The count goes down only on labels whose text matches, because the comparison is evaluated
  // first. On the real-time page "Repetitions" with nth 0 is the MLS field and with nth 1 the
  // sweep field.
  for (const Label& l : Labels)
    if (l.Text == text && nth-- == 0) return l.Active;
  return false;
}

void ChannelChoice::SetAvailable(int available, bool selectFirst) {
  const int inputs = std::min(Count, kChannelButtons);
  // With Count 9, input 5 selected and 2 available, the selection moves to 1 and the states become
  // 2, 1, six zeros and 2 for the output. A selected output is left alone, as its index 8 is not
  // below the number of inputs.
  available = std::clamp(available, 0, inputs);
  if (selectFirst && available > 0) Selected = 0;
  // With nothing available Selected becomes 0 while States[0] stays 0, so Selected alone does not
  // prove that a button is lit.
  if (Selected < inputs && Selected >= available) Selected = std::max(0, available - 1);
  for (int i = 0; i < Count; ++i) {
    const bool usable = i < available || i >= kChannelButtons;
    States[i] = !usable ? 0 : (i == Selected ? 1 : 2);
  }
}

bool ChannelChoice::Select(int i) {
  // State 1 is refused like state 0, so a click on the selected button counts as no change.
  if (i < 0 || i >= Count || States[i] != 2) return false;
  // The state is checked because Selected may name an unavailable button, which must not become
  // clickable here.
  if (Selected >= 0 && Selected < Count && States[Selected] == 1) States[Selected] = 2;
  Selected = i;
  States[i] = 1;
  return true;
}

// The buttons and labels are brought up to date and painted before OnChannelSelected runs, so the
// page's reaction already finds the new selection in Choice.
void TabPage::ChannelClicked(int i) {
  if (!Choice.Select(i)) return;
  ApplyChannelStates();
  Draw(true);
  OnChannelSelected();
}

void TabPage::AddChannelButtons(int count, bool withOutput) {
  // States has room for ChannelChoice::kMax entries, so count plus the output must not exceed 9.
  Choice.Count = count + (withOutput ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    const int index = AddLabel("IN " + std::to_string(i + 1), {566, 12 + 25 * i, 606, 26 + 25 * i});
    // Only the first index is kept. ApplyChannelStates counts on from it, so no other label may be
    // added between these and "OUT" must follow the last input directly.
    if (i == 0) FirstChannelLabel = index;
  }
  // The output's button and label take the next place below the last input's, where they can
  // be read and clicked apart from "IN 8".
  if (withOutput) AddLabel("OUT", {566, 12 + 25 * count, 606, 26 + 25 * count});
  for (int i = 0; i < Choice.Count; ++i) {
    const int y = 8 + 25 * i;
    Buttons.push_back(std::make_unique<widgets::MultiStateWnd>(
        Window, 545, y, 545 + 18, y + 18, res::IdBitmapChannelButton, 2, 3, 0));
  }
}

void TabPage::ApplyChannelStates() {
  // Before AddChannelButtons has run there is no first label and nothing to show. The labels
  // change on screen only with the next Draw.
  if (FirstChannelLabel < 0) return;
  for (int i = 0; i < Choice.Count; ++i) {
    SetLabelActive(FirstChannelLabel + i, Choice.States[i] != 0);
    if (i < static_cast<int>(Buttons.size())) Buttons[static_cast<size_t>(i)]->SetState(Choice.States[i]);
  }
}

Wnd TabPage::ChannelButton(int i) const {
  return i >= 0 && i < static_cast<int>(Buttons.size()) ? Buttons[static_cast<size_t>(i)]->GetWnd() : nullptr;
}

// ---- Captions and lines ----

TabPage::Caption* TabPage::CaptionOf(int key) const {
  // The first caption with the key wins, so keys must be unique within a page. The callers accept
  // null and then do nothing or return an empty value.
  for (const auto& c : Captions)
    if (c->Key == key) return c.get();
  return nullptr;
}

void TabPage::AddCaption(int key, const std::string& text, Rect box, bool centred, bool clickable,
                         bool active) {
  auto c = std::make_unique<Caption>();
  c->Key = key;
  c->Clickable = clickable;
  c->Active = active;
  // A centred text starts from the middle of its box, 30 for a box 60 wide; others start 2 pixels
  // from the left edge.
  const int originX = centred ? box.Width() / 2 : 2;
  c->Line = std::make_unique<widgets::TextLineWndGDIP>(
      Window, originX, 1, box.left, box.top, box.right, box.bottom, 0, ColorRef(Plug.Colours.Colour[0]),
      "", centred ? 1 : 0, ColorRef(active ? kLabelActive : kLabelDim));
  c->Line->SetFont("Palatino", 7);
  // The text goes through "%s" because it may be a path, in which a percent sign would otherwise
  // be read as a format.
  c->Line->SetText(true, "%s", text.c_str());
  Captions.push_back(std::move(c));
}

void TabPage::SetCaptionText(int key, const std::string& text) {
  if (Caption* c = CaptionOf(key)) c->Line->SetText(true, "%s", text.c_str());
}

void TabPage::SetCaptionActive(int key, bool active) {
  Caption* c = CaptionOf(key);
  // Enable rules run again after many setting changes; an unchanged state returns here and spares
  // the line a repaint.
  if (!c || c->Active == active) return;
  c->Active = active;
  c->Line->SetTextColor(ColorRef(active ? kLabelActive : kLabelDim), true);
}

std::string TabPage::CaptionText(int key) const {
  const Caption* c = CaptionOf(key);
  return c ? c->Line->GetText() : std::string();
}

bool TabPage::CaptionActive(int key) const {
  const Caption* c = CaptionOf(key);
  return c && c->Active;
}

Wnd TabPage::CaptionWnd(int key) const {
  const Caption* c = CaptionOf(key);
  return c ? c->Line->GetWnd() : nullptr;
}

// ---- Value controls ----

ValueControl& TabPage::AddControl(std::unique_ptr<ValueControl> control, const std::string& label,
                                  int labelWidth, int32_t parameter) {
  control->Parameter = parameter;
  // The label's place is derived from the widget's screen position turned back into page
  // coordinates. A control without a window gets no label.
  if (Wnd w = control->Wnd()) {
    const Rect r = GetWindowRect(w);
    const Point p = ScreenToClient(Window, {r.left, r.top});
    control->Label = AddLabelLeftOf(label, p.x, p.y, labelWidth);
  }
  Controls.push_back(std::move(control));
  // The reference stays valid when more controls are added, since the vector moves only the owning
  // pointers.
  return *Controls.back();
}

void TabPage::SetControlActive(ValueControl& control, bool active) {
  control.SetActive(active);
  SetLabelActive(control.Label, active);
}

ValueControl* TabPage::ControlOf(int32_t parameter) const {
  // The first match wins. Two controls for one setting therefore need different numbers, as the
  // low and high sweep frequencies have on the real-time page.
  for (const auto& c : Controls)
    if (c->Parameter == parameter) return c.get();
  return nullptr;
}

ValueControl* TabPage::ControlOf(Wnd widget) const {
  // Without this test a null handle would match a control that has no window.
  if (!widget) return nullptr;
  for (const auto& c : Controls)
    if (c->Wnd() == widget) return c.get();
  return nullptr;
}

intptr_t TabPage::OnAppMessage(Wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  using namespace widgets;
  // The sending widget is identified from lParam; the meaning of wParam depends on the message.
  const Wnd sender = NotificationSender(lParam);
  switch (msg) {
    case NotifyValueCommitted:
      if (const double* value = CommittedValue(wParam))
        if (ValueControl* c = ControlOf(sender)) OnCommitted(*c, *value);
      return 0;
    case NotifyItemChosen:
      // wParam is the row in the list; OnChosen receives the value stored with that row.
      if (ValueControl* c = ControlOf(sender))
        if (c->Combo) OnChosen(*c, c->Combo->GetItem(static_cast<int>(wParam)));
      return 0;
    case NotifyUnitSwitched:
      if (ValueControl* c = ControlOf(sender)) OnUnitSwitched(*c, static_cast<int>(wParam));
      return 0;
    case NotifyClicked:
      // Captions are tried first, then channel buttons, and what is left goes to the page. A click
      // on a dim caption ends here and is not passed on.
      for (const auto& c : Captions) {
        if (c->Line->GetWnd() != sender) continue;
        if (c->Clickable && c->Active) OnCaptionClicked(c->Key);
        return 0;
      }
      for (size_t i = 0; i < Buttons.size(); ++i) {
        if (Buttons[i]->GetWnd() != sender) continue;
        ChannelClicked(static_cast<int>(i));
        return 0;
      }
      OnWidgetClicked(sender, wParam);
      return 0;
    case NotifyPointerEntered:
    case NotifyPointerLeft:
      for (const auto& c : Captions) {
        if (c->Line->GetWnd() != sender || !c->Clickable) continue;
        SetCursor(msg == NotifyPointerEntered && c->Active ? Cursor::Hand : Cursor::Arrow);
      }
      return 0;
    default:
      return 0;
  }
}

std::vector<plat::Rect> TabPage::LabelBoxes() const {
  std::vector<plat::Rect> boxes;
  for (const Label& l : Labels) boxes.push_back(l.Box);
  return boxes;
}

std::vector<std::string> TabPage::LabelTexts() const {
  std::vector<std::string> texts;
  for (const Label& l : Labels) texts.push_back(l.Text);
  return texts;
}

void TabPage::Draw(bool show) {
  // The background is painted without being shown, the labels go on top, and the finished picture
  // is shown once at the end.
  BaseWnd::Draw(false);
  if (BackBuffer.Valid()) {
    Canvas c(BackBuffer);
    const Font font = PageFont();
    for (const Label& l : Labels) {
      TextFormat fmt;
      fmt.align = l.Centred ? Align::Center : Align::Near;
      fmt.lineAlign = Align::Near;
      fmt.noWrap = l.Text.find('\n') == std::string::npos;
      const RectF box{static_cast<float>(l.Box.left), static_cast<float>(l.Box.top),
                      static_cast<float>(l.Box.Width()), static_cast<float>(l.Box.Height())};
      // The clip keeps a long text inside its own box, and Restore lifts it before the next label
      // is drawn.
      c.Save();
      c.ClipRect(l.Box);
      c.DrawString(l.Text.c_str(), font, box, fmt, ColorRef(l.Active ? kLabelActive : kLabelDim));
      c.Restore();
    }
  }
  if (show) ShowBackBuffer();
}

Wnd TabPage::MakeCheckBox(int x, int y, int id, bool checked, bool enabled) {
  if (!Window) return nullptr;
  // An automatic check box switches itself before its click arrives, so a command handler reads
  // the new state with Checked.
  Wnd box = CreateWindow(0, ButtonClass, "", StyleChild | StyleVisible | ButtonAutoCheckBox, x, y,
                         13, 13, Window, id, 0);
  if (!box) return nullptr;
  ShowWindow(box, true);
  SetChecked(box, checked);
  EnableWindow(box, enabled);
  return box;
}

// A box that could not be created reads as off.
bool TabPage::Checked(Wnd box) { return box && SendMessage(box, MsgButtonGetCheck, 0, 0) == 1; }

void TabPage::SetChecked(Wnd box, bool on) {
  if (box) SendMessage(box, MsgButtonSetCheck, on ? 1 : 0, 0);
}

}  // namespace ui
