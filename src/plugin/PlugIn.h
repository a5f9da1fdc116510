// The plug-in object: one per instance. It holds every measurement setting with its default, the
// values derived from them, the run state and buffers of a measurement, the paths and flags of
// saving, and the host parameter table. Settings change only through their setters, which clamp,
// recompute what depends on them, bracket buffer replacements with the host's processing lock and
// tell the host.
//
// Threads: the window thread runs construction, the setters, start and stop; the audio thread runs
// the processing routine; the estimation worker of a real-time run turns the periods the routine
// hands over into impulse responses; the save thread writes the results of a finished run. Scalars that one
// thread writes while another reads are atomics (Relaxed below); arrays are replaced only while
// processing is stopped or inside the host's processing lock.
#pragma once

#include "dsp/BandLimitFilter.h"
#include "dsp/CalibrationSignals.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "plugin/EstimationWorker.h"
#include "system/ZeroedMemory.h"
#include "host/Abi.h"
#include "host/Contract.h"
#include "host/Effect.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>

// An atomic scalar with relaxed loads and stores that reads and writes like a plain value, for
// display values and counters shared between threads. It offers loads and stores only: each value
// has one writing thread, which changes it with a plain store of a new value (x = x + 1), so no
// operator looks like an atomic read-modify-write that it is not.
template <class T>
class Relaxed {
public:
  Relaxed() : Value(T()) {}
  Relaxed(T v) : Value(v) {}  // NOLINT: implicit on purpose
  Relaxed(const Relaxed& o) : Value(o.Load()) {}
  Relaxed& operator=(const Relaxed& o) { Store(o.Load()); return *this; }
  Relaxed& operator=(T v) { Store(v); return *this; }
  operator T() const { return Load(); }  // NOLINT
  T Load() const { return Value.load(std::memory_order_relaxed); }
  void Store(T v) { Value.store(v, std::memory_order_relaxed); }

private:
  std::atomic<T> Value;
};

// Tabs of the plug-in window, in page order.
enum TabIndex : int32_t {
  TabCalibration = 0,
  TabRealTime = 1,
  TabOffline = 2,
};

constexpr int kMaxInputChannels = kMaxChannels;
constexpr int kPathRoom = 261;     // paths, including the terminating zero
constexpr int kMaxRegistered = 25;

// One input channel: gains, levels, the run's recording, impulse response, scope.
struct ChannelRecord {
  Relaxed<double> InputGainDb = 0.0;     // dB, -36 .. 12
  Relaxed<double> CalibrationGain = 1.0; // linear factor set by SPL calibration
  Relaxed<double> InputGain = 1.0;       // 10^(InputGainDb/20), 0 below -35 dB
  Relaxed<double> LevelDb = -96.0;       // smoothed input level (audio thread)
  Relaxed<double> MeanSquare = 0.0;      // mean square of the last block (audio thread)
  // The SPL offset in dB that the calibration strip adds to the dBFS level to show dB SPL;
  // sessions store it. 0 until a strip is calibrated; not part of the saved state.
  Relaxed<double> SplOffsetDb = 0.0;
  ZeroedDoubles Recording;               // RecordLength; made at a start in mode 1, kept after stop
  std::vector<double> ImpulseResponse;   // IrLength; zeroed at a start in mode 1, kept after stop
  // IrLength; the display copy of ImpulseResponse that the estimation worker publishes after
  // each evaluated period (under ImpulseResponseSequence); made and kept like ImpulseResponse.
  std::vector<double> ImpulseResponseView;
  std::vector<double> Scope;             // ScopeLength; made at a start in mode 0, freed at stop
  // Scope is a ring: where the processing routine writes next and how many values are real.
  std::atomic<uint64_t> ScopeState{0};
};

// The seven interface colours, as Windows colour values (0x00BBGGRR) and as opaque ARGB.
struct Palette {
  static constexpr int Count = 7;
  uint32_t Colour[Count] = {};
  uint32_t Argb[Count] = {};
};

// What the plug-in does to its window and pages. The window implements it; until a window exists
// the plug-in holds none and skips these steps. Every call comes from the window thread, except
// the save-line texts, which the save thread sets.
class PlugInView {
public:
  virtual ~PlugInView() = default;
  // Handle of the plug-in window in the platform layer's form (GetWindow).
  virtual intptr_t WindowHandle() = 0;
  // True when the window is on a screen a user sees, false on the headless window system.
  virtual bool OnScreen() const { return false; }
  // A setter changed the value of a parameter id: update the control that shows it (for id 8 also
  // the rate-dependent ranges and the labels of the length and order choices).
  virtual void SettingChanged(int32_t id) = 0;
  // One channel's gain changed: update its control on the calibration tab (value, muted state).
  virtual void ChannelGainChanged(int32_t channel) = 0;
  // SPL calibration at stop: hide the channel's control.
  virtual void HideChannelControl(int32_t channel) = 0;
  // Select the mode's page of the tab control, show it, hide the other two, refresh it.
  virtual void SelectMode(int32_t mode) = 0;
  virtual void RefreshTab(int32_t tab) = 0;
  // First real-time start of the instance: show the real-time result controls as enabled.
  virtual void EnableRealTimeResults() = 0;
  // Real-time progress bar (percent) and run indicator.
  virtual void SetProgress(double percent) = 0;
  virtual void SetRunIndicator(bool on) = 0;
  // Graphs at the start of a run: the calibration graph's "signalCal" set of scopeLength points,
  // or the real-time graph's "IR" set of irLength points (y range -fullScale .. fullScale).
  virtual void StartCalibrationGraph(int32_t scopeLength, int32_t sampleRate) = 0;
  virtual void StartImpulseResponseGraph(int32_t irLength, int32_t sampleRate,
                                         double fullScale) = 0;
  // At stop: remove the calibration graph's data set.
  virtual void ClearCalibrationGraph() = 0;
  virtual void SetIncrementalDrawing(bool on) = 0;
  // The 120 ms refresh timer of a tab (id 1); starting a running timer does nothing.
  virtual void StartTabTimer(int32_t tab) = 0;
  virtual void StopTabTimers() = 0;
  // Id 50 on a tab: the path switch and its button captions.
  virtual void SetSavePathMode(int32_t tab, int32_t value) = 0;
  // The real-time tab rebuilds its file-name line (first channel number, separate files).
  virtual void RebuildFileNameLine() = 0;
  // The real-time tab's IR name line and session line (save thread).
  virtual void SetSaveLines(const char* irLine, const char* sessionLine) = 0;
  // A window made after a real-time run: the real-time graph (just given its "IR" set) and the
  // progress bar show what the run left, as they did when it stopped.
  virtual void ShowFinishedRun() {}
};

// Makes the window of a new instance (owned by the host's window `ownerWindow`). The
// user-interface layer installs it when it is linked in; without it an instance has no window.
using PlugInViewMaker = PlugInView* (*)(class PlugIn& plugin, intptr_t ownerWindow);
extern PlugInViewMaker MakePlugInView;
// Set by a library whose host makes the window itself and hands it over through AttachView (the
// LV2 interface): GetWindow then makes none.
extern bool PlugInWindowsOnDemand;

// ---- The records of a plug-in's state, grouped by who writes them ----

// The measurement settings the host and the pages see. Written only by the setters, on the
// window thread (SetParameter, StepParameter and LoadState call the setters too); the Relaxed
// ones are also read by the processing routine and the save thread. A value copy is a
// consistent snapshot of every setting, which is what the files take.
struct PlugInSettings {
  Relaxed<int32_t> Mute = 0;
  int32_t Mode = ModeCalibration;
  int32_t InputChannels = 1;
  Relaxed<double> OutputGainDb = -6.0;
  int32_t CalibrationSignal = SignalPureTone;
  Relaxed<double> ToneFrequency = 440.0;
  int32_t SampleRate = 48000;
  int32_t MlsOrder = 18;
  int32_t IdentificationSignal = SignalSweep;
  double SignalLengthSec = 0.0;
  int32_t IrLength = 8192;
  int32_t IoLatency = 0;
  Relaxed<double> AverageFactor = 1.0;
  int32_t SweepLaw = 1;
  int32_t SweepDomain = 0;
  int32_t SweepRepetitions = 3;
  double SweepLowFrequency = 10.0;
  double SweepHighFrequency = 24000.0;
  int32_t SweepLength = 16384;
  int32_t SweepFade = 1;
  double InitialSilenceSec = 0.5;
  Relaxed<int32_t> MlsRepetitions = 3;
  Relaxed<int32_t> FilterIrByBandPass = 1;
  // The calibration tab's "SPL Calibr." switch, read when a run stops.
  Relaxed<int32_t> SplCalibrationOn = 0;
};

// What the host told the plug-in: asked at construction, updated by SampleRateChanged and
// BlockLengthChanged (window thread).
struct HostValues {
  int32_t HostBlockLength = 0;
  int32_t HostSampleRate = 0;
  int32_t HostInputLatency = 0;
  int32_t HostOutputLatency = 0;
  int32_t HostSampleType = 0;
  int32_t InstanceNumber = 0;
  std::string ProductName;  // the host's product name; empty when it reports none
};

// The values computed from the settings and the host values: written by the setters and the
// host-value changes when they recompute (window thread), read by everyone.
struct DerivedValues {
  double FullScale = 32768.0;
  double InverseFullScale = 1.0 / 32768.0;
  Relaxed<double> OutputAmplitude = 0.0;
  int32_t InitialSilence = 0;       // samples
  int32_t MlsLength = 262143;       // L
  double MlsDuration = 0.0;         // s
  double SweepDuration = 0.0;       // s
  int32_t MaxSweepRepetitions = 20;
  int32_t StimulusLength = 0;       // samples
  int32_t Period = 16384;           // P
  int32_t TransformLength = 16384;  // n
  int32_t MaxIrLength = 8192;
  int32_t ScopeLength = 0;
  int32_t ActiveSignal = SignalPureTone;
};

// The real-time progress bar's split: the first share of it fills while the recording does, the
// rest once the capture is over, until the last estimate is in.
constexpr double kCaptureProgressShare = 0.75;
constexpr double kEvaluationProgressShare = 1.0 - kCaptureProgressShare;

// The measurement settings of the plug-in's settings and values, as a real-time run is evaluated
// with them and a session stores them: the one place they are gathered. The block length is
// left at the record's default; it is the host's at the time of a run, which a session header
// asks the host for.
inline dsp::MeasurementSettings MeasurementOf(const PlugInSettings& s, const DerivedValues& d,
                                              const HostValues& host) {
  dsp::MeasurementSettings m;
  m.HostSampleType = host.HostSampleType;
  m.SampleRate = s.SampleRate;
  m.Signal = s.IdentificationSignal;
  m.InitialSilence = d.InitialSilence;
  m.StimulusLength = d.StimulusLength;
  m.IrLength = s.IrLength;
  m.IoLatency = s.IoLatency;
  m.AverageFactor = s.AverageFactor;
  m.MlsOrder = s.MlsOrder;
  m.MlsRepetitions = s.MlsRepetitions;
  m.MlsLength = d.MlsLength;
  m.SweepLength = s.SweepLength;
  m.SweepRepetitions = s.SweepRepetitions;
  m.SweepDomain = s.SweepDomain;
  m.SweepLaw = s.SweepLaw;
  m.SweepLowFrequency = s.SweepLowFrequency;
  m.SweepHighFrequency = s.SweepHighFrequency;
  m.SweepFade = s.SweepFade;
  return m;
}

// The state of a run: reset by StartProcessing on the window thread, then owned by the
// processing routine (audio thread); the window thread reads the Relaxed ones for display. The
// generators' state is rebuilt by the setters inside the host's processing lock.
struct RunState {
  Relaxed<int32_t> Running = 0;
  int32_t RealTimeTabReady = 0;
  Relaxed<int32_t> SilenceCountdown = -1;
  Relaxed<int32_t> StimulusPosition = 0;
  Relaxed<int32_t> SweepRepetition = 0;  // the sweep repetition counter
  Relaxed<int32_t> CapturePosition = 0;
  Relaxed<int32_t> OutputWritePosition = 0;
  Relaxed<int32_t> PeriodsDone = 0;
  // The period cut: the samples of the recording cut so far beyond the initial silence and the
  // latency, and whether the cut has reached the end of the recording (then nothing more is cut
  // in this run).
  Relaxed<int32_t> CutOffset = 0;
  Relaxed<int32_t> CutEnded = 0;
  Relaxed<int32_t> PeriodFill = 0;
  Relaxed<int32_t> ProcessingStart = -1;
  // Real-time progress in percent: the processing routine's while it records and cuts, the
  // estimation worker's 100 once the last period is estimated.
  Relaxed<double> Progress = 0.0;
  // Odd while the estimation worker rewrites the channels' ImpulseResponseView copies.
  std::atomic<uint32_t> ImpulseResponseSequence{0};

  // Meters of the output (audio thread).
  Relaxed<double> OutputPower = 0.0;
  Relaxed<double> OutputLevelDb = -96.0;

  // Generator state.
  dsp::MlsGenerator Mls;                 // MLS register and taps
  dsp::PinkNoiseRows PinkNoise;          // pink-noise rows
  int32_t UniformState = dsp::kUniformSeed;  // state of the uniform generator of the pink noise
};

// The buffers of a run: made and released on the window thread (StartProcessing,
// StopProcessing, the setters, inside the host's processing lock), filled by the processing
// routine. Recordings and impulse responses stay after a run for display and saving.
struct RunBuffers {
  int32_t RecordLength = 0;
  // The samples of recording in one period the cut hands over: Period, or for a single sweep the
  // sweep and the IR length after it (dsp::IsSingleSweep). Set by StartProcessing in mode 1.
  int32_t CutLength = 0;
  int32_t BlockLength = 0;            // block length of the run's block arrays
  std::vector<double> InputBlock, OutputBlock, MeterScratch;  // block length
  ZeroedDoubles OutputRecording;                               // RecordLength
  // The estimation worker's period buffers, TransformLength + 2 (twice the sweep's length + 2 for
  // a single sweep) each: the played period, and one that every channel's period passes through
  // in turn. Zeroed between periods.
  ZeroedDoubles OutputPeriod, InputPeriod;
  std::vector<double> OutputScope;                             // ScopeLength
  std::atomic<uint64_t> OutputScopeState{0};                   // OutputScope's ring place
  std::vector<double> SweepBuffer;                             // SweepLength
  // The first InputChannels are used. A channel's gains are written by the gain setters, its
  // levels and arrays as the fields say.
  std::array<ChannelRecord, kMaxInputChannels> Channels;
  dsp::FilterPlan Plan;                  // made at a start in mode 1, released at stop
};

// The places results are saved to, taken together: the IR path, the session path and the
// external save folder.
struct SavePaths {
  std::string Ir, Session, ExternalFolder;
};

// The owner of the save paths. The page's buttons and the host set them while a save thread may
// be saving, and the save thread's own dialogs set them while the page shows them: every read and
// write goes through this lock. A save takes one copy (Now) when it starts and works only on that
// copy, so a path changed during a save cannot name one file and write another. Each path keeps
// to its room of kPathRoom bytes with the terminating zero: a longer text is cut.
class SavePathStore {
public:
  SavePaths Now() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Paths;
  }
  void SetIr(const std::string& path) { Set(Paths.Ir, path); }
  void SetSession(const std::string& path) { Set(Paths.Session, path); }
  void SetExternalFolder(const std::string& folder) { Set(Paths.ExternalFolder, folder); }

private:
  void Set(std::string& field, const std::string& text) {
    std::lock_guard<std::mutex> hold(Lock);
    field.assign(text, 0, std::min<std::size_t>(text.size(), kPathRoom - 1));
  }
  mutable std::mutex Lock;
  SavePaths Paths;
};

// Where and how results are saved: written by the setters of ids 50 to 53 and the separate-files
// switch, by the save dialogs (window or save thread) and by the tabs' save options. The tabs'
// values are part of what the host can see or the save threads read: real-time tab save
// options (separate files on, normalise off, save session on, first index 0), autosave (off)
// and its path switch; offline tab: its path switch.
struct SaveOptions {
  SavePathStore Paths;
  Relaxed<int32_t> IrFileType = 6;
  Relaxed<int32_t> ExternalSaveMode = 0;
  Relaxed<int32_t> SeparateFiles = 1;
  Relaxed<int32_t> NormaliseIr = 0;
  Relaxed<int32_t> SaveSession = 1;
  Relaxed<int32_t> FirstIndex = 0;
  Relaxed<int32_t> Autosave = 0;
  Relaxed<int32_t> RealTimeSavePathMode = 0;
  Relaxed<int32_t> OfflineSavePathMode = 0;
};

// The save thread of a real-time run and what it reports. The thread is started by the
// save-thread code on the window thread at the start of a run in mode 1; the estimation worker
// stores 1 (save results) or 2 (external save) into RunComplete with release order once it has
// estimated the run's last period; the save thread sets SaveDone and the busy flags.
struct SaveStatus {
  Relaxed<int32_t> SaveDone = 0;            // "Identification State: Done"
  Relaxed<int32_t> SaveBusy = 0;
  Relaxed<int32_t> ExternalSaveBusy = 0;
  std::thread SaveThread;
  std::atomic<int> RunComplete{0};
  std::atomic<bool> SaveCancel{false};
  // The text a failed save shows on the real-time tab's path lines (window and save threads).
  std::mutex SaveReportLock;
  std::string SaveReportIr, SaveReportSession;
};

class PlugIn : public ZREffect {
public:
  PlugIn(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
  ~PlugIn();

  // The operations table the host sees for a plug-in object.
  static const EffectOperations Operations;
  static PlugIn* From(ZREffect* e) { return static_cast<PlugIn*>(e); }

  // ---- State, by who writes it (see each record) ----
  PlugInSettings Settings;
  HostValues Host;
  DerivedValues Derived;
  RunState Run;
  RunBuffers Buffers;
  SaveOptions Save;
  SaveStatus Saving;

  EstimationWorker Worker;


  // Sets SaveCancel, joins the save thread if there is one, clears SaveCancel and RunComplete.
  void JoinSaveThread();

  ::Palette Colours;

  // The window and its pages; null until a window exists.
  PlugInView* View = nullptr;
  // The window's handle for GetWindow, made on the host's first request, on the host's window
  // thread; 0 when there is none. A host that never asks (a measurement without a screen) gets no
  // window, and the process sets up no fonts, text layout or pictures for it.
  intptr_t Window();
  // The window's handle as the save thread may read it (a dialog's owner), 0 without a window.
  intptr_t WindowHandleNow();
  // A window opened after construction, for a host that opens and closes it on demand (an
  // embedded interface): AttachView takes `view` over when the plug-in has none (and destroys it
  // otherwise); DetachView destroys the window the plug-in has. Window thread.
  void AttachView(PlugInView* view);
  void DetachView();
  // A user at the window takes longer to press Play than measuring a run's FFT sizes takes: from
  // the moment a window opens on screen, and again whenever a setting changes those sizes while
  // no run goes on, the sizes the settings need are measured in the background
  // (sys::MeasureAhead). A window on the headless window system (scripted runs, tests) has no
  // user: such processes measure nothing ahead, so their runs keep the same plans in every
  // process. WindowOpened is called by AttachView, MeasureRunSizesAhead by the setters of the
  // settings that shape the sizes.
  void WindowOpened();
  void MeasureRunSizesAhead();
  // The window closes, or the plug-in goes: its sizes are no longer measured ahead.
  void EndWindowsMeasuring();
  // The save thread's texts for the real-time page's lines, shown when a window exists; the
  // window may come and go meanwhile (ViewLock).
  void ShowSaveLines(const char* irLine, const char* sessionLine);
  bool HasView();
  std::mutex ViewLock;
  // A window on screen, the sizes last handed to the measurer for it, and whether a run of this
  // instance has the measurer paused.
  struct MeasuringAheadState {
    std::mutex Lock;
    bool WindowOnScreen = false;
    std::vector<dsp::FftSize> Sizes;
    bool PausedMeasuring = false;
  } Ahead;

  // ---- Parameter table ----
  std::array<ParameterDescriptor, ParamCount> Descriptors{};
  std::array<IntRange, ParamCount> IntRanges{};
  std::array<DoubleRange, ParamCount> DoubleRanges{};
  std::array<OptionList, ParamCount> OptionLists{};
  SwitchLabels MuteLabels{};
  std::array<ArrayInfo, 2> ArrayInfos{};  // ids 4 and 18
  // Option entries: Mode 3, calibration signal 4, identification signal 3, sweep law 2, sweep
  // domain 2, MLS repetitions 2.
  std::array<OptionEntry, 16> OptionEntries{};
  // The fourteen option value cells (never changed after construction).
  std::array<int32_t, 14> OptionValues{};
  std::vector<int32_t> CommonParameters, CalibrationParameters, RealTimeParameters,
      OfflineParameters;
  std::array<int32_t, kMaxRegistered> RegisteredParameters;

  // ---- Host calls ----
  void NotifyHost(int32_t id) { CallHost(HostParameterChanged, id, 0); }
  void LockProcessing() { CallHost(HostLockProcessing, 0, 0); }
  void UnlockProcessing() { CallHost(HostUnlockProcessing, 0, 0); }
  int32_t GetInputPinCount() { return CallHost(HostGetInputPinCount, 0, 0); }
  int32_t GetOutputPinCount() { return CallHost(HostGetOutputPinCount, 0, 0); }

  // ---- Lifecycle (the host-facing operations call these) ----
  void StartProcessing();
  // Stops a run; the SPL calibration is handed over between re-enabling the parameters and
  // releasing the run's buffers.
  void StopProcessing();
  void SampleRateChanged(int32_t rate, int32_t kind);
  void BlockLengthChanged(int32_t length, int32_t kind);

  // ---- Setters (one per parameter id; the forced ones skip refusals and clamps) ----
  void SetPinType(const PinFormat& record);
  void SetMute(int32_t v);
  void SetMode(int32_t v);
  void SetInputChannels(int32_t v);
  void SetInputGains(const double* gainsDb);  // one per channel
  void SetChannelGain(int32_t channel, double gainDb, bool notify);
  void SetOutputGain(double v);
  void SetCalibrationSignal(int32_t v);
  void SetToneFrequency(double v);
  void SetSampleRate(int32_t v, bool force = false);
  void SetMlsOrder(int32_t v);
  void SetIdentificationSignal(int32_t v);
  void SetSignalLength(double seconds, bool force = false);
  void SetIrLength(int32_t v);
  void SetIoLatency(int32_t v);
  void SetAverageFactor(double v);
  void SetSweepLaw(int32_t v);
  void SetSweepDomain(int32_t v);
  void SetSweepRepetitions(int32_t v);
  void SetSweepLimits(double limits[2], bool force = false);  // limited values written back
  void SetSweepLength(int32_t v);
  void SetSweepFade(int32_t v);
  void SetInitialSilence(double seconds, bool force = false);
  void SetMlsRepetitions(int32_t v);
  void SetFilterIrByBandPass(int32_t v);
  void SetSavePathMode(int32_t v);            // id 50
  void SetExternalSaveMode(int32_t v);        // id 51
  void SetExternalSaveFolder(const char* s);  // id 52
  void SetFirstChannel(int32_t v);            // id 53
  // The real-time tab's separate-files switch (restored from the saved state).
  void SetSeparateFiles(int32_t v);

  // The calibration page's "SPL Calibr." switch: on, the input gains dialled in from now on are
  // handed over as calibration factors at the next stop; off forgets that without handing over.
  void SetSplCalibrationSwitch(bool on);
  // When the switch is on, turns every channel's dialled-in gain into its calibration factor and
  // its input gain back to 0 dB (without telling the host), hiding its channel control.
  void HandOverSplCalibration();
  // The SPL offset a channel's calibration strip was calibrated to (sessions store it).
  void SetSplOffset(int32_t channel, double offsetDb);

  // ---- What the window shows of a run (window thread, while the audio thread and the
  // estimation worker keep writing) ----
  static constexpr int32_t kOutputScope = -1;  // ReadScope's channel for the output's trace
  // The newest values of a channel's scope (or the output's), oldest first, into out; returns
  // how many were copied: min(count, the scope's length), 0 without a scope.
  std::size_t ReadScope(int32_t channel, double* out, std::size_t count) const;
  // The channel's latest impulse response, min(count, its length) values: during a run the copy
  // the estimation worker published last, otherwise the response itself. False when there is
  // none, or no consistent copy could be had while the worker rewrote it.
  bool ReadImpulseResponse(int32_t channel, double* out, std::size_t count) const;
  double InputLevelDb(int32_t channel) const;
  double OutputLevelDb() const { return Run.OutputLevelDb.Load(); }
  // The real-time progress in percent.
  double Progress() const { return Run.Progress.Load(); }

  // ---- Host parameter table ----
  void RegisterParameters();
  void RemoveParameters();
  void SetParameter(int32_t id, void* value);
  int32_t GetParameter(int32_t id, void* out);
  int32_t StepParameter(int32_t a, int32_t b, int32_t id, double* value);
  void SaveState();
  // The saved state of the current settings.
  SavedState CurrentState() const;
  void LoadState();
  void ApplyCalibrationEnableRules();
  void ApplyRealTimeEnableRules();
  void ApplyRunningEnableRules(bool enabled);
  void SendEnabled(int32_t id, bool enabled);

  // ---- Derived values ----
  // Recomputes every value that the settings and the host values decide alone: the full scale,
  // the output amplitude, the MLS length and duration, the sweep's duration and most
  // repetitions, and the period sizes of the identification signal (period, transform length,
  // longest IR; silence keeps those of the signal chosen before it). The setters call it once
  // they have stored what they change; a value that stays the same is not written again. The
  // sample counts the setters keep (initial silence, stimulus length), the scope length and the
  // active signal follow their setters' rules instead.
  void Derive();
  // The stimulus sample count of the identification signal: N*R for the sweep, L times the
  // periods played for the MLS; for silence the stimulus length as it stands.
  int32_t SignalStimulusLength() const;
  // The lengths of a real-time run started now with this block length.
  struct RunLengths {
    int32_t TransformLength = 0;  // of the plans and period buffers
    int32_t CutLength = 0;        // samples of recording cut into one period
    int32_t RecordLength = 0;     // samples recorded
  };
  RunLengths RunLengthsFor(int32_t blockLength) const;
  // How a real-time run over periods of transformLength points makes its FilterPlan: with the 2n
  // plan or not, with the band-limiting filter (and so the n and n/2 plans) or not.
  struct EstimationPlanKind {
    bool DoubleLength = false;
    bool Filter = false;
  };
  EstimationPlanKind EstimationPlanKindFor(int32_t transformLength) const;

  // ---- Generators ----
  // Rebuilds the frequency-domain sweep into SweepBuffer (inside the processing lock). The
  // buffer stays zero unless the run's length-N plan exists.
  void MakeFrequencyDomainSweep();
  void RebuildMlsRegister();
  void RebuildPinkNoiseRows();
  int32_t PinkNoiseRowsForRate() const;
  // Scope length for the calibration signal at the current rate and tone.
  int32_t ScopeLengthFor(int32_t signal) const;
  // Replaces every channel scope and the output scope with length zeroed doubles.
  void MakeScopes(int32_t length);
  void ReleaseScopes();
  void MakeBlockArrays(int32_t length);
  void ReleaseBlockArrays();

private:
  // The steps of StartProcessing, in its order.
  void EnterRunningState();           // running, save flags, parameters disabled, tabs refreshed
  int32_t ResetRunCounters();         // returns the run's block length, from the host
  void PrepareCalibrationRun();       // scopes and the calibration graph
  void PrepareRealTimeRun(int32_t blockLength);  // plans, recordings, period sets, the IR graph
  void MakeEstimationPlans(int32_t transformLength);
  void MakeRunRecordings(int32_t transformLength);
  void PrepareActiveSignal();         // the generator of the signal the run plays

  void BuildParameterTable();
  void BuildDefaultPaths();
  void SetPalette();
  void ResetChannel(ChannelRecord& c);
  // The IR length lowered through its setter when the longest IR the period allows is below it.
  void LowerIrLengthToMaximum();
};
