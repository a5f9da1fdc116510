// The plug-in object's life: construction with its defaults and default paths, the start and stop
// of a run with the buffers of each mode, the host's announcements of a new sample rate or block
// length, destruction, and the generator and buffer helpers the setters share.
#include "plugin/PlugIn.h"

#include "dsp/BandLimitFilter.h"
#include "dsp/Sweep.h"
#include "plugin/Numbers.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

template <class T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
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

PlugIn::PlugIn(HostCallback callback, intptr_t hostValue, intptr_t parentWindow)
    : ZREffect(callback, hostValue, parentWindow) {
  Header.Operations = &Operations;
  RegisteredParameters.fill(-1);

  // The host's stream values and sample type.
  HostBlockLength = CallHost(HostGetStreamValue, 0, 1);
  HostSampleRate = CallHost(HostGetStreamValue, 1, 1);
  HostSampleType = CallHost(HostGetSampleType, 1, 0);
  FullScale = HostSampleType == 2 ? 2147483392.0 : 32768.0;
  InverseFullScale = 1.0 / FullScale;

  // Settings at their defaults. A rate outside what the setter accepts is held to its range, so
  // that nothing derived from it can overflow.
  Mute = 0;
  Mode = ModeCalibration;
  InputChannels = 1;
  OutputGainDb = -6.0;
  OutputAmplitude = std::pow(10.0, -6.0 / 20.0) * FullScale;
  CalibrationSignal = SignalPureTone;
  ToneFrequency = 440.0;
  SampleRate = std::clamp(HostSampleRate, 0, kMaxSampleRate);
  ActiveSignal = CalibrationSignal;
  IdentificationSignal = SignalSweep;
  IrLength = 8192;
  AverageFactor = 1.0;
  FilterIrByBandPass = 1;
  HostInputLatency = CallHost(HostGetLatency, 0, 1);
  HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  IoLatency = LatencySum(HostInputLatency, HostOutputLatency);
  InitialSilence = SecondsToSamples(0.5, SampleRate, kMaxInitialSilence);
  InitialSilenceSec = 0.5;

  InstanceNumber = CallHost(HostGetInstanceNumber, 1, 0);
  BuildDefaultPaths();

  // MLS.
  MlsOrder = 18;
  MlsLength = dsp::MlsLength(MlsOrder);
  MlsRepetitions = 3;
  MlsDuration = SamplesToSeconds(MlsLength, SampleRate);

  // Sweep.
  SweepLength = 16384;
  SweepDuration = SamplesToSeconds(SweepLength, SampleRate);
  MaxSweepRepetitions = MaxRepetitionsForRate(SampleRate, SweepLength);
  SweepRepetitions = std::min(3, MaxSweepRepetitions);
  SweepLowFrequency = 10.0;
  SweepHighFrequency = SampleRate * 0.5;
  SweepDomain = 0;
  SweepLaw = 1;
  SweepFade = 1;
  ScopeLength = SecondsToSamples(5.0 / 440.0, SampleRate, kMaxScopeLength);

  if (IdentificationSignal == SignalSweep) {
    StimulusLength = SweepLength * SweepRepetitions;
    Period = SweepLength;
    TransformLength = SweepLength;
  } else {
    StimulusLength = MlsLength * MlsRepetitions;
    Period = MlsLength;
    TransformLength = MlsLength + 1;
  }
  MaxIrLength = std::min(TransformLength / 2, kMaxIrLengthLimit);
  SignalLengthSec = SamplesToSeconds(StimulusLength, SampleRate);

  BuildParameterTable();
  for (ChannelRecord& c : Channels) ResetChannel(c);
  SweepBuffer.assign(static_cast<size_t>(SweepLength), 0.0);

  SetPalette();
  // The window comes from the user-interface layer; until it exists View stays null and every
  // page and graph step is skipped.
}

PlugIn::~PlugIn() {
  // The save thread reads the recordings and impulse responses released below.
  JoinSaveThread();
  Plan.Release();
  dsp::ReleaseMlsRegister(Mls);
  dsp::ReleasePinkNoiseRows(PinkNoise);
  // The window belongs to the plug-in object.
  std::unique_ptr<PlugInView> window(View);
  View = nullptr;
}

void PlugIn::JoinSaveThread() {
  SaveCancel.store(true, std::memory_order_release);
  if (SaveThread.joinable()) SaveThread.join();
  SaveCancel.store(false, std::memory_order_release);
  RunComplete.store(0, std::memory_order_release);
}

void PlugIn::BuildDefaultPaths() {
  const std::string folder = ProgramFolder();
  std::snprintf(IrPath, sizeof IrPath, "%s/IR.f64", folder.c_str());

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16], month[16], hour[16], minute[16], second[16];
  TwoDigits(day, local.tm_mday);
  TwoDigits(month, local.tm_mon + 1);
  TwoDigits(hour, local.tm_hour);
  TwoDigits(minute, local.tm_min);
  TwoDigits(second, local.tm_sec);
  std::snprintf(SessionPath, sizeof SessionPath, "%s/session_%s%s%4d_%s%s%s_%d.%s", folder.c_str(),
                day, month, local.tm_year + 1900, hour, minute, second, InstanceNumber, "ses");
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
  Release(c.PeriodBuffer);
  Release(c.ImpulseResponse);
  Release(c.ImpulseResponseView);
  Release(c.Scope);
}

// ---------------------------------------------------------------------------------------------
// Run lifecycle

void PlugIn::StartProcessing() {
  // A previous run's save thread reads the buffers this start replaces.
  JoinSaveThread();

  Running = 1;
  SaveBusy = 0;
  ExternalSaveBusy = 0;
  SaveDone = 0;
  NotifyHost(ParamSaveDone);

  if (RealTimeTabReady == 0 && Mode == ModeRealTime) {
    RealTimeTabReady = 1;
    if (View) View->EnableRealTimeResults();
  }

  ApplyRunningEnableRules(false);
  if (View) {
    View->RefreshTab(TabCalibration);
    View->RefreshTab(TabRealTime);
  }

  BlockOffset = 0;
  PeriodFill = 0;
  ProcessingStart = -1;
  PinFormat current{};
  CallHost(HostGetPinFormat, 0, reinterpret_cast<intptr_t>(&current));
  const int32_t blockLength = std::max(0, current.BlockLength);
  StimulusPosition = 0;
  SweepRepetition = 0;
  CapturePosition = 0;
  OutputWritePosition = 0;
  PeriodsDone = 0;
  BlocksConsumed = -99;
  Progress = 0.0;
  if (View) {
    View->SetProgress(0.0);
    View->SetRunIndicator(true);
  }

  if (Mode == ModeCalibration) {
    MakeScopes(ScopeLength);
    if (View) View->StartCalibrationGraph(ScopeLength, SampleRate);
  }
  if (Mode == ModeRealTime) {
    SilenceCountdown = InitialSilence;
    Plan.Release();
    if (Plan.Make(TransformLength)) {
      dsp::DesignBandLimitFilter(TransformLength, SampleRate, SweepLowFrequency,
                                 SweepHighFrequency, Plan.H.get(), Plan.Plan2N);
    }
    const int64_t wanted = static_cast<int64_t>(InitialSilence) + IoLatency + StimulusLength;
    RecordLength = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(blockLength, wanted), INT32_MAX));
    const size_t record = static_cast<size_t>(RecordLength);
    const size_t n = static_cast<size_t>(std::max(0, TransformLength));
    const size_t ir = static_cast<size_t>(std::max(0, IrLength));
    Release(OutputRecording);
    OutputRecording.assign(record, 0.0);
    OutputPeriod.assign(n, 0.0);
    for (int32_t i = 0; i < InputChannels; ++i) {
      ChannelRecord& c = Channels[i];
      Release(c.Recording);
      c.Recording.assign(record, 0.0);
      c.PeriodBuffer.assign(n, 0.0);
      Release(c.ImpulseResponse);
      c.ImpulseResponse.assign(ir, 0.0);
      Release(c.ImpulseResponseView);
      c.ImpulseResponseView.assign(ir, 0.0);
    }
    if (View) View->StartImpulseResponseGraph(IrLength, SampleRate, FullScale);
  } else {
    SilenceCountdown = -1;
  }

  OutputPower = 0.0;
  for (ChannelRecord& c : Channels) c.MeanSquare = 0.0;
  MakeBlockArrays(blockLength);

  switch (ActiveSignal) {
    case SignalMls:
      RebuildMlsRegister();
      break;
    case SignalPinkNoise:
      RebuildPinkNoiseRows();
      break;
    case SignalSweep:
      if (SweepDomain == 1) MakeFrequencyDomainSweep();
      break;
    default:
      break;
  }

  if (View) {
    View->SetIncrementalDrawing(true);
    if (Mode == ModeCalibration) View->StartTabTimer(TabCalibration);
    if (Mode == ModeRealTime) View->StartTabTimer(TabRealTime);
  }
}

void PlugIn::StopProcessing(void (*splCalibration)(PlugIn&)) {
  Running = 0;
  if (View) {
    View->SetIncrementalDrawing(false);
    View->StopTabTimers();
    View->SetRunIndicator(false);
  }
  ApplyRunningEnableRules(true);
  if (View) View->RefreshTab(TabRealTime);

  if (splCalibration) splCalibration(*this);

  if (View) View->RefreshTab(TabCalibration);
  Plan.Release();
  Release(OutputPeriod);
  for (ChannelRecord& c : Channels) Release(c.PeriodBuffer);
  dsp::ReleaseMlsRegister(Mls);
  dsp::ReleasePinkNoiseRows(PinkNoise);
  ReleaseBlockArrays();
  ReleaseScopes();
  if (View) View->ClearCalibrationGraph();
}

void PlugIn::SampleRateChanged(int32_t rate, int32_t kind) {
  if (kind != 1 || rate == HostSampleRate) return;
  const int32_t oldSum = LatencySum(HostInputLatency, HostOutputLatency);
  HostInputLatency = CallHost(HostGetLatency, 0, 1);
  HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  if (IoLatency == oldSum) SetIoLatency(LatencySum(HostInputLatency, HostOutputLatency));
  if (SampleRate == HostSampleRate) SetSampleRate(rate);
  HostSampleRate = rate;
}

void PlugIn::BlockLengthChanged(int32_t length, int32_t kind) {
  if (kind != 1 || length == HostBlockLength) return;
  HostBlockLength = length;
  const int32_t oldSum = LatencySum(HostInputLatency, HostOutputLatency);
  HostInputLatency = CallHost(HostGetLatency, 0, 1);
  HostOutputLatency = CallHost(HostGetLatency, 1, 1);
  if (IoLatency == oldSum) SetIoLatency(LatencySum(HostInputLatency, HostOutputLatency));
}

// ---------------------------------------------------------------------------------------------
// Generators and buffers

void PlugIn::MakeFrequencyDomainSweep() {
  LockProcessing();
  if (SampleRate >= 1) {
    Release(SweepBuffer);
    SweepBuffer.assign(static_cast<size_t>(SweepLength), 0.0);
    dsp::FftPlan* plan = Plan.Valid() ? &Plan.PlanN : nullptr;
    dsp::MakeFrequencyDomainSweep(SweepBuffer.data(), SweepLength, SweepLaw, SampleRate,
                                  OutputAmplitude, SweepFade != 0, plan);
    StimulusPosition = 0;
    SweepRepetition = 0;
  }
  UnlockProcessing();
}

void PlugIn::RebuildMlsRegister() {
  dsp::ReleaseMlsRegister(Mls);
  dsp::InitMlsRegister(Mls, MlsOrder);
}

int32_t PlugIn::PinkNoiseRowsForRate() const { return dsp::PinkNoiseRowCount(SampleRate); }

void PlugIn::RebuildPinkNoiseRows() {
  dsp::ReleasePinkNoiseRows(PinkNoise);
  dsp::InitPinkNoiseRows(PinkNoise, PinkNoiseRowsForRate(), UniformState);
}

int32_t PlugIn::ScopeLengthFor(int32_t signal) const {
  switch (signal) {
    case SignalPureTone:
      return SecondsToSamples(5.0 / ToneFrequency, SampleRate, kMaxScopeLength);
    case SignalMls:
    case SignalPinkNoise:
      return SecondsToSamples(0.005, SampleRate, kMaxScopeLength);
    default:
      return SecondsToSamples(5.0, SampleRate, kMaxScopeLength);
  }
}

void PlugIn::MakeScopes(int32_t length) {
  const size_t n = static_cast<size_t>(std::max(0, length));
  // A new scope starts its ring at place 0 with no values written yet.
  for (int32_t i = 0; i < InputChannels; ++i) {
    Channels[i].Scope.assign(n, 0.0);
    Channels[i].ScopeState.store(0, std::memory_order_release);
  }
  OutputScope.assign(n, 0.0);
  OutputScopeState.store(0, std::memory_order_release);
}

void PlugIn::ReleaseScopes() {
  for (ChannelRecord& c : Channels) Release(c.Scope);
  Release(OutputScope);
}

void PlugIn::MakeBlockArrays(int32_t length) {
  const size_t n = static_cast<size_t>(std::max(0, length));
  InputBlock.assign(n, 0.0);
  OutputBlock.assign(n, 0.0);
  MeterScratch.assign(n, 0.0);
  BlockLength = static_cast<int32_t>(n);
}

void PlugIn::ReleaseBlockArrays() {
  Release(InputBlock);
  Release(OutputBlock);
  Release(MeterScratch);
  BlockLength = 0;
}

void PlugIn::UpdateMaxIrLength() {
  MaxIrLength = std::min(std::max(0, TransformLength) / 2, kMaxIrLengthLimit);
  if (IrLength > MaxIrLength) SetIrLength(MaxIrLength);
}
