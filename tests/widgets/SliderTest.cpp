// Tests of the PNG slider on the headless backend with the channel strip's pictures: the value
// and position mapping, drag, track press, wheel and keys with their modifiers, double click to
// the default, and the thumb's absence while disabled.
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <memory>

#include "WidgetTestSupport.h"
#include "resources/Resources.h"
#include "widgets/Notifications.h"

namespace widgets {
namespace {

using namespace plat;

// Track from y 8 (maximum) to 105 (minimum): with the range 0..97 a pixel is one unit.
class SliderTest : public testing::ParentFixture {
 protected:
  void SetUp() override {
    ParentFixture::SetUp();
    Slider = std::make_unique<SliderPngWnd>(Parent->Wnd(), 7, 22, 1, 35, 115, res::IdBitmapFaderTrack,
                                            6, 8, 7, 105, res::IdPngThumb, "PNG", 0.0f, 97.0f, 1);
    ASSERT_NE(Slider->GetWnd(), nullptr);
    headless::MouseMove(Parent->Wnd(), 200, 200);  // the slider's first move is behind us
  }
  void TearDown() override {
    Slider.reset();
    ParentFixture::TearDown();
  }
  Wnd W() const { return Slider->GetWnd(); }
  std::unique_ptr<SliderPngWnd> Slider;
};

// The value starts in the middle of the range; values beyond the range pull the thumb to the
// end of the track and the value onto the range.
TEST_F(SliderTest, ValueAndPosition) {
  EXPECT_EQ(Slider->GetValue(), 48.5f);
  EXPECT_EQ(Slider->GetPosition(), 56);  // trunc(105 - 48.5)
  Slider->SetValue(500);
  EXPECT_EQ(Slider->GetPosition(), 8);
  EXPECT_EQ(Slider->GetValue(), 97.0f);
  Slider->SetValue(-1e30f);
  EXPECT_EQ(Slider->GetPosition(), 105);
  EXPECT_EQ(Slider->GetValue(), 0.0f);
  Slider->SetValue(10);
  EXPECT_EQ(Slider->GetPosition(), 95);
  EXPECT_EQ(Slider->MoveBy(-5), 15.0f);
  EXPECT_EQ(Parent->Count(NotifyValueChanged), 0);  // the program's own changes are not reported
}

// One wheel notch moves 1 pixel, 4 with Ctrl, 8 with Shift (also with both); a delta of 60
// without keys moves nothing. A notch away from the user moves the thumb up.
TEST_F(SliderTest, WheelSteps) {
  struct Case {
    int delta;
    bool shift, ctrl;
    int pixels;  // upwards
  } cases[] = {{120, false, false, 1}, {120, false, true, 4}, {120, true, false, 8},
               {120, true, true, 8},   {60, false, false, 0}, {-120, true, false, -8},
               {240, false, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta * 10 + c.shift * 2 + c.ctrl);
    Slider->SetValue(48);
    Parent->Clear();
    const int before = Slider->GetPosition();
    if (c.shift) headless::KeyDown(KeyShift);
    if (c.ctrl) headless::KeyDown(KeyControl);
    headless::Wheel(W(), 5, 50, c.delta);
    if (c.ctrl) headless::KeyUp(KeyControl);
    if (c.shift) headless::KeyUp(KeyShift);
    EXPECT_EQ(before - Slider->GetPosition(), c.pixels);
    ASSERT_EQ(Parent->Count(NotifyValueChanged), 1);
    EXPECT_FLOAT_EQ(Parent->Of(NotifyValueChanged)[0].difference, static_cast<float>(c.pixels));
    EXPECT_EQ(Parent->Of(NotifyValueChanged)[0].wParam, 7);
  }
}

// Up and Down move 2 pixels, doubled with Ctrl, four times with Shift.
TEST_F(SliderTest, ArrowKeys) {
  SetFocus(W());
  struct Case {
    int key;
    int modifier;
    int pixels;
  } cases[] = {{KeyUp, 0, 2}, {KeyDown, 0, -2}, {KeyUp, KeyControl, 4}, {KeyDown, KeyShift, -8}};
  for (const Case& c : cases) {
    Slider->SetValue(48);
    const int before = Slider->GetPosition();
    if (c.modifier) headless::KeyDown(c.modifier);
    headless::Key(c.key);
    if (c.modifier) headless::KeyUp(c.modifier);
    EXPECT_EQ(before - Slider->GetPosition(), c.pixels) << c.key << " " << c.modifier;
  }
  EXPECT_EQ(Parent->Count(NotifyShiftDown), 1);
  EXPECT_EQ(Parent->Count(NotifyShiftUp), 1);
}

// Dragging the thumb 10 pixels up in one move sends one 0x8042 carrying the value difference of
// those 10 pixels, between the drag's start and end reports.
TEST_F(SliderTest, DragSendsOneDifference) {
  Slider->SetValue(48);
  const Rect thumb = Slider->ThumbRect();
  const int x = thumb.left + 2, y = Slider->GetPosition();
  headless::MouseMove(W(), x, y);
  headless::MouseDown(W(), x, y);
  EXPECT_TRUE(Slider->IsDragging());
  headless::MouseMove(W(), x, y - 10);
  headless::MouseUp(W(), x, y - 10);
  EXPECT_FALSE(Slider->IsDragging());
  ASSERT_EQ(Parent->Count(NotifyValueChanged), 1);
  EXPECT_FLOAT_EQ(Parent->Of(NotifyValueChanged)[0].difference, 10.0f);
  const auto drags = Parent->Of(NotifyThumbDrag);
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[0].lParam, 1);
  EXPECT_EQ(drags[1].lParam, 0);
  EXPECT_EQ(Parent->Log.front().msg, NotifyThumbDrag);
  EXPECT_EQ(Parent->Log.back().msg, NotifyThumbDrag);
}

// A slider disabled in the middle of a drag ends it (reported like a release); enabled again,
// the pointer passing over it moves nothing.
TEST_F(SliderTest, DisablingEndsADrag) {
  Slider->SetValue(48);
  const int x = Slider->ThumbRect().left + 2, y = Slider->GetPosition();
  headless::MouseMove(W(), x, y);
  headless::MouseDown(W(), x, y);
  ASSERT_TRUE(Slider->IsDragging());
  Slider->Enable(false);
  EXPECT_FALSE(Slider->IsDragging());
  headless::MouseUp(Parent->Wnd(), 200, 200);
  Slider->Enable(true);
  headless::MouseMove(W(), x, y - 20);
  EXPECT_EQ(Slider->GetPosition(), y);
  EXPECT_EQ(Parent->Count(NotifyValueChanged), 0);
  const auto drags = Parent->Of(NotifyThumbDrag);
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[1].lParam, 0);
}

// A press on the track away from the thumb starts no drag; moving with the button held then
// makes the thumb jump to the pointer, each jump reported.
TEST_F(SliderTest, TrackPressFollowsWithoutDragging) {
  headless::MouseMove(W(), 6, 20);
  headless::MouseDown(W(), 6, 20);
  EXPECT_FALSE(Slider->IsDragging());
  EXPECT_EQ(Slider->GetPosition(), 56);
  headless::MouseMove(W(), 6, 30, KeyFlagLButton);
  EXPECT_EQ(Slider->GetPosition(), 30);
  headless::MouseMove(W(), 6, 90, KeyFlagLButton);
  EXPECT_EQ(Slider->GetPosition(), 90);
  headless::MouseUp(W(), 6, 90);
  EXPECT_EQ(Parent->Count(NotifyValueChanged), 2);
  EXPECT_EQ(Parent->Count(NotifyThumbDrag), 0);
  headless::MouseMove(W(), 6, 40);  // no button: nothing moves
  EXPECT_EQ(Slider->GetPosition(), 90);
}

// A double click returns to the middle of the range given at construction, even after the range
// changed, and reports the difference.
TEST_F(SliderTest, DoubleClickReturnsToTheConstructionDefault) {
  Slider->SetMaximum(200);
  Slider->SetMinimum(100);
  EXPECT_EQ(Slider->GetValue(), 100.0f);  // 48.5 pulled onto the new range
  headless::DoubleClick(W(), 6, 100);
  EXPECT_EQ(Slider->GetValue(), 100.0f);  // 48.5 is below the range: pulled up again
  Slider->SetMinimum(0);
  Slider->SetValue(90);
  Parent->Clear();
  headless::Advance(1000);
  headless::DoubleClick(W(), 6, 100);
  EXPECT_EQ(Slider->GetValue(), 48.5f);
  ASSERT_GE(Parent->Count(NotifyValueChanged), 1);
  EXPECT_FLOAT_EQ(Parent->Of(NotifyValueChanged).back().difference, 48.5f - 90.0f);
  // A range of equal ends is refused.
  Slider->SetMaximum(0);
  EXPECT_EQ(Slider->GetMaximum(), 200.0f);
}

// A disabled slider shows the bare track where the thumb was; enabled again, the thumb is back.
TEST_F(SliderTest, DisabledSliderDrawsNoThumb) {
  Surface track;
  ASSERT_TRUE(LoadBitmapResource(res::IdBitmapFaderTrack, &track));
  const Rect thumb = Slider->ThumbRect();
  const int cx = (thumb.left + thumb.right) / 2, cy = Slider->GetPosition();
  PumpUntilIdle();
  EXPECT_NE(GetWindowSurface(W())->Pixel(cx, cy), track.Pixel(cx, cy));
  Slider->Enable(false);
  PumpUntilIdle();
  for (int y = thumb.top; y < thumb.bottom; ++y)
    for (int x = 0; x < GetClientRect(W()).Width(); ++x)
      ASSERT_EQ(GetWindowSurface(W())->Pixel(x, y), track.Pixel(x, y)) << x << "," << y;
  Slider->Enable(true);
  PumpUntilIdle();
  EXPECT_NE(GetWindowSurface(W())->Pixel(cx, cy), track.Pixel(cx, cy));
}

}  // namespace
}  // namespace widgets
