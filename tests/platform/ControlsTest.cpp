// The system controls driven as a user would on the headless backend: the tab strip, the auto
// check box and the single-line edit, with the notifications their parent gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"

using namespace plat;

namespace {

struct Note {
  uint32_t msg;
  int id, code;
  Wnd from;
};
std::vector<Note> g_notes;

intptr_t ParentProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCommand) g_notes.push_back({msg, LoWord(wParam), HiWord(wParam), FromValue(lParam)});
  if (msg == MsgNotify) {
    const auto* h = reinterpret_cast<const NotifyHeader*>(lParam);
    g_notes.push_back({msg, static_cast<int>(h->id), h->code, h->from});
  }
  if (msg == MsgPaint) {
    PaintInfo pi;
    Canvas* c = BeginPaint(w, &pi);
    c->FillRect(GetClientRect(w), 0xFF858484);
    EndPaint(w, c);
    return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

int CountNotes(uint32_t msg, int code) {
  int n = 0;
  for (const Note& x : g_notes) n += x.msg == msg && x.code == code;
  return n;
}

// Pixels of a window, as presented, darker than mid grey inside a rectangle.
int DarkPixels(Wnd top, const Rect& r) {
  const Surface* s = headless::Presented(top);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const Argb p = s->Pixel(x, y);
      n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
    }
  return n;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init(BackendKind::Headless));
    g_notes.clear();
    ClassInfo ci{"Parent", ParentProc, 0, Cursor::Arrow, nullptr};
    ASSERT_TRUE(RegisterWindowClass(ci));
    top = CreateWindow(0, "Parent", "", StylePopup | StyleVisible, 0, 0, 320, 200, nullptr, 0, 0);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override { Shutdown(); }
  Wnd top = nullptr;
};

TEST_F(ControlsTest, TabStripSelectsByClickAndNotifiesOnlyThen) {
  // A click on a label selects it and tells the parent; setting the selection by program does
  // not; the selected label shows lighter than the others.
  Wnd tab = CreateWindow(0, TabControlClass, "", StyleChild | StyleVisible, 0, 0, 320, 18, top, 5, 0);
  ASSERT_NE(tab, nullptr);
  const Font f = Font::Cell("Palatino", 14);
  SendMessage(tab, MsgSetFont, reinterpret_cast<intptr_t>(&f), 1);
  const char* labels[] = {"Calibration", "Identification", "Offline"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessage(tab, MsgTabInsertItem, i, reinterpret_cast<intptr_t>(labels[i])), i);
  EXPECT_EQ(SendMessage(tab, MsgTabGetItemCount, 0, 0), 3);
  EXPECT_EQ(SendMessage(tab, MsgTabGetCurSel, 0, 0), 0);
  Rect r1;
  ASSERT_EQ(SendMessage(tab, MsgTabGetItemRect, 1, reinterpret_cast<intptr_t>(&r1)), 1);
  Rect r0;
  SendMessage(tab, MsgTabGetItemRect, 0, reinterpret_cast<intptr_t>(&r0));
  EXPECT_GT(r1.left, r0.left);
  EXPECT_EQ(SendMessage(tab, MsgTabGetItemRect, 3, reinterpret_cast<intptr_t>(&r1)), 0);

  headless::Click(tab, (r1.left + r1.right) / 2, 10);
  EXPECT_EQ(SendMessage(tab, MsgTabGetCurSel, 0, 0), 1);
  ASSERT_EQ(CountNotes(MsgNotify, TabSelChange), 1);
  EXPECT_EQ(g_notes.back().from, tab);
  EXPECT_EQ(g_notes.back().id, 5);
  headless::Click(tab, (r1.left + r1.right) / 2, 10);  // already selected
  EXPECT_EQ(CountNotes(MsgNotify, TabSelChange), 1);

  EXPECT_EQ(SendMessage(tab, MsgTabSetCurSel, 2, 0), 1);
  EXPECT_EQ(SendMessage(tab, MsgTabSetCurSel, 7, 0), -1);
  EXPECT_EQ(SendMessage(tab, MsgTabGetCurSel, 0, 0), 2);
  EXPECT_EQ(CountNotes(MsgNotify, TabSelChange), 1);

  PumpUntilIdle();
  Rect r2;
  SendMessage(tab, MsgTabGetItemRect, 2, reinterpret_cast<intptr_t>(&r2));
  SendMessage(tab, MsgTabGetItemRect, 0, reinterpret_cast<intptr_t>(&r0));
  const Surface* s = headless::Presented(top);
  EXPECT_EQ(s->Pixel(r2.left + 3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(s->Pixel(r0.left + 3, 4), 0xFFF0F0F0u);
  EXPECT_GT(DarkPixels(top, r0), 10);  // the label is drawn
}

TEST_F(ControlsTest, AutoCheckBoxTogglesOnAClickThatEndsInside) {
  // A click toggles the box and reports it with the box's id and handle; a press dragged out
  // and released outside does nothing; setting the state by program reports nothing; the
  // space bar clicks as well.
  Wnd box = CreateWindow(0, "BUTTON", "", StyleChild | StyleVisible | ButtonAutoCheckBox, 3, 3, 13, 13, top, 42, 0);
  ASSERT_NE(box, nullptr);
  PumpUntilIdle();
  const int emptyDark = DarkPixels(top, {5, 5, 14, 14});
  headless::Click(box, 6, 6);
  EXPECT_EQ(SendMessage(box, MsgButtonGetCheck, 0, 0), 1);
  ASSERT_EQ(CountNotes(MsgCommand, ButtonClicked), 1);
  EXPECT_EQ(g_notes.back().id, 42);
  EXPECT_EQ(g_notes.back().from, box);
  EXPECT_GT(DarkPixels(top, {5, 5, 14, 14}), emptyDark + 8);  // the check mark shows

  headless::MouseDown(box, 6, 6);
  headless::MouseMove(top, 100, 100);
  headless::MouseUp(top, 100, 100);
  EXPECT_EQ(SendMessage(box, MsgButtonGetCheck, 0, 0), 1);
  EXPECT_EQ(CountNotes(MsgCommand, ButtonClicked), 1);
  EXPECT_EQ(GetCapture(), nullptr);

  SendMessage(box, MsgButtonSetCheck, 0, 0);
  EXPECT_EQ(SendMessage(box, MsgButtonGetCheck, 0, 0), 0);
  EXPECT_EQ(CountNotes(MsgCommand, ButtonClicked), 1);
  PumpUntilIdle();
  EXPECT_EQ(DarkPixels(top, {5, 5, 14, 14}), emptyDark);

  SetFocus(box);
  headless::Key(KeySpace, ' ');
  EXPECT_EQ(SendMessage(box, MsgButtonGetCheck, 0, 0), 1);
  EXPECT_EQ(CountNotes(MsgCommand, ButtonClicked), 2);

  EnableWindow(box, false);
  headless::Click(box, 6, 6);
  EXPECT_EQ(SendMessage(box, MsgButtonGetCheck, 0, 0), 1);
  EXPECT_EQ(CountNotes(MsgCommand, ButtonClicked), 2);
}

class EditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    edit = CreateWindow(0, EditClass, "", StyleChild | StyleVisible | StyleBorder | EditAutoHScroll, 10, 10, 120, 20,
                        top, 9, 0);
    ASSERT_NE(edit, nullptr);
    other = CreateWindow(0, "Parent", "", StyleChild | StyleVisible, 200, 10, 40, 20, top, 10, 0);
  }
  std::string Text() {
    char buf[256];
    GetWindowText(edit, buf, sizeof buf);
    return buf;
  }
  std::pair<int, int> Sel() {
    int a = -9, b = -9;
    SendMessage(edit, MsgEditGetSel, reinterpret_cast<intptr_t>(&a), reinterpret_cast<intptr_t>(&b));
    return {a, b};
  }
  Wnd edit = nullptr, other = nullptr;
};

TEST_F(EditTest, TypingEditingAndSelecting) {
  // Typed characters go in at the caret; the arrows, Home and End move it (with Shift they
  // select); typing replaces the selection; Backspace and Delete remove; every change is
  // reported.
  headless::Click(edit, 5, 5);
  ASSERT_EQ(GetFocus(), edit);
  EXPECT_EQ(CountNotes(MsgCommand, EditSetFocus), 1);
  headless::Type("hello");
  EXPECT_EQ(Text(), "hello");
  EXPECT_EQ(CountNotes(MsgCommand, EditChange), 5);
  EXPECT_EQ(SendMessage(edit, MsgEditGetCaret, 0, 0), 5);
  headless::Key(KeyLeft);
  headless::Key(KeyLeft);
  headless::Type("X");
  EXPECT_EQ(Text(), "helXlo");
  headless::Key(KeyBack);
  EXPECT_EQ(Text(), "hello");
  headless::Key(KeyDelete);
  EXPECT_EQ(Text(), "helo");
  headless::Key(KeyHome);
  headless::KeyDown(KeyShift);
  headless::Key(KeyEnd);
  headless::KeyUp(KeyShift);
  EXPECT_EQ(Sel(), std::make_pair(0, 4));
  headless::Type("ok");
  EXPECT_EQ(Text(), "ok");
  headless::KeyDown(KeyControl);
  headless::Key('A', 'a');
  headless::KeyUp(KeyControl);
  EXPECT_EQ(Sel(), std::make_pair(0, 2));
  EXPECT_EQ(Text(), "ok");  // Ctrl+A selects, it types nothing
  headless::Key(KeyBack);
  EXPECT_EQ(Text(), "");
  headless::Key(KeyBack);  // nothing left: no change, no report
  EXPECT_EQ(CountNotes(MsgCommand, EditChange), 11);
}

TEST_F(EditTest, CharactersBeyondAsciiAreWholeUtf8Characters) {
  // Typed code points go in as UTF-8; the caret, Backspace, Delete and the limit step over
  // whole characters, so the text never holds a broken sequence.
  SetFocus(edit);
  headless::Type("a\xC3\xA9" "b\xE2\x82\xAC");  // a, e acute, b, euro sign
  EXPECT_EQ(Text(), "a\xC3\xA9" "b\xE2\x82\xAC");
  headless::Key(KeyBack);
  EXPECT_EQ(Text(), "a\xC3\xA9" "b");
  headless::Key(KeyLeft);
  headless::Key(KeyLeft);
  EXPECT_EQ(SendMessage(edit, MsgEditGetCaret, 0, 0), 1);
  headless::Type("x");
  EXPECT_EQ(Text(), "ax\xC3\xA9" "b");
  headless::Key(KeyDelete);
  EXPECT_EQ(Text(), "axb");
  // A limit that falls inside a character keeps the character out whole.
  SetWindowText(edit, "");
  SendMessage(edit, MsgEditSetLimit, 2, 0);
  headless::Type("a\xE2\x82\xAC");
  EXPECT_EQ(Text(), "a");
  // C1 control code points type nothing.
  headless::Key(0, 0x85);
  EXPECT_EQ(Text(), "a");
}

TEST_F(EditTest, LimitSelectionMessagesAndTextByProgram) {
  // The limit stops typing; the selection messages clamp to the text; setting the text puts
  // the caret at the start.
  SetFocus(edit);
  SendMessage(edit, MsgEditSetLimit, 3, 0);
  headless::Type("abcd");
  EXPECT_EQ(Text(), "abc");
  SendMessage(edit, MsgEditSetSel, 1, -1);
  EXPECT_EQ(Sel(), std::make_pair(1, 3));
  SendMessage(edit, MsgEditSetSel, 0, 99);
  EXPECT_EQ(Sel(), std::make_pair(0, 3));
  SendMessage(edit, MsgEditSetSel, -1, 0);
  EXPECT_EQ(Sel().first, Sel().second);
  SetWindowText(edit, "12.5");
  EXPECT_EQ(Text(), "12.5");
  EXPECT_EQ(SendMessage(edit, MsgGetTextLength, 0, 0), 4);
  EXPECT_EQ(SendMessage(edit, MsgEditGetCaret, 0, 0), 0);
  EXPECT_EQ(SendMessage(edit, MsgGetDlgCode, 0, 0) & DlgCodeWantChars, DlgCodeWantChars);
}

TEST_F(EditTest, ClicksPlaceTheCaretAndLosingFocusIsReported) {
  // A click places the caret at the nearest character boundary, a drag selects, and the
  // parent hears when the edit loses the focus; the text shows in the presented pixels.
  SetWindowText(edit, "0123456789");
  PumpUntilIdle();
  EXPECT_GT(DarkPixels(top, {12, 12, 128, 28}), 20);
  headless::Click(edit, 1, 5);
  EXPECT_EQ(SendMessage(edit, MsgEditGetCaret, 0, 0), 0);
  headless::Click(edit, 115, 5);
  EXPECT_EQ(SendMessage(edit, MsgEditGetCaret, 0, 0), 10);
  headless::MouseDown(edit, 1, 5);
  headless::MouseMove(edit, 118, 5);
  headless::MouseUp(edit, 118, 5);
  EXPECT_EQ(Sel(), std::make_pair(0, 10));
  headless::Click(edit, 40, 5);
  const int c = static_cast<int>(SendMessage(edit, MsgEditGetCaret, 0, 0));
  EXPECT_GT(c, 0);
  EXPECT_LT(c, 10);
  SetFocus(other);
  EXPECT_EQ(CountNotes(MsgCommand, EditKillFocus), 1);
  EXPECT_EQ(g_notes.back().id, 9);
}

}  // namespace
