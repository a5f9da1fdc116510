// The widgets on the X11 backend under a virtual X server, with input sent through the server
// by the XTest extension as a user's mouse and keyboard send it: a button click, a slider drag,
// a number typed into an edit box, shifted characters and a held key typed into an edit control,
// a pick in a combo box, and one whole file-dialog session. Each is checked by the notifications
// the test window receives or the text the control holds.
#include <gtest/gtest.h>

// The window system's headers first: the X headers define macros (None, ...) they would clash with.
#include "DialogRequests.h"
#include "WidgetTestSupport.h"
#include "platform/FileDialog.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/FileDialogWnd.h"
#include "widgets/Notifications.h"
#include "widgets/Slider.h"

#include "../platform/VirtualServer.h"
#include "../platform/XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace widgets {
namespace {

using namespace plat;
using testing::RecordingParent;

intptr_t TopProc(Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) { return DefWindowProc(w, msg, wp, lp); }

// Pumps the real loop until the condition holds or three seconds pass.
template <typename F>
bool PumpUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!PumpOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A user at the X server: pointer and keys through XTest, on its own connection (usable from
// any one thread at a time).
class XUser {
 public:
  explicit XUser(const std::string& display) : D(XOpenDisplay(display.c_str())) {}
  ~XUser() {
    if (D) XCloseDisplay(D);
  }
  bool Ok() const {
    int ev, err, major, minor;
    return D && XTestQueryExtension(D, &ev, &err, &major, &minor);
  }
  void MoveTo(Point screen) {
    XTestFakeMotionEvent(D, -1, screen.x, screen.y, 0);
    XSync(D, False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(D, 1, down ? True : False, 0);
    XSync(D, False);
  }
  void Key(KeySym ks) {
    const KeyCode code = XKeysymToKeycode(D, ks);
    XTestFakeKeyEvent(D, code, True, 0);
    XTestFakeKeyEvent(D, code, False, 0);
    XSync(D, False);
  }
  void Type(const char* text) { xkeys::Type(D, text, 0); }
  ::Display* D;
};

// The screen point of a window's client point.
Point At(Wnd w, int x, int y) { return ClientToScreen(w, {x, y}); }

class WidgetsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
    ASSERT_TRUE(Init(BackendKind::X11, Server.Name().c_str()));
    ClassInfo info;
    info.name = "QuellinX11Top";
    info.proc = &TopProc;
    ASSERT_TRUE(RegisterWindowClass(info));
    Top = CreateWindow(0, info.name, "widgets", StylePopup, 0, 0, 420, 320, nullptr, 0, 0);
    ASSERT_NE(Top, nullptr);
    Parent = std::make_unique<RecordingParent>(Top, 0, 0, 420, 320);
    ShowWindow(Top, true);
    User = std::make_unique<XUser>(Server.Name());
    ASSERT_TRUE(User->Ok()) << "the X server has no XTest extension";
    const ::Window win = static_cast<::Window>(NativeWindowOf(Top));
    ASSERT_TRUE(PumpUntil([&] {
      XWindowAttributes wa;
      return XGetWindowAttributes(User->D, win, &wa) && wa.map_state == IsViewable;
    }));
    PumpFor(50);
  }
  void TearDown() override {
    Parent.reset();
    if (Top && IsWindow(Top)) DestroyWindow(Top);
    User.reset();
    if (IsInitialised()) Shutdown();
  }
  void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
      if (!PumpOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Moves the pointer to a client point of w and waits until the window system has it there.
  void MoveTo(Wnd w, int x, int y) {
    const Point p = At(w, x, y);
    User->MoveTo(p);
    ASSERT_TRUE(PumpUntil([&] { return GetCursorPos().x == p.x && GetCursorPos().y == p.y; }));
  }
  void Click(Wnd w, int x, int y) {
    MoveTo(w, x, y);
    User->Button(true);
    User->Button(false);
    PumpFor(30);
  }

  VirtualServer Server;
  Wnd Top = nullptr;
  std::unique_ptr<RecordingParent> Parent;
  std::unique_ptr<XUser> User;
};

TEST_F(WidgetsX11, ButtonClick) {
  BtnWnd b(Parent->Wnd(), 20, 20, 2, res::IdBitmapStartButton, true);
  Click(b.GetWnd(), 22, 16);
  ASSERT_TRUE(PumpUntil([&] { return Parent->Count(NotifyClicked) == 1; }));
  EXPECT_EQ(NotificationSender(Parent->Of(NotifyClicked)[0].lParam), b.GetWnd());
  EXPECT_FALSE(b.IsPressed());
}

TEST_F(WidgetsX11, SliderDrag) {
  SliderPngWnd s(Parent->Wnd(), 3, 100, 20, 113, 134, res::IdBitmapFaderTrack, 6, 8, 7, 105, res::IdPngThumb,
                 "PNG", 0.0f, 97.0f, 1);
  s.SetValue(48);
  const Rect thumb = s.ThumbRect();
  const int x = thumb.left + 2, y = s.GetPosition();
  MoveTo(s.GetWnd(), x, y);
  User->Button(true);
  ASSERT_TRUE(PumpUntil([&] { return s.IsDragging(); }));
  MoveTo(s.GetWnd(), x, y - 10);
  User->Button(false);
  ASSERT_TRUE(PumpUntil([&] { return Parent->Count(NotifyThumbDrag) == 2; }));
  float total = 0;
  for (const auto& r : Parent->Of(NotifyValueChanged)) total += r.difference;
  EXPECT_FLOAT_EQ(total, 10.0f);
  EXPECT_EQ(s.GetPosition(), y - 10);
}

TEST_F(WidgetsX11, TypeANumberIntoAnEditBox) {
  EditBox box(Parent->Wnd(), 2, 2, 20, 20, 120, 40, MakeArgb(255, 255, 255, 255), "0", 0, MakeArgb(255, 0, 0, 0));
  box.SetRange(0, 100);
  box.SetFormat("%.1f");
  Click(box.GetWnd(), 10, 10);
  ASSERT_TRUE(PumpUntil([&] { return box.IsEditing() && GetFocus() == box.GetEditWnd(); }));
  User->Type("12.5");
  User->Key(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Parent->Count(NotifyValueCommitted) == 1; }));
  EXPECT_EQ(Parent->Of(NotifyValueCommitted)[0].value, 12.5);
  EXPECT_STREQ(box.GetText(), "12.5");
}

std::string TextOf(Wnd w) {
  char text[128] = "";
  GetWindowText(w, text, sizeof text);
  return text;
}

// Characters typed with Shift held (upper case and the shifted punctuation of file names) reach
// an edit control as typed, between plain ones.
TEST_F(WidgetsX11, ShiftedCharactersReachAnEditControl) {
  const Wnd edit = CreateWindow(0, EditClass, "", StyleChild | StyleVisible | StyleBorder, 20, 20, 360, 22, Top, 7, 0);
  ASSERT_NE(edit, nullptr);
  Click(edit, 10, 8);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
  const char* typed = "IR_offline.F64 (a):b!c_{~}\"<>?";
  User->Type(typed);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(edit) == typed; })) << TextOf(edit);
  EXPECT_TRUE(PumpUntil([] { return !IsKeyDown(KeyShift); })) << "Shift is still held";
}

// Characters beyond ASCII reach an edit control as UTF-8: two keys the server's map has free are
// given "e acute" (a Latin-1 keysym) and the euro sign (a Unicode keysym) and typed between plain
// letters, then one is taken back with Backspace.
TEST_F(WidgetsX11, CharactersBeyondAsciiTypeAsUtf8) {
  const Wnd edit = CreateWindow(0, EditClass, "", StyleChild | StyleVisible | StyleBorder, 20, 20, 360, 22, Top, 7, 0);
  ASSERT_NE(edit, nullptr);
  Click(edit, 10, 8);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(User->D, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(User->D, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  ASSERT_NE(map, nullptr);
  std::vector<int> spare;
  for (int k = lo; k <= hi && spare.size() < 2; ++k) {
    bool free = true;
    for (int j = 0; j < per; ++j) free = free && map[(k - lo) * per + j] == NoSymbol;
    if (free) spare.push_back(k);
  }
  XFree(map);
  ASSERT_EQ(spare.size(), 2u) << "no free keys in the server's map";
  KeySym symbols[2] = {XK_eacute, 0x010020AC};
  for (int i = 0; i < 2; ++i) XChangeKeyboardMapping(User->D, spare[static_cast<size_t>(i)], 1, &symbols[i], 1);
  XSync(User->D, False);
  PumpFor(200);  // the window system's connection takes the new map
  auto press = [&](int code) {
    XTestFakeKeyEvent(User->D, static_cast<unsigned>(code), True, 0);
    XTestFakeKeyEvent(User->D, static_cast<unsigned>(code), False, 0);
    XSync(User->D, False);
    PumpFor(20);
  };
  User->Type("a");
  press(spare[0]);
  User->Type("b");
  press(spare[1]);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(edit) == "a\xC3\xA9" "b\xE2\x82\xAC"; })) << TextOf(edit);
  User->Key(XK_BackSpace);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(edit) == "a\xC3\xA9" "b"; })) << TextOf(edit);
  KeySym none = NoSymbol;
  for (int code : spare) XChangeKeyboardMapping(User->D, code, 1, &none, 1);
  XSync(User->D, False);
}

// A key held down with Shift repeats its shifted character, and only that, until it is let go.
TEST_F(WidgetsX11, AHeldShiftedKeyRepeats) {
  const Wnd edit = CreateWindow(0, EditClass, "", StyleChild | StyleVisible | StyleBorder, 20, 20, 360, 22, Top, 7, 0);
  ASSERT_NE(edit, nullptr);
  Click(edit, 10, 8);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
  XAutoRepeatOn(User->D);
  ASSERT_TRUE(XkbSetAutoRepeatRate(User->D, XkbUseCoreKbd, 150, 25));
  xkeys::Press(User->D, XK_Shift_L, true);
  xkeys::Press(User->D, XK_minus, true);
  XSync(User->D, False);
  PumpFor(600);
  xkeys::Press(User->D, XK_minus, false);
  xkeys::Press(User->D, XK_Shift_L, false);
  XSync(User->D, False);
  PumpFor(100);
  const std::string text = TextOf(edit);
  EXPECT_GE(text.size(), 5u) << "the key did not repeat: \"" << text << '"';
  EXPECT_EQ(text.find_first_not_of('_'), std::string::npos) << text;
  const size_t held = text.size();
  PumpFor(150);
  EXPECT_EQ(TextOf(edit).size(), held) << "the key went on repeating after it was let go";
  EXPECT_FALSE(IsKeyDown(KeyShift)) << "Shift is still held";
}

TEST_F(WidgetsX11, PickInAComboBox) {
  ZRComboBox c(Parent->Wnd(), 20, 20, 140, 36, 3, 0, MakeArgb(255, 255, 255, 255), MakeArgb(255, 0, 0, 0));
  const char* names[] = {"MLS", "Sweep", "Silence"};
  for (int i = 0; i < 3; ++i) c.SetItem(i, i, names[i]);
  Click(c.GetWnd(), 30, 8);
  ASSERT_TRUE(PumpUntil([&] { return IsVisible(c.List()->GetWnd()); }));
  MoveTo(c.List()->GetWnd(), 20, c.List()->GetRowHeight() * 2 + 4);
  Click(c.List()->GetWnd(), 20, c.List()->GetRowHeight() * 2 + 4);
  ASSERT_TRUE(PumpUntil([&] { return Parent->Count(NotifyItemChosen) == 1; }));
  EXPECT_EQ(Parent->Of(NotifyItemChosen)[0].wParam, 2);
  EXPECT_STREQ(c.GetText(), "Silence");
  EXPECT_FALSE(IsVisible(c.List()->GetWnd()));
}

// One whole dialog: the name typed, the type changed in the type list by the mouse, a panel box
// ticked, OK; with the two types of the tests' request and with the plug-in's six, whose list
// is the longest one the dialog opens. The dialog's modal loop runs here; the user acts from a
// thread of its own.
TEST_F(WidgetsX11, FileDialogSession) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("quellin-x11-dialog-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto provider = std::make_shared<InteractiveFileDialogs>();
  auto previous = SetFileDialogProvider(provider);
  for (int types : {2, 6}) {
    SCOPED_TRACE(::testing::Message() << types << " types");
    std::thread user;
    std::atomic<bool> finished{false};
    const int pick = types - 1;  // the last row
    provider->SetOnShown([&](FileDialogWnd& d) {
      // Where the user will point, worked out before the dialog runs.
      const Wnd list = d.TypeList()->List()->GetWnd();
      const int rowHeight = d.TypeList()->List()->GetRowHeight();
      const Point name = At(d.NameEdit(), 10, 8), combo = At(d.TypeList()->GetWnd(), 30, 8);
      const Point row = At(list, 20, pick * rowHeight + rowHeight / 2), box = At(d.PanelControl(1002), 5, 8);
      const Point ok = At(d.OkButton(), 20, 10);
      const Wnd dialog = d.GetWnd();
      user = std::thread([&, name, combo, row, box, ok, dialog] {
        XUser u(Server.Name());
        auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
        auto click = [&](Point p) {
          u.MoveTo(p);
          pause();
          u.Button(true);
          u.Button(false);
          pause();
        };
        pause();
        click(name);
        u.Type("Room_1");
        pause();
        click(combo);
        u.MoveTo(row);
        pause();
        click(row);
        click(box);
        click(ok);
        // A dialog the input did not end is closed, so that the test cannot hang.
        for (int i = 0; i < 20 && !finished; ++i) pause();
        if (!finished) PostMessage(dialog, MsgClose, 0, 0);
      });
    });
    FileDialogRequest r = testing::IrSaveRequest(folder.string(), ToValue(Top));
    if (types == 6) r.Types = testing::SixSampleFileTypes();
    r.TypeIndex = 1;  // the last row is another type
    int typeChanges = 0;
    r.OnTypeChange = [&](FileDialogPanel&, int) { ++typeChanges; };
    const FileDialogResult result = ShowFileDialog(r);
    finished = true;
    if (user.joinable()) user.join();
    ASSERT_TRUE(result.Confirmed);
    EXPECT_EQ(result.Name, (folder / "Room_1").string());
    EXPECT_EQ(result.TypeIndex, pick + 1);
    EXPECT_EQ(typeChanges, 1);
    EXPECT_TRUE(result.Panel.IsChecked(1002));
    EXPECT_TRUE(IsEnabled(Top));
  }
  SetFileDialogProvider(previous);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace widgets
