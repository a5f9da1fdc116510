// The plug-in library comes and goes in a host that keeps widgets of its own, as real hosts load
// and unload plug-ins: the plug-in's window opened, closed and the library unloaded five times,
// with the host's own widgets (of the same window classes) made while the plug-in's window is
// open and used after each unload; and two instances with two windows in one process. The widget
// and graph code has one owner in the process (the platform layer's library), so no window class
// can be left naming a window procedure of a library that is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/ZRGraph2D.h"
#include "hostlib/HostLib.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "widgets/Buttons.h"
#include "widgets/EditBox.h"
#include "widgets/Notifications.h"
#include "widgets/TextLineWndGDIP.h"

namespace {

using namespace plat;

// The host's top window: counts the notifications its widgets send it.
int HostClicks = 0;
int HostCommits = 0;
intptr_t HostProc(Wnd w, uint32_t msg, intptr_t wp, intptr_t lp) {
  if (msg == widgets::NotifyClicked) ++HostClicks;
  if (msg == widgets::NotifyValueCommitted && widgets::CommittedValue(wp)) ++HostCommits;
  return msg >= 0x8000 ? 0 : DefWindowProc(w, msg, wp, lp);
}

// The host's own widgets, of the kinds the plug-in's window uses too.
struct HostWidgets {
  explicit HostWidgets(Wnd top)
      : Button(top, 10, 10, 2, res::IdBitmapStartButton, true),
        Line(top, 4, 1, 10, 60, 130, 76, 0, MakeArgb(255, 230, 230, 230), "host", 0, MakeArgb(255, 0, 0, 0)),
        Edit(top, 4, 1, 10, 90, 90, 106, MakeArgb(255, 230, 230, 230), "", 0, MakeArgb(255, 0, 0, 0)),
        Graph(top, 0, 150, 10, 200, 120, "host graph") {
    Edit.SetFormat("%.1f");
  }
  // Clicks, types and repaints: every widget's window procedure runs.
  void Use() {
    const int clicks = HostClicks, commits = HostCommits;
    headless::Click(Button.GetWnd(), 20, 15);
    headless::Click(Edit.GetWnd(), 10, 8);
    PumpUntilIdle();
    headless::Type("4.5");
    headless::Key(KeyReturn);
    InvalidateRect(Graph.GetWnd(), nullptr);
    InvalidateRect(Line.GetWnd(), nullptr);
    PumpUntilIdle();
    EXPECT_EQ(HostClicks, clicks + 1);
    EXPECT_EQ(HostCommits, commits + 1);
    EXPECT_DOUBLE_EQ(Edit.GetValue(), 4.5);
  }
  widgets::BtnWnd Button;
  widgets::TextLineWndGDIP Line;
  widgets::EditBox Edit;
  graph::ZRGraph2D Graph;
};

class Unload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // FFTW stays mapped (its planner keeps process-wide state for the leak checker); the plug-in
    // library itself is really unloaded.
    dlopen("libfftw3.so.3", RTLD_NOW | RTLD_NODELETE);
    dlopen("libfftw3_threads.so.3", RTLD_NOW | RTLD_NODELETE);
  }
  void SetUp() override {
    ASSERT_TRUE(Init(BackendKind::Headless));
    ClassInfo info;
    info.name = "QuellinUnloadTestHost";
    info.proc = &HostProc;
    if (!IsClassRegistered(info.name)) {
      ASSERT_TRUE(RegisterWindowClass(info));
    }
    Top = CreateWindow(0, info.name, "host", StylePopup | StyleVisible, 0, 0, 400, 300, nullptr, 0, 0);
    ASSERT_NE(Top, nullptr);
  }
  void TearDown() override {
    if (Top) DestroyWindow(Top);
    PumpUntilIdle();
  }

  // Clicks the label of a page in the window's tab control, as a user picks the page.
  static void ClickPage(Wnd window, int page) {
    Wnd children[16];
    const int n = GetChildren(window, children, 16);
    for (int i = 0; i < n; ++i) {
      Rect r{};
      if (!SendMessage(children[i], MsgTabGetItemRect, page, reinterpret_cast<intptr_t>(&r)) || r.Empty()) continue;
      headless::Click(children[i], (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      PumpUntilIdle();
      return;
    }
    ADD_FAILURE() << "no tab control";
  }

  // Opens the instance's window and walks its three pages.
  static Wnd OpenWindow(hostlib::Instance& instance) {
    const Wnd window = FromValue(instance.GetWindow());
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, true);
    PumpUntilIdle();
    for (int page : {1, 2, 0}) {
      ClickPage(window, page);
      EXPECT_EQ(instance.GetInt(ParamMode), page);
    }
    EXPECT_TRUE(IsVisible(window));
    return window;
  }

  Wnd Top = nullptr;
};

}  // namespace

TEST_F(Unload, LoadOpenCloseUnloadFiveTimesBesideTheHostsWidgets) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    hostlib::PluginLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open(QUELLIN_PLUGIN_PATH, &error)) << error;
    std::unique_ptr<HostWidgets> own;
    {
      hostlib::Instance instance(library);
      ASSERT_TRUE(instance.Load(0, ToValue(Top)));
      const Wnd window = OpenWindow(instance);
      ASSERT_NE(window, nullptr);
      // The host makes widgets of the same classes while the plug-in's are alive.
      own = std::make_unique<HostWidgets>(Top);
      own->Use();
      headless::CloseRequest(window);
      PumpUntilIdle();
      EXPECT_FALSE(IsVisible(window));
    }  // UnLoadEffect
    library.Close();  // dlclose: the plug-in's code is gone
    // The host's widgets outlive the plug-in and still work.
    own->Use();
    EXPECT_TRUE(headless::Screenshot(Top, (testing::TempDir() + "unload_host.png").c_str()));
    own.reset();
    PumpUntilIdle();
  }
}

TEST_F(Unload, TwoInstancesWithTwoWindows) {
  hostlib::PluginLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(QUELLIN_PLUGIN_PATH, &error)) << error;
  auto first = std::make_unique<hostlib::Instance>(library);
  hostlib::Instance second(library);
  ASSERT_TRUE(first->Load(0, ToValue(Top)));
  ASSERT_TRUE(second.Load(0, ToValue(Top)));
  const Wnd a = OpenWindow(*first), b = OpenWindow(second);
  ASSERT_NE(a, b);
  // Each window follows its own instance: the mode of one does not move the other's page.
  first->SetInt(ParamMode, ModeOffline);
  second.SetInt(ParamMode, ModeRealTime);
  PumpUntilIdle();
  EXPECT_EQ(first->GetInt(ParamMode), ModeOffline);
  EXPECT_EQ(second.GetInt(ParamMode), ModeRealTime);
  // The first goes; the second's window still works, and so do the host's widgets.
  first.reset();
  PumpUntilIdle();
  ClickPage(b, ModeCalibration);
  EXPECT_EQ(second.GetInt(ParamMode), ModeCalibration);
  HostWidgets own(Top);
  own.Use();
}
