// What the plug-in asks of its window and pages, seen through a recording window installed in the
// instance (the plug-in object owns and destroys it, as it owns its real window).
#include "Fixture.h"
#include "platform/Canvas.h"
#include "platform/Platform.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using fixture::PlugInTest;

namespace {

class RecordingView : public PlugInView {
public:
  std::vector<std::string> Log;
  int32_t* Destroyed = nullptr;

  ~RecordingView() override {
    if (Destroyed) ++*Destroyed;
  }
  intptr_t WindowHandle() override { return 0x77; }
  void SettingChanged(int32_t id) override { Add("setting", id); }
  void ChannelGainChanged(int32_t channel) override { Add("gain", channel); }
  void HideChannelControl(int32_t channel) override { Add("hide", channel); }
  void SelectMode(int32_t mode) override { Add("mode", mode); }
  void RefreshTab(int32_t tab) override { Add("refresh", tab); }
  void EnableRealTimeResults() override { Add("results", 0); }
  void SetProgress(double percent) override { Add("progress", static_cast<int>(percent)); }
  void SetRunIndicator(bool on) override { Add("indicator", on); }
  void StartCalibrationGraph(int32_t scopeLength, int32_t) override { Add("calgraph", scopeLength); }
  void StartImpulseResponseGraph(int32_t irLength, int32_t, double fullScale) override {
    Add("irgraph", irLength);
    FullScale = fullScale;
  }
  void ClearCalibrationGraph() override { Add("clearcal", 0); }
  void SetIncrementalDrawing(bool on) override { Add("incremental", on); }
  void StartTabTimer(int32_t tab) override { Add("timer", tab); }
  void StopTabTimers() override { Add("stoptimers", 0); }
  void SetSavePathMode(int32_t tab, int32_t value) override { Add("pathmode", tab * 10 + value); }
  void RebuildFileNameLine() override { Add("fileline", 0); }
  void SetSaveLines(const char*, const char*) override {}

  bool Has(const std::string& what, int value) const {
    for (const auto& s : Log) {
      if (s == what + " " + std::to_string(value)) return true;
    }
    return false;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& s : Log) n += s.rfind(what + " ", 0) == 0;
    return n;
  }
  double FullScale = 0.0;

private:
  void Add(const char* what, int value) { Log.push_back(std::string(what) + " " + std::to_string(value)); }
};

}  // namespace

class ViewTest : public PlugInTest {
protected:
  RecordingView& Install() {
    auto view = std::make_unique<RecordingView>();
    RecordingView& v = *view;
    // The recording view takes the place of the instance's own window.
    delete Peek().View;
    Peek().View = view.release();  // owned by the plug-in object from here on
    return v;
  }
};

// A real-time run: the result controls are enabled once per instance, the graph gets IrLength
// points over the host's full scale, the tab's timer starts; the stop undoes it in order.
TEST_F(ViewTest, RealTimeRunDrivesTheTab) {
  hostlib::HostConfig config;
  config.SampleType = 2;
  hostlib::Instance& h = Make(config);
  RecordingView& v = Install();
  EXPECT_EQ(0x77, h.GetWindow());
  h.SetInt(ParamMode, ModeRealTime);
  EXPECT_TRUE(v.Has("mode", 1));
  h.StartProcessing();
  EXPECT_TRUE(v.Has("results", 0));
  EXPECT_TRUE(v.Has("irgraph", 8192));
  EXPECT_EQ(2147483392.0, v.FullScale);
  EXPECT_TRUE(v.Has("progress", 0));
  EXPECT_TRUE(v.Has("indicator", 1));
  EXPECT_TRUE(v.Has("timer", TabRealTime));
  EXPECT_FALSE(v.Has("timer", TabCalibration));
  h.StopProcessing();
  EXPECT_TRUE(v.Has("stoptimers", 0));
  EXPECT_TRUE(v.Has("indicator", 0));
  EXPECT_TRUE(v.Has("clearcal", 0));
  h.StartProcessing();
  h.StopProcessing();
  EXPECT_EQ(1, v.Count("results"));

  // "Identification State: Done" read in mode 1 fills the progress bar.
  v.Log.clear();
  Peek().Saving.SaveDone = 1;
  EXPECT_EQ(1, h.GetInt(ParamSaveDone));
  EXPECT_TRUE(v.Has("progress", 100));
  EXPECT_TRUE(v.Has("indicator", 0));
}

// A calibration run starts the calibration graph with the scope length and the calibration timer;
// SPL calibration at the stop hides every channel control.
TEST_F(ViewTest, CalibrationRunAndSplCalibration) {
  hostlib::Instance& h = Host();
  RecordingView& v = Install();
  h.SetInt(ParamInputChannel, 2);
  Peek().Settings.SplCalibrationOn = 1;
  h.StartProcessing();
  EXPECT_TRUE(v.Has("calgraph", 546));
  EXPECT_TRUE(v.Has("timer", TabCalibration));
  EXPECT_FALSE(v.Has("results", 0));
  h.StopProcessing();
  EXPECT_TRUE(v.Has("hide", 0));
  EXPECT_TRUE(v.Has("hide", 1));
}

// Setters update their controls; ids 50 and 53 reach the tab of the current mode.
TEST_F(ViewTest, SettersUpdateControls) {
  hostlib::Instance& h = Host();
  RecordingView& v = Install();
  h.SetDouble(ParamOutputGain, -3.0);
  h.SetDoubles(ParamInputGain, {2.0});
  h.SetInt(ParamSavePathMode, 1);  // mode 0: nothing
  EXPECT_TRUE(v.Has("setting", ParamOutputGain));
  EXPECT_TRUE(v.Has("gain", 0));
  EXPECT_EQ(0, v.Count("pathmode"));
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamSavePathMode, 1);
  h.SetInt(ParamMode, ModeOffline);
  h.SetInt(ParamSavePathMode, 0);
  EXPECT_TRUE(v.Has("pathmode", TabRealTime * 10 + 1));
  EXPECT_TRUE(v.Has("pathmode", TabOffline * 10 + 0));
  h.SetInt(ParamFirstChannel, 3);
  h.SetInt(ParamFirstChannel, 3);
  EXPECT_EQ(1, v.Count("fileline"));
}

// Unloading destroys the window with the instance.
TEST_F(ViewTest, WindowIsDestroyedWithTheInstance) {
  int32_t destroyed = 0;
  Install().Destroyed = &destroyed;
  host.reset();
  EXPECT_EQ(1, destroyed);
}

// A host that never asks for the window gets none: loading, a whole identification that saves its
// files, the state saved and restored and the settings changed set up no text and decode no
// picture in the process. The host's first GetWindow then makes the window, once, showing the
// finished run.
TEST_F(ViewTest, NoWindowUntilTheHostAsksForIt) {
  const plat::CanvasUse before = plat::CanvasUseSoFar();
  const std::filesystem::path folder = testing::TempDir() + "quellin_view_no_window_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  hostlib::Instance& h = Host();
  h.RegisterParameters();
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamSweepLength, 1024);
  h.SetInt(ParamSweepRepetitions, 1);
  h.SetInt(ParamIrLength, 512);
  h.SetDouble(ParamInitialSilence, 0.01);
  Peek().Save.Autosave = 1;
  Peek().Save.Paths.SetIr((folder / "IR.f64").string());
  Peek().Save.Paths.SetSession((folder / "s.ses").string());
  h.StartProcessing();
  hostlib::PinSet in(1, PinFloat64, 1024), out(1, PinFloat64, 1024);
  std::vector<double> block(1024);
  // A few blocks record the run; then the worker and the save thread finish it (a minute at most).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; h.GetInt(ParamSaveDone) != 1 && std::chrono::steady_clock::now() < limit; ++i) {
    ASSERT_EQ(1, h.Process(in.Pins(), out.Pins()));
    out.Read(0, block.data());
    in.Write(0, block.data());  // the output comes back on the input, a block later
    if (i > 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(1, h.GetInt(ParamSaveDone));
  h.StopProcessing();
  EXPECT_TRUE(std::filesystem::exists(folder / "IR.f64"));
  EXPECT_TRUE(std::filesystem::exists(folder / "s.ses"));
  h.LoadState(h.SaveState());
  h.SetInt(ParamMode, ModeCalibration);
  h.SetInt(ParamMode, ModeRealTime);
  EXPECT_EQ(nullptr, Peek().View);
  const plat::CanvasUse without = plat::CanvasUseSoFar();
  EXPECT_EQ(before.TextRequests, without.TextRequests);
  EXPECT_EQ(before.PicturesDecoded, without.PicturesDecoded);

  const intptr_t window = h.GetWindow();
  ASSERT_NE(0, window);
  EXPECT_EQ(window, h.GetWindow());
  plat::ShowWindow(plat::FromValue(window), true);
  plat::PumpUntilIdle();
  const plat::CanvasUse with = plat::CanvasUseSoFar();
  EXPECT_GT(with.TextRequests, without.TextRequests);
  EXPECT_GT(with.PicturesDecoded, without.PicturesDecoded);
  host.reset();
  plat::PumpUntilIdle();
  std::filesystem::remove_all(folder);
}
