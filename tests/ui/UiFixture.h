// A plug-in object on a fake host with its real window on the headless backend, a scratch
// folder for files and a scripted user for the file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "files/Paths.h"
#include "platform/FileDialog.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "plugin/PlugIn.h"
#include "ui/DlgKORB.h"
#include "ui/TabCalibration.h"
#include "ui/TabOfflineID.h"
#include "ui/TabRealTimeID.h"

namespace uitest {

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    plat::Init(plat::BackendKind::Headless);
    Dialogs = std::make_shared<plat::ScriptedFileDialogs>();
    Previous = plat::SetFileDialogProvider(Dialogs);
    Plugin = std::make_unique<PlugIn>(&testsupport::FakeHost::Callback, 0, 0);
    Plugin->Save.Paths.SetIr(Dir / "IR.f64");
    Plugin->Save.Paths.SetSession(Dir / "s.ses");
    Plugin->Window();  // as the host asks for it
    Window = dynamic_cast<ui::DlgKORB*>(Plugin->View);
    // The offline page took its IR path from the plug-in's when it was made.
    if (Window) InitOfflineSession(Window->Offline().Session(), *Plugin);
    if (Window) plat::ShowWindow(Window->GetWnd(), true);
    plat::PumpUntilIdle();
  }
  ~WindowTest() override {
    Plugin.reset();
    plat::PumpUntilIdle();
    plat::SetFileDialogProvider(Previous);
  }

  ui::DlgKORB& Win() { return *Window; }
  plat::Wnd Top() { return Window->GetWnd(); }
  PlugIn& P() { return *Plugin; }
  // The page shown in the window (the only visible one).
  int ShownPage() {
    int shown = -1;
    for (int i = 0; i < 3; ++i)
      if (plat::IsVisible(Window->Page(i).GetWnd())) shown = shown == -1 ? i : -2;
    return shown;
  }
  // A click on a tab label as the user makes it.
  void ClickTab(int index) {
    plat::Rect r;
    plat::SendMessage(Window->TabControl(), plat::MsgTabGetItemRect, index,
                      reinterpret_cast<intptr_t>(&r));
    plat::headless::Click(Window->TabControl(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void ClickBox(plat::Wnd box) { plat::headless::Click(box, 6, 6); }

  testsupport::FakeHost Host;
  testsupport::ScratchDir Dir;
  std::shared_ptr<plat::ScriptedFileDialogs> Dialogs;
  std::shared_ptr<plat::FileDialogProvider> Previous;
  std::unique_ptr<PlugIn> Plugin;
  ui::DlgKORB* Window = nullptr;
};

}  // namespace uitest
