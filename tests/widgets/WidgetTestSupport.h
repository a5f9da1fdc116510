// Shared set-up of the widget tests: the headless window system and a plain top-level window
// to hold the widgets under test.
#pragma once

#include <gtest/gtest.h>

#include "platform/Headless.h"
#include "platform/Platform.h"

namespace widgets::testing {

inline intptr_t PlainProc(plat::Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) {
  return plat::DefWindowProc(w, msg, wp, lp);
}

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

}  // namespace widgets::testing
