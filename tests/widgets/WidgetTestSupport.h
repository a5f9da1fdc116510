// Shared set-up of the widget tests: the headless window system and a plain top-level window
// to hold the widgets under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"

namespace widgets::testing {

inline intptr_t PlainProc(plat::Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) {
  return plat::DefWindowProc(w, msg, wp, lp);
}

// One notification as a parent received it, with what its pointer parameters pointed at when
// it arrived.
struct Received {
  uint32_t msg;
  intptr_t wParam, lParam;
  float difference;  // 0x8042: the float behind lParam
  double value;      // 0x8046 with a pointer: the double behind wParam
};

// A parent window that keeps every notification (message from 0x8000 up) it receives.
class RecordingParent {
 public:
  static constexpr const char* kClass = "QuellinTestParent";

  RecordingParent(plat::Wnd top, int x, int y, int w, int h) {
    if (!plat::IsClassRegistered(kClass)) {
      plat::ClassInfo info;
      info.name = kClass;
      info.proc = &Proc;
      plat::RegisterWindowClass(info);
    }
    Window = plat::CreateWindow(0, kClass, "", plat::StyleChild | plat::StyleVisible, x, y, w, h,
                                top, 0, 0);
    plat::SetUserData(Window, reinterpret_cast<intptr_t>(this));
  }
  ~RecordingParent() {
    if (plat::IsWindow(Window)) {
      plat::SetUserData(Window, 0);
      plat::DestroyWindow(Window);
    }
  }
  plat::Wnd Wnd() const { return Window; }

  std::vector<Received> Log;
  // Received notifications with that code.
  std::vector<Received> Of(uint32_t msg) const {
    std::vector<Received> out;
    for (const Received& r : Log)
      if (r.msg == msg) out.push_back(r);
    return out;
  }
  int Count(uint32_t msg) const { return static_cast<int>(Of(msg).size()); }
  void Clear() { Log.clear(); }

 private:
  static intptr_t Proc(plat::Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<RecordingParent*>(plat::GetUserData(w));
    if (self && msg >= plat::MsgApp) {
      Received r{msg, wp, lp, 0.0f, 0.0};
      if (msg == 0x8042 && lp) r.difference = *reinterpret_cast<const float*>(lp);
      if (msg == 0x8046 && wp) r.value = *reinterpret_cast<const double*>(wp);
      self->Log.push_back(r);
      return 0;
    }
    if (msg == plat::MsgPaint) {
      plat::PaintInfo paint;
      if (plat::Canvas* c = plat::BeginPaint(w, &paint)) {
        c->FillRect(plat::GetClientRect(w), plat::MakeArgb(255, 133, 132, 132));
        plat::EndPaint(w, c);
      }
      return 0;
    }
    return plat::DefWindowProc(w, msg, wp, lp);
  }
  plat::Wnd Window = nullptr;
};

// A fresh headless window system with one visible top-level window of 602 x 470.
class HeadlessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::Init(plat::BackendKind::Headless));
    plat::ClassInfo info;
    info.name = "QuellinTestTop";
    info.proc = &PlainProc;
    if (!plat::IsClassRegistered(info.name)) {
      ASSERT_TRUE(plat::RegisterWindowClass(info));
    }
    Top = plat::CreateWindow(0, "QuellinTestTop", "test", plat::StylePopup | plat::StyleVisible, 0, 0,
                             602, 470, nullptr, 0, 0);
    ASSERT_NE(Top, nullptr);
    plat::PumpUntilIdle();
  }
  void TearDown() override {
    if (plat::IsWindow(Top)) plat::DestroyWindow(Top);
    plat::PumpUntilIdle();
  }
  plat::Wnd Top = nullptr;
};

// The headless window system with a recording parent of 400 x 300 for the widgets under test.
class ParentFixture : public HeadlessFixture {
 protected:
  void SetUp() override {
    HeadlessFixture::SetUp();
    Parent = std::make_unique<RecordingParent>(Top, 0, 0, 400, 300);
  }
  void TearDown() override {
    Parent.reset();
    HeadlessFixture::TearDown();
  }
  std::unique_ptr<RecordingParent> Parent;
};

}  // namespace widgets::testing
