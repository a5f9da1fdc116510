// A plug-in object on a recording fake host, with a scratch folder, a window stand-in that keeps
// the path lines the save code sets, and a scripted user for the file dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/Paths.h"
#include "platform/FileDialog.h"
#include "plugin/PlugIn.h"

namespace testsupport {

// Keeps the path lines; every other window step is ignored.
class LinesView : public PlugInView {
 public:
  intptr_t WindowHandle() override { return 77; }
  void SettingChanged(int32_t) override {}
  void ChannelGainChanged(int32_t) override {}
  void HideChannelControl(int32_t) override {}
  void SelectMode(int32_t) override {}
  void RefreshTab(int32_t) override {}
  void EnableRealTimeResults() override {}
  void SetProgress(double) override {}
  void SetRunIndicator(bool) override {}
  void StartCalibrationGraph(int32_t, int32_t) override {}
  void StartImpulseResponseGraph(int32_t, int32_t, double) override {}
  void ClearCalibrationGraph() override {}
  void SetIncrementalDrawing(bool) override {}
  void StartTabTimer(int32_t) override {}
  void StopTabTimers() override {}
  void SetSavePathMode(int32_t, int32_t) override {}
  void RebuildFileNameLine() override {}
  void SetSaveLines(const char* ir, const char* session) override {
    std::lock_guard<std::mutex> lock(Mutex);
    if (ir) IrLine = ir;
    if (session) SessionLine = session;
  }
  std::string Ir() {
    std::lock_guard<std::mutex> lock(Mutex);
    return IrLine;
  }
  std::string Session() {
    std::lock_guard<std::mutex> lock(Mutex);
    return SessionLine;
  }

 private:
  std::mutex Mutex;
  std::string IrLine, SessionLine;
};

class PlugInOnFakeHost : public ::testing::Test {
 protected:
  PlugInOnFakeHost() {
    Dialogs = std::make_shared<plat::ScriptedFileDialogs>();
    Previous = plat::SetFileDialogProvider(Dialogs);
    Plugin = std::make_unique<PlugIn>(&FakeHost::Callback, 0, 0);
    Plugin->Save.Paths.SetIr(Dir / "IR.f64");
    Plugin->Save.Paths.SetSession(Dir / "s.ses");
    Host.Clear();
  }
  ~PlugInOnFakeHost() override {
    Plugin.reset();
    plat::SetFileDialogProvider(Previous);
  }

  // Gives the plug-in a window stand-in (owned by the plug-in, as its window is).
  LinesView* AttachView() {
    auto view = std::make_unique<LinesView>();
    LinesView* raw = view.get();
    Plugin->View = view.release();
    return raw;
  }

  void DetachView() {
    std::unique_ptr<PlugInView> old(Plugin->View);
    Plugin->View = nullptr;
  }

  // A finished run's results: `channels` recordings of ni samples, the output of no samples and
  // impulse responses of the IR length, each with distinct values.
  void FillResults(int channels, int ni, int no, int irLength) {
    PlugIn& p = *Plugin;
    p.Settings.InputChannels = channels;
    p.Settings.IrLength = irLength;
    for (int c = 0; c < channels; ++c) {
      p.Buffers.Channels[c].Recording.resize(ni);
      for (int i = 0; i < ni; ++i) p.Buffers.Channels[c].Recording[i] = c * 1e4 + i + 0.125;
      p.Buffers.Channels[c].ImpulseResponse.resize(irLength);
      for (int i = 0; i < irLength; ++i) p.Buffers.Channels[c].ImpulseResponse[i] = -(c * 100.0 + i);
    }
    p.Buffers.OutputRecording.resize(no);
    for (int i = 0; i < no; ++i) p.Buffers.OutputRecording[i] = 0.5 * i - 7.0;
  }

  FakeHost Host;
  ScratchDir Dir;
  std::shared_ptr<plat::ScriptedFileDialogs> Dialogs;
  std::shared_ptr<plat::FileDialogProvider> Previous;
  std::unique_ptr<PlugIn> Plugin;
};

using Answer = plat::ScriptedAnswer;
using Step = plat::ScriptedAnswer::Step;

}  // namespace testsupport
