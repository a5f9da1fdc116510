// The plug-in's graph and its "Update" switch.
#include "graph/QuellinGraph2D.h"

#include "widgets/Notifications.h"

namespace graph {

using namespace plat;

namespace {

constexpr int kBoxLeft = 3, kBoxTop = 3, kBoxSize = 13;
// With the numbers above, the text runs from x = 3 + 13 + 3 = 19 to 59, three pixels clear of the
// box.
constexpr int kTextLeft = kBoxLeft + kBoxSize + 3, kTextWidth = 40;

}  // namespace

QuellinGraph2D::QuellinGraph2D(GraphRefreshTarget* target, plat::Argb textColor, plat::Wnd parent, int x, int y,
                               int width, int height, const char* name)
    : ZRGraph2D(parent, 0, x, y, width, height, name, StyleBorder, 0), Target(target) {
  // Without a window there is no parent for the two controls, so neither is created.
  if (!Window) return;
  // An auto check box flips its own mark on a click, so OnCommand only has to read it.
  CheckBox = CreateWindow(0, ButtonClass, "",
                          StyleChild | StyleVisible | StyleClipSiblings | StyleClipChildren | ButtonAutoCheckBox,
                          kBoxLeft, kBoxTop, kBoxSize, kBoxSize, Window, 0, 0);
  if (CheckBox) SendMessage(CheckBox, MsgButtonSetCheck, 1, 0);
  UpdateText = std::make_unique<widgets::TextLineWndGDIP>(Window, 0, 1, kTextLeft, kBoxTop, kTextLeft + kTextWidth,
                                                          kBoxTop + kBoxSize, 0, MakeArgb(255, 25, 25, 25),
                                                          "Update", 0, textColor);
  UpdateText->SetFont("Arial", 8);
  UpdateText->SetTextRendering(TextHint::AntiAlias, true);
}

// Runs before the base destructor; the box may already have gone with its parent window, hence the
// IsWindow test.
QuellinGraph2D::~QuellinGraph2D() {
  if (CheckBox && IsWindow(CheckBox)) DestroyWindow(CheckBox);
  CheckBox = nullptr;
  UpdateText.reset();
}

// Takes over the box's new state after a click; switching on asks the target for a refresh,
// switching off does not.
void QuellinGraph2D::OnCommand(intptr_t wParam, intptr_t lParam) {
  if (HiWord(wParam) != ButtonClicked || !CheckBox || FromValue(lParam) != CheckBox) return;
  CheckState = SendMessage(CheckBox, MsgButtonGetCheck, 0, 0) ? 1 : 0;
  if (CheckState && Target) Target->RefreshGraph(-1);
}

// A click on the text flips CheckState first, then copies it to the box, so that both agree.
intptr_t QuellinGraph2D::OnAppMessage(plat::Wnd, uint32_t msg, intptr_t, intptr_t lParam) {
  if (msg == widgets::NotifyClicked && UpdateText && widgets::NotificationSender(lParam) == UpdateText->GetWnd()) {
    CheckState = CheckState ? 0 : 1;
    // Setting the box sends no command, so no refresh follows.
    if (CheckBox) SendMessage(CheckBox, MsgButtonSetCheck, CheckState, 0);
  }
  return 0;
}

}  // namespace graph
