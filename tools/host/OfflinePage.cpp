// The offline page worked through its window: clicks and keys at the page's places, the scripted
// user's answers queued before each click that opens a dialog.
#include "OfflinePage.h"

#include "HostRuntime.h"

#include "platform/Headless.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quellin::host {

namespace {

// The page lies under the window's tab strip.
constexpr int kPageTop = 20;

// One entry of kBoxes. Name serves both BoxName and the failure text of Shown.
struct BoxPlace {
  const char* Name;
  int X, Y;  // a point inside the box, clear of a unit label
};
// PlaceOf indexes this table by the enum's value, so the rows must stay in the order of
// OfflinePageUser::Box: Box::IrLength is 2 and picks the row at 290, 263.
constexpr BoxPlace kBoxes[] = {
    {"IO Latency", 290, 223},
    {"Initial Silence", 290, 243},
    {"IR Length", 290, 263},
    {"Repetitions", 500, 223},
    {"Average Factor", 500, 243},
};
const BoxPlace& PlaceOf(OfflinePageUser::Box box) { return kBoxes[static_cast<int>(box)]; }

constexpr int kLoadX = 38, kLoadY = 385;
constexpr int kSaveIrX = 38, kSaveIrY = 365;
constexpr int kStartX = 520, kStartY = 332;  // the start button
constexpr int kExportX = 513, kExportY = 385;
// The rows of the list that the export button opens. Export aims at a row's middle: row 1 lies at
// 393 + 13 + 6 = 412.
constexpr int kExportRowX = 500, kExportRowTop = 393, kExportRowHeight = 13;
constexpr int kReportX = 12, kReportY = 224;
constexpr int kSeparateChannelsBox = 1002;  // the export panel's "Save Channels to different files"
// The sixth sample-file type, 64-bit floats, numbered as FileTypeOf in Options.cpp numbers .f64.
constexpr int kRawDoubleType = 6;

// A null window gives an empty string, so Report needs no check of its own, while Shown tests the
// window first.
std::string TextOf(plat::Wnd w) {
  std::vector<char> text(2048, 0);
  if (w) plat::GetWindowText(w, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// The right and bottom edges are outside, so of two windows that touch, one holds the point.
bool Contains(plat::Wnd w, plat::Point screen) {
  const plat::Rect r = plat::GetWindowRect(w);
  return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
}

}  // namespace

const char* OfflinePageUser::BoxName(Box box) { return PlaceOf(box).Name; }

OfflinePageUser::OfflinePageUser(WindowHost& host, plat::ScriptedFileDialogs& user)
    : Host(host), User(user), Top(plat::FromValue(host.Window())) {}

void OfflinePageUser::Answer(plat::ScriptedAnswer answer, int x, int y, const char* title) {
  // The count before the click tells a new dialog from an earlier one of the same title.
  const size_t seen = User.Seen().size();
  User.Push(std::move(answer));
  Click(x, y);
  const auto dialogs = User.Seen();
  // Pending must be back at 0: an answer left in the queue would go to the next dialog, whichever
  // it is.
  if (dialogs.size() == seen || dialogs.back().Title != title || User.Pending() != 0)
    throw Failure(std::string("the offline page did not open its \"") + title + "\" dialog");
}

void OfflinePageUser::Click(int x, int y) {
  plat::headless::Click(Top, x, y + kPageTop);
  PumpWindowThread();
}

// Descends one level of children per round and stops where no shown child holds the point. Top
// itself is not returned: a point on none of its children gives null.
plat::Wnd OfflinePageUser::WindowAt(int x, int y) {
  const plat::Point screen = plat::ClientToScreen(Top, {x, y + kPageTop});
  plat::Wnd at = nullptr;
  plat::Wnd parent = Top;
  for (;;) {
    plat::Wnd children[256];
    // The clamp keeps the loop below inside the array should the returned count exceed its size.
    const int n = std::min(plat::GetChildren(parent, children, 256), 256);
    plat::Wnd inner = nullptr;
    // From the top of the z-order down: the first shown child under the point.
    for (int i = n - 1; i >= 0 && !inner; --i)
      if (plat::IsVisible(children[i]) && Contains(children[i], screen)) inner = children[i];
    if (!inner) return at;
    at = parent = inner;
  }
}

void OfflinePageUser::Show() {
  plat::Wnd children[64];
  const int n = std::min(plat::GetChildren(Top, children, 64), 64);
  for (int i = 0; i < n; ++i) {
    if (std::string(plat::GetClassName(children[i])) != plat::TabControlClass) continue;
    plat::Rect r{};
    // Tabs count from 0, so 2 asks for the third one. Its rectangle is used as coordinates of the
    // tab control, not of Top.
    if (!plat::SendMessage(children[i], plat::MsgTabGetItemRect, 2, reinterpret_cast<intptr_t>(&r)))
      throw Failure("the plug-in window has no third tab");
    plat::headless::Click(children[i], (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpWindowThread();
    return;
  }
  throw Failure("the plug-in window has no tab strip");
}

// Success is read from a change of the report, so loading a session whose report equals the one
// already shown returns false.
bool OfflinePageUser::Load(const std::string& path) {
  const std::string before = Report();
  Answer(plat::ScriptedAnswer::Confirmed(path), kLoadX, kLoadY, "Load Session");
  const std::string after = Report();
  return !after.empty() && after != before;
}

std::string OfflinePageUser::Shown(Box box) {
  const BoxPlace& place = PlaceOf(box);
  const plat::Wnd w = WindowAt(place.X, place.Y);
  if (!w) throw Failure(std::string("the offline page has no \"") + place.Name + "\" box");
  return TextOf(w);
}

std::string OfflinePageUser::Type(Box box, const std::string& text) {
  const BoxPlace& place = PlaceOf(box);
  // Called for its exception: without the box, the click and keys would land elsewhere.
  Shown(box);
  Click(place.X, place.Y);
  plat::headless::Type(text.c_str());
  plat::headless::Key(plat::KeyReturn);
  PumpWindowThread();
  return Shown(box);
}

void OfflinePageUser::SetIrPath(const std::string& path) {
  Answer(plat::ScriptedAnswer::Confirmed(path, {{plat::ScriptedAnswer::Step::SelectType, kRawDoubleType}}),
         kSaveIrX, kSaveIrY, "Set Path IR");
}

void OfflinePageUser::Start() { Click(kStartX, kStartY); }

void OfflinePageUser::Export(int row, const std::string& path, int type, bool separate) {
  std::vector<plat::ScriptedAnswer::Step> steps{{plat::ScriptedAnswer::Step::SelectType, type}};
  // The inputs' panel box starts checked.
  if (row == 0 && !separate) steps.push_back({plat::ScriptedAnswer::Step::Click, kSeparateChannelsBox});
  // This click opens a list rather than a dialog, so it goes without an answer; the click on the
  // row takes it.
  Click(kExportX, kExportY);
  Answer(plat::ScriptedAnswer::Confirmed(path, steps), kExportRowX,
         kExportRowTop + kExportRowHeight * row + kExportRowHeight / 2, "Export Session");
}

std::string OfflinePageUser::Report() { return TextOf(WindowAt(kReportX, kReportY)); }

}  // namespace quellin::host
