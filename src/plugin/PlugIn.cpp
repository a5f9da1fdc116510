// The plug-in object's life: construction with its defaults and default paths, the start and stop
// of a run with the buffers of each mode, the host's announcements of a new sample rate or block
// length, destruction, and the generator and buffer helpers the setters share.
#include "plugin/PlugIn.h"

#include "dsp/BandLimitFilter.h"
#include "dsp/FftPlanner.h"
#include "dsp/Sweep.h"
#include "plugin/Numbers.h"
#include "plugin/SharedViews.h"
#include "system/FftWisdom.h"
#include "system/UserFolders.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

template <class T, class A>
void Release(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

// "%d" from 10 on, "0%d" below: the two-digit fields of the default session name.
void TwoDigits(char (&out)[16], int v) {
  std::snprintf(out, sizeof out, v < 10 ? "0%d" : "%d", v);
}

// The folder of the running host program, without its trailing '/'; empty when the path has none.
std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  if (!slash) return std::string();
  return std::string(path, static_cast<size_t>(slash - path));
}

}  // namespace

namespace {

// The host's product name as its callback reports it, bounded by the room given and read up to
// its first NUL; empty when the host reports none.
std::string ProductNameOf(ZREffect& effect) {
  char name[64] = {};
  const int32_t n = effect.CallHost(HostGetProductName, sizeof name - 1, reinterpret_cast<intptr_t>(name));
  if (n <= 0) return {};
  return std::string(name, strnlen(name, sizeof name - 1));
}

}  // namespace

PlugInViewMaker MakePlugInView = nullptr;
bool PlugInWindowsOnDemand = false;

PlugIn::PlugIn(HostCallback callback, intptr_t hostValue, intptr_t parentWindow)
    : ZREffect(callback, hostValue, parentWindow) {
  Header.Operations = &Operations;
  RegisteredParameters.fill(-1);

  // The host's stream values and sample type.
  Host.HostBlockLength = CallHost(HostGetStreamValue, 0, 1);
  Host.HostSampleRate = CallHost(HostGetStreamValue, 1, 1);
  Host.HostSampleType = CallHost(HostGetSampleType, 1, 0);
  Host.ProductName = ProductNameOf(*this);

  // Settings at their defaults. A rate outside what the setter accepts is held to its range, so
  // that nothing derived from it can overflow.
  Settings.Mute = 0;
  Settings.Mode = ModeCalibration;
  Settings.InputChannels = 1;
  Settings.OutputGainDb = -6.0;
  Settings.CalibrationSignal = SignalPureTone;
  Settings.ToneFrequency = 440.0;
  Settings.SampleRate = std::clamp(Host.HostSampleRate, 0, kMaxSampleRate);
  Derived.ActiveSignal = Settings.CalibrationSignal;
  Settings.IdentificationSignal = SignalSweep;
  Settings.IrLength = 8192;
  Settings.AverageFactor = 1.0;
  Settings.FilterIrByBandPass = 1;
  Host.HostInputLatency = CallHost(HostGetLatency, 0, 1);
  Host.HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  Settings.IoLatency = LatencySum(Host.HostInputLatency, Host.HostOutputLatency);
  Derived.InitialSilence = SecondsToSamples(0.5, Settings.SampleRate, kMaxInitialSilence);
  Settings.InitialSilenceSec = 0.5;

  Host.InstanceNumber = CallHost(HostGetInstanceNumber, 1, 0);
  BuildDefaultPaths();

  Settings.MlsOrder = 18;
  Settings.MlsRepetitions = 3;
  Settings.SweepLength = 16384;
  Settings.SweepLowFrequency = 10.0;
  Settings.SweepHighFrequency = Settings.SampleRate * 0.5;
  Settings.SweepDomain = 0;
  Settings.SweepLaw = 1;
  Settings.SweepFade = 1;
  Derived.ScopeLength = SecondsToSamples(5.0 / 440.0, Settings.SampleRate, kMaxScopeLength);
  Derive();
  Settings.SweepRepetitions = std::min(3, Derived.MaxSweepRepetitions);
  Derived.StimulusLength = SignalStimulusLength();
  Settings.SignalLengthSec = SamplesToSeconds(Derived.StimulusLength, Settings.SampleRate);

  BuildParameterTable();
  for (ChannelRecord& c : Buffers.Channels) ResetChannel(c);
  Buffers.SweepBuffer.assign(static_cast<size_t>(Settings.SweepLength), 0.0);

  SetPalette();
  sys::LoadWisdom();
  // The window is made when the host first asks for it (Window); until then View stays null and
  // every page and graph step is skipped.
}

PlugIn::~PlugIn() {
  // The worker writes the impulse responses and completes the run the save thread waits for;
  // the save thread reads the recordings and impulse responses released below.
  Worker.Join();
  JoinSaveThread();
  // The measuring thread runs code of this library, which the host may unload next.
  EndWindowsMeasuring();
  if (Ahead.PausedMeasuring) sys::ResumeBackgroundMeasuring(sys::kBackgroundMeasureDelay);
  sys::StopBackgroundMeasuring();
  Buffers.Plan.Release();
  dsp::ReleaseMlsRegister(Run.Mls);
  dsp::ReleasePinkNoiseRows(Run.PinkNoise);
  // The window belongs to the plug-in object.
  std::unique_ptr<PlugInView> window(View);
  View = nullptr;
}

void PlugIn::AttachView(PlugInView* view) {
  std::unique_ptr<PlugInView> made(view);
  if (View || !view) return;
  {
    std::lock_guard<std::mutex> g(ViewLock);
    View = made.release();
  }
  WindowOpened();
  // A window opened during a run shows it as one open at its start would; one opened after a
  // real-time run shows that run's responses.
  if (Run.RealTimeTabReady != 0) View->EnableRealTimeResults();
  if (Run.Running == 0) {
    const std::vector<double>& kept = Buffers.Channels[0].ImpulseResponse;
    if (Run.RealTimeTabReady != 0 && !kept.empty()) {
      View->StartImpulseResponseGraph(static_cast<int32_t>(kept.size()), Settings.SampleRate, Derived.FullScale);
      View->ShowFinishedRun();
    }
    return;
  }
  View->SetRunIndicator(true);
  View->SetProgress(Run.Progress);
  if (Settings.Mode == ModeCalibration) View->StartCalibrationGraph(Derived.ScopeLength, Settings.SampleRate);
  if (Settings.Mode == ModeRealTime)
    View->StartImpulseResponseGraph(Settings.IrLength, Settings.SampleRate, Derived.FullScale);
  View->SetIncrementalDrawing(true);
  if (Settings.Mode == ModeCalibration) View->StartTabTimer(TabCalibration);
  if (Settings.Mode == ModeRealTime) View->StartTabTimer(TabRealTime);
}

intptr_t PlugIn::Window() {
  // From the user-interface layer, owned by the host's window given to LoadEffect.
  if (!View && MakePlugInView && !PlugInWindowsOnDemand) AttachView(MakePlugInView(*this, Header.ParentWindow));
  return View ? View->WindowHandle() : 0;
}

intptr_t PlugIn::WindowHandleNow() {
  std::lock_guard<std::mutex> g(ViewLock);
  return View ? View->WindowHandle() : 0;
}

void PlugIn::DetachView() {
  EndWindowsMeasuring();
  std::lock_guard<std::mutex> g(ViewLock);
  std::unique_ptr<PlugInView> window(View);
  View = nullptr;
}

void PlugIn::WindowOpened() {
  if (!View || !View->OnScreen()) return;
  {
    std::lock_guard<std::mutex> hold(Ahead.Lock);
    Ahead.WindowOnScreen = true;
    Ahead.Sizes.clear();
  }
  MeasureRunSizesAhead();
}

void PlugIn::EndWindowsMeasuring() {
  {
    std::lock_guard<std::mutex> hold(Ahead.Lock);
    if (!Ahead.WindowOnScreen) return;
    Ahead.WindowOnScreen = false;
    Ahead.Sizes.clear();
  }
  sys::EndMeasuringAhead(this);
}

void PlugIn::MeasureRunSizesAhead() {
  // A run plans with the wisdom there is and the measurer gives way to it; what it lacks is
  // measured after it.
  if (Run.Running.Load() == 1) return;
  const int32_t n = RunLengthsFor(Host.HostBlockLength).TransformLength;
  const EstimationPlanKind kind = EstimationPlanKindFor(n);
  std::vector<dsp::FftSize> sizes = dsp::FilterPlan::Sizes(n, kind.DoubleLength, kind.Filter);
  std::lock_guard<std::mutex> hold(Ahead.Lock);
  if (!Ahead.WindowOnScreen || sizes == Ahead.Sizes) return;
  Ahead.Sizes = sizes;
  sys::MeasureAhead(this, std::move(sizes));
}

void PlugIn::ShowSaveLines(const char* irLine, const char* sessionLine) {
  std::lock_guard<std::mutex> g(ViewLock);
  if (View) View->SetSaveLines(irLine, sessionLine);
}

bool PlugIn::HasView() {
  std::lock_guard<std::mutex> g(ViewLock);
  return View != nullptr;
}

void PlugIn::JoinSaveThread() {
  Saving.SaveCancel.store(true, std::memory_order_release);
  if (Saving.SaveThread.joinable()) Saving.SaveThread.join();
  Saving.SaveCancel.store(false, std::memory_order_release);
  Saving.RunComplete.store(0, std::memory_order_release);
}

void PlugIn::BuildDefaultPaths() {
  // The user's data folder (made when a file is first saved there); the program's folder only
  // for a process without a home folder.
  std::string folder = sys::UserDataFolder();
  if (folder.empty()) folder = ProgramFolder();
  Save.Paths.SetIr(folder + "/IR.f64");

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16], month[16], hour[16], minute[16], second[16];
  TwoDigits(day, local.tm_mday);
  TwoDigits(month, local.tm_mon + 1);
  TwoDigits(hour, local.tm_hour);
  TwoDigits(minute, local.tm_min);
  TwoDigits(second, local.tm_sec);
  char session[kPathRoom];
  std::snprintf(session, sizeof session, "%s/session_%s%s%4d_%s%s%s_%d.%s", folder.c_str(), day, month,
                local.tm_year + 1900, hour, minute, second, Host.InstanceNumber, "ses");
  Save.Paths.SetSession(session);
}

void PlugIn::SetPalette() {
  static constexpr uint32_t kColours[Palette::Count] = {0x858484, 0xC1C0C0, 0x474646, 0xFFFFFF,
                                                        0x8F8E8E, 0xB7B6B6, 0xB7B6B6};
  for (int i = 0; i < Palette::Count; ++i) {
    const uint32_t c = kColours[i];  // 0x00BBGGRR
    Colours.Colour[i] = c;
    Colours.Argb[i] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
}

void PlugIn::ResetChannel(ChannelRecord& c) {
  c.InputGainDb = 0.0;
  c.CalibrationGain = 1.0;
  c.SplOffsetDb = 0.0;  // goes with the calibration factor it was shown against
  c.InputGain = 1.0;
  c.LevelDb = -96.0;
  c.MeanSquare = 0.0;
  Release(c.Recording);
  Release(c.ImpulseResponse);
  Release(c.ImpulseResponseView);
  Release(c.Scope);
}

// ---------------------------------------------------------------------------------------------
// Run lifecycle

void PlugIn::StartProcessing() {
  // The background measurer gives way to every run: a transform being measured ends in its
  // child of idle priority, and nothing more is measured until the run has stopped. The run
  // plans with the wisdom there is now and never waits for a measurement.
  if (!Ahead.PausedMeasuring) sys::PauseBackgroundMeasuring();
  Ahead.PausedMeasuring = true;
  // A previous run's worker and save thread use the buffers this start replaces.
  Worker.Join();
  JoinSaveThread();
  EnterRunningState();
  const int32_t blockLength = ResetRunCounters();
  if (Settings.Mode == ModeCalibration) PrepareCalibrationRun();
  if (Settings.Mode == ModeRealTime) PrepareRealTimeRun(blockLength);
  else Run.SilenceCountdown = -1;
  Run.OutputPower = 0.0;
  for (ChannelRecord& c : Buffers.Channels) c.MeanSquare = 0.0;
  MakeBlockArrays(blockLength);
  PrepareActiveSignal();
  if (View) {
    View->SetIncrementalDrawing(true);
    if (Settings.Mode == ModeCalibration) View->StartTabTimer(TabCalibration);
    if (Settings.Mode == ModeRealTime) View->StartTabTimer(TabRealTime);
  }
}

void PlugIn::EnterRunningState() {
  Run.Running = 1;
  Saving.SaveBusy = 0;
  Saving.ExternalSaveBusy = 0;
  Saving.SaveDone = 0;
  NotifyHost(ParamSaveDone);
  if (Run.RealTimeTabReady == 0 && Settings.Mode == ModeRealTime) {
    Run.RealTimeTabReady = 1;
    if (View) View->EnableRealTimeResults();
  }
  ApplyRunningEnableRules(false);
  if (View) {
    View->RefreshTab(TabCalibration);
    View->RefreshTab(TabRealTime);
  }
}

int32_t PlugIn::ResetRunCounters() {
  Run.CutOffset = 0;
  Run.CutEnded = 0;
  Run.PeriodFill = 0;
  Run.ProcessingStart = -1;
  PinFormat current{};
  CallHost(HostGetPinFormat, 0, reinterpret_cast<intptr_t>(&current));
  Run.StimulusPosition = 0;
  Run.SweepRepetition = 0;
  Run.CapturePosition = 0;
  Run.OutputWritePosition = 0;
  Run.PeriodsDone = 0;
  Run.Progress = 0.0;
  if (View) {
    View->SetProgress(0.0);
    View->SetRunIndicator(true);
  }
  return std::max(0, current.BlockLength);
}

void PlugIn::PrepareCalibrationRun() {
  MakeScopes(Derived.ScopeLength);
  if (View) View->StartCalibrationGraph(Derived.ScopeLength, Settings.SampleRate);
}

void PlugIn::PrepareRealTimeRun(int32_t blockLength) {
  Run.SilenceCountdown = Derived.InitialSilence;
  const RunLengths lengths = RunLengthsFor(blockLength);
  Buffers.CutLength = lengths.CutLength;
  MakeEstimationPlans(lengths.TransformLength);
  Buffers.RecordLength = lengths.RecordLength;
  MakeRunRecordings(lengths.TransformLength);
  Worker.Reset();
  if (View) View->StartImpulseResponseGraph(Settings.IrLength, Settings.SampleRate, Derived.FullScale);
}

PlugIn::EstimationPlanKind PlugIn::EstimationPlanKindFor(int32_t length) const {
  // The 2n plan only where it is needed. The band-limiting switch may be turned on during the
  // run, so it counts as on. The MLS correlation never band-limits.
  const bool mls = Settings.IdentificationSignal == SignalMls;
  EstimationPlanKind kind;
  kind.DoubleLength = dsp::NeedsDoubleLength(length, Settings.IrLength, mls, true);
  kind.Filter = !mls;
  return kind;
}

void PlugIn::MakeEstimationPlans(int32_t length) {
  Buffers.Plan.Release();
  // Measured plans only from wisdom: the run never waits for measuring.
  const EstimationPlanKind kind = EstimationPlanKindFor(length);
  if (Buffers.Plan.Make(length, dsp::PlanEffort::Best, kind.DoubleLength, kind.Filter)) {
    Buffers.Plan.DesignFilter(Settings.SampleRate, Settings.SweepLowFrequency,
                              Settings.SweepHighFrequency);
    if (Settings.IdentificationSignal == SignalMls) Buffers.Plan.MakeMls(Settings.MlsOrder);
  }
}

void PlugIn::MakeRunRecordings(int32_t transformLength) {
  const size_t record = static_cast<size_t>(Buffers.RecordLength);
  const size_t n = static_cast<size_t>(std::max(0, transformLength));
  // A period buffer has room for its period's n/2 + 1 bins: the estimation transforms it in
  // place.
  const size_t periodRoom = n > 0 ? n + 2 : 0;
  const size_t ir = static_cast<size_t>(std::max(0, Settings.IrLength));
  // Made afresh, zeroed by the kernel as they are first written: the run writes every recording
  // over, and the estimation worker has their pages made present off the audio thread.
  Release(Buffers.OutputRecording);
  Buffers.OutputRecording = ZeroedDoubles(record);
  Release(Buffers.OutputPeriod);
  Buffers.OutputPeriod = ZeroedDoubles(periodRoom);
  Release(Buffers.InputPeriod);
  Buffers.InputPeriod = ZeroedDoubles(periodRoom);
  for (int32_t i = 0; i < Settings.InputChannels; ++i) {
    ChannelRecord& c = Buffers.Channels[i];
    Release(c.Recording);
    c.Recording = ZeroedDoubles(record);
    Release(c.ImpulseResponse);
    c.ImpulseResponse.assign(ir, 0.0);
    Release(c.ImpulseResponseView);
    c.ImpulseResponseView.assign(ir, 0.0);
  }
}

void PlugIn::PrepareActiveSignal() {
  switch (Derived.ActiveSignal) {
    case SignalMls:
      RebuildMlsRegister();
      break;
    case SignalPinkNoise:
      RebuildPinkNoiseRows();
      break;
    case SignalSweep:
      if (Settings.SweepDomain == 1) MakeFrequencyDomainSweep();
      break;
    default:
      break;
  }
}

void PlugIn::StopProcessing() {
  Run.Running = 0;
  // The worker uses the plans and period buffers released below.
  Worker.Join();
  if (View) {
    View->SetIncrementalDrawing(false);
    View->StopTabTimers();
    View->SetRunIndicator(false);
  }
  ApplyRunningEnableRules(true);
  if (View) View->RefreshTab(TabRealTime);

  HandOverSplCalibration();

  if (View) View->RefreshTab(TabCalibration);
  Buffers.Plan.Release();
  // Sizes that ran on estimated plans, and those a window's measuring ahead had not finished
  // when the run started, are measured while nothing runs.
  if (Ahead.PausedMeasuring) sys::ResumeBackgroundMeasuring(sys::kBackgroundMeasureDelay);
  Ahead.PausedMeasuring = false;
  Release(Buffers.OutputPeriod);
  Release(Buffers.InputPeriod);
  dsp::ReleaseMlsRegister(Run.Mls);
  dsp::ReleasePinkNoiseRows(Run.PinkNoise);
  ReleaseBlockArrays();
  ReleaseScopes();
  if (View) View->ClearCalibrationGraph();
}

void PlugIn::SampleRateChanged(int32_t rate, int32_t kind) {
  if (kind != 1 || rate == Host.HostSampleRate) return;
  const int32_t oldSum = LatencySum(Host.HostInputLatency, Host.HostOutputLatency);
  Host.HostInputLatency = CallHost(HostGetLatency, 0, 1);
  Host.HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  if (Settings.IoLatency == oldSum) SetIoLatency(LatencySum(Host.HostInputLatency, Host.HostOutputLatency));
  if (Settings.SampleRate == Host.HostSampleRate) SetSampleRate(rate);
  Host.HostSampleRate = rate;
}

void PlugIn::BlockLengthChanged(int32_t length, int32_t kind) {
  if (kind != 1 || length == Host.HostBlockLength) return;
  Host.HostBlockLength = length;
  const int32_t oldSum = LatencySum(Host.HostInputLatency, Host.HostOutputLatency);
  Host.HostInputLatency = CallHost(HostGetLatency, 0, 1);
  Host.HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  if (Settings.IoLatency == oldSum) SetIoLatency(LatencySum(Host.HostInputLatency, Host.HostOutputLatency));
}

// ---------------------------------------------------------------------------------------------
// Generators and buffers

void PlugIn::MakeFrequencyDomainSweep() {
  LockProcessing();
  if (Settings.SampleRate >= 1) {
    Release(Buffers.SweepBuffer);
    Buffers.SweepBuffer.assign(static_cast<size_t>(Settings.SweepLength), 0.0);
    // The sweep's own length: a single sweep's run transforms over twice it, and has the plan of
    // the sweep's length as its half-length one.
    dsp::FftPlan* plan = nullptr;
    for (dsp::FftPlan* p : {&Buffers.Plan.PlanN, &Buffers.Plan.PlanHalf})
      if (!plan && p->Valid() && p->Length() == Settings.SweepLength) plan = p;
    dsp::MakeFrequencyDomainSweep(Buffers.SweepBuffer.data(), Settings.SweepLength, Settings.SweepLaw, Settings.SampleRate,
                                  Derived.OutputAmplitude, Settings.SweepFade != 0, plan);
    Run.StimulusPosition = 0;
    Run.SweepRepetition = 0;
  }
  UnlockProcessing();
}

void PlugIn::RebuildMlsRegister() {
  dsp::ReleaseMlsRegister(Run.Mls);
  dsp::InitMlsRegister(Run.Mls, Settings.MlsOrder);
}

int32_t PlugIn::PinkNoiseRowsForRate() const { return dsp::PinkNoiseRowCount(Settings.SampleRate); }

void PlugIn::RebuildPinkNoiseRows() {
  dsp::ReleasePinkNoiseRows(Run.PinkNoise);
  dsp::InitPinkNoiseRows(Run.PinkNoise, PinkNoiseRowsForRate(), Run.UniformState);
}

int32_t PlugIn::ScopeLengthFor(int32_t signal) const {
  switch (signal) {
    case SignalPureTone:
      return SecondsToSamples(5.0 / Settings.ToneFrequency, Settings.SampleRate, kMaxScopeLength);
    case SignalMls:
    case SignalPinkNoise:
      return SecondsToSamples(0.005, Settings.SampleRate, kMaxScopeLength);
    default:
      return SecondsToSamples(5.0, Settings.SampleRate, kMaxScopeLength);
  }
}

void PlugIn::MakeScopes(int32_t length) {
  const size_t n = static_cast<size_t>(std::max(0, length));
  // A new scope starts its ring at place 0 with no values written yet.
  for (int32_t i = 0; i < Settings.InputChannels; ++i) {
    Buffers.Channels[i].Scope.assign(n, 0.0);
    Buffers.Channels[i].ScopeState.store(0, std::memory_order_release);
  }
  Buffers.OutputScope.assign(n, 0.0);
  Buffers.OutputScopeState.store(0, std::memory_order_release);
}

void PlugIn::ReleaseScopes() {
  for (ChannelRecord& c : Buffers.Channels) Release(c.Scope);
  Release(Buffers.OutputScope);
}

void PlugIn::MakeBlockArrays(int32_t length) {
  const size_t n = static_cast<size_t>(std::max(0, length));
  Buffers.InputBlock.assign(n, 0.0);
  Buffers.OutputBlock.assign(n, 0.0);
  Buffers.MeterScratch.assign(n, 0.0);
  Buffers.BlockLength = static_cast<int32_t>(n);
}

void PlugIn::ReleaseBlockArrays() {
  Release(Buffers.InputBlock);
  Release(Buffers.OutputBlock);
  Release(Buffers.MeterScratch);
  Buffers.BlockLength = 0;
}

namespace {

// Writes a value only when it changes: the processing routine may read the field meanwhile, and a
// store of an unchanged value would still race with its read.
template <class T>
void Follow(T& field, T value) {
  if (field != value) field = value;
}
void Follow(Relaxed<double>& field, double value) {
  if (field.Load() != value) field = value;
}

}  // namespace

void PlugIn::Derive() {
  Follow(Derived.FullScale, Host.HostSampleType == 2 ? 2147483392.0 : 32768.0);
  Follow(Derived.InverseFullScale, 1.0 / Derived.FullScale);
  const double gain = Settings.OutputGainDb;
  Follow(Derived.OutputAmplitude, gain < kOutputMuteBelowDb ? 0.0 : std::pow(10.0, gain / 20.0) * Derived.FullScale);
  Follow(Derived.MlsLength, dsp::MlsLength(Settings.MlsOrder));
  Follow(Derived.MlsDuration, SamplesToSeconds(Derived.MlsLength, Settings.SampleRate));
  Follow(Derived.SweepDuration, SamplesToSeconds(Settings.SweepLength, Settings.SampleRate));
  Follow(Derived.MaxSweepRepetitions, MaxRepetitionsForRate(Settings.SampleRate, Settings.SweepLength));
  // The period sizes belong to the identification signal; silence keeps those of the signal
  // chosen before it.
  if (Settings.IdentificationSignal == SignalSweep) {
    Follow(Derived.Period, Settings.SweepLength);
    Follow(Derived.TransformLength, Settings.SweepLength);
  } else if (Settings.IdentificationSignal == SignalMls) {
    Follow(Derived.Period, Derived.MlsLength);
    Follow(Derived.TransformLength, Derived.MlsLength + 1);
  }
  Follow(Derived.MaxIrLength, std::min(std::max(0, Derived.TransformLength) / 2, kMaxIrLengthLimit));
}

int32_t PlugIn::SignalStimulusLength() const {
  if (Settings.IdentificationSignal == SignalSweep) return Settings.SweepLength * Settings.SweepRepetitions;
  if (Settings.IdentificationSignal == SignalMls) return Derived.MlsLength * MlsPeriodsPlayed(Settings.MlsRepetitions);
  return Derived.StimulusLength;
}

PlugIn::RunLengths PlugIn::RunLengthsFor(int32_t blockLength) const {
  RunLengths r;
  // A single sweep is one period of the sweep and the room's answer to its end, transformed over
  // twice the sweep's length; the recording goes on for that answer.
  const bool singleSweep = IsSingleSweepRun(Settings.IdentificationSignal, Settings.SweepRepetitions);
  r.TransformLength = singleSweep ? dsp::SingleSweepTransformLength(Settings.SweepLength) : Derived.TransformLength;
  r.CutLength = singleSweep ? Settings.SweepLength + std::max(0, Settings.IrLength) : Derived.Period;
  r.RecordLength = static_cast<int32_t>(std::min<int64_t>(
      RunRecordLength(blockLength, Derived.InitialSilence, Settings.IoLatency, Derived.StimulusLength,
                      Settings.IdentificationSignal, Settings.SweepRepetitions, Settings.IrLength),
      INT32_MAX));
  return r;
}

void PlugIn::LowerIrLengthToMaximum() {
  if (Settings.IrLength > Derived.MaxIrLength) SetIrLength(Derived.MaxIrLength);
}

// ---------------------------------------------------------------------------------------------
// SPL calibration and what the window reads of a run

void PlugIn::SetSplCalibrationSwitch(bool on) { Settings.SplCalibrationOn = on ? 1 : 0; }

void PlugIn::HandOverSplCalibration() {
  if (!Settings.SplCalibrationOn) return;
  for (int32_t i = 0; i < Settings.InputChannels && i < kMaxInputChannels; ++i) {
    ChannelRecord& c = Buffers.Channels[static_cast<size_t>(i)];
    if (View) View->HideChannelControl(i);
    c.CalibrationGain = std::pow(10.0, c.InputGainDb / 20.0);
    SetChannelGain(i, 0.0, false);
  }
}

void PlugIn::SetSplOffset(int32_t channel, double offsetDb) {
  if (channel >= 0 && channel < kMaxInputChannels) Buffers.Channels[static_cast<size_t>(channel)].SplOffsetDb = offsetDb;
}

std::size_t PlugIn::ReadScope(int32_t channel, double* out, std::size_t count) const {
  if (channel == kOutputScope) return shared::ReadScope(Buffers.OutputScope, Buffers.OutputScopeState, out, count);
  if (channel < 0 || channel >= kMaxInputChannels) return 0;
  const ChannelRecord& c = Buffers.Channels[static_cast<size_t>(channel)];
  return shared::ReadScope(c.Scope, c.ScopeState, out, count);
}

bool PlugIn::ReadImpulseResponse(int32_t channel, double* out, std::size_t count) const {
  if (channel < 0 || channel >= kMaxInputChannels) return false;
  const ChannelRecord& c = Buffers.Channels[static_cast<size_t>(channel)];
  if (Run.Running.Load() == 1) {
    // The estimation worker keeps publishing; only a consistent copy is shown.
    if (c.ImpulseResponseView.empty()) return false;
    return shared::ReadPublished(Run.ImpulseResponseSequence, c.ImpulseResponseView, out, count);
  }
  if (c.ImpulseResponse.empty()) return false;
  std::copy_n(c.ImpulseResponse.begin(), std::min(count, c.ImpulseResponse.size()), out);
  return true;
}

double PlugIn::InputLevelDb(int32_t channel) const {
  if (channel < 0 || channel >= kMaxInputChannels) return -96.0;
  return Buffers.Channels[static_cast<size_t>(channel)].LevelDb.Load();
}
