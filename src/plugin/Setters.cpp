// The setters: one per host parameter id and the set-only ids. Each refuses what must not change
// during a run, clamps, recomputes what depends on it in a fixed order, replaces buffers the
// processing routine reads only inside the host's processing lock, updates the page control and
// tells the host.
//
// A NaN value changes nothing: it would pass every clamp and reach the sample counts.
#include "plugin/Numbers.h"
#include "plugin/PlugIn.h"

#include "dsp/Sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

inline bool Refused(const PlugIn& p) { return p.Running.Load() == 1; }

}  // namespace

void PlugIn::SetPinType(const PinFormat& record) {
  const int32_t bits = record.Format;
  const bool accepted =
      (bits & PinFloat64) ||
      ((bits & PinFormatValid) && (bits & (PinFloat64B | PinFloat32 | PinInt32 | PinInt16)));
  if (!accepted) return;
  PinFormat copy = record;
  LockProcessing();
  const int32_t inputs = GetInputPinCount();
  for (int32_t i = 0; i < inputs; ++i) {
    CallHost(HostSetInputPinFormat, i, reinterpret_cast<intptr_t>(&copy));
  }
  const int32_t outputs = GetOutputPinCount();
  for (int32_t i = 0; i < outputs; ++i) {
    CallHost(HostSetOutputPinFormat, i, reinterpret_cast<intptr_t>(&copy));
  }
  if (Running.Load() == 1) {
    ReleaseBlockArrays();
    MakeBlockArrays(record.BlockLength);
  }
  UnlockProcessing();
  NotifyHost(ParamPinType);
}

void PlugIn::SetMute(int32_t v) {
  if (v == Mute.Load()) return;
  Mute = v;
  if (View) View->SettingChanged(ParamMute);
  NotifyHost(ParamMute);
}

void PlugIn::SetMode(int32_t v) {
  if (Refused(*this) || v == Mode) return;
  // An unknown mode would leave the plug-in with no page and no parameter list.
  v = ClampInt(v, ModeCalibration, ModeOffline);
  RemoveParameters();
  Mode = v;
  if (v == ModeCalibration) ActiveSignal = CalibrationSignal;
  if (v == ModeRealTime) ActiveSignal = IdentificationSignal;
  RegisterParameters();
  if (View) View->SelectMode(v);
  NotifyHost(ParamMode);
}

void PlugIn::SetInputChannels(int32_t v) {
  if (Refused(*this) || v == InputChannels) return;
  v = ClampInt(v, 1, kMaxInputChannels);
  // A finished run's save thread reads the channel arrays released here.
  if (SaveThread.joinable()) JoinSaveThread();
  double kept[kMaxInputChannels] = {};
  const int32_t keep = std::min(InputChannels, v);
  for (int32_t i = 0; i < keep; ++i) kept[i] = Channels[i].InputGainDb;
  for (ChannelRecord& c : Channels) ResetChannel(c);
  InputChannels = v;
  Descriptors[ParamInputGain].Size = static_cast<int32_t>(sizeof(double)) * v;
  CallHost(HostUpdateParameter, 8, reinterpret_cast<intptr_t>(&Descriptors[ParamInputGain]));
  for (int32_t i = 0; i < keep; ++i) SetChannelGain(i, kept[i], true);
  PinFormat pinTemplate{};
  CallHost(HostGetPinTemplate, 0, reinterpret_cast<intptr_t>(&pinTemplate));
  CallHost(HostSetInputPins, v, reinterpret_cast<intptr_t>(&pinTemplate));
  NotifyHost(ParamInputChannel);
  if (View) {
    View->SettingChanged(ParamInputChannel);
    View->RefreshTab(Mode);
  }
}

void PlugIn::SetInputGains(const double* gainsDb) {
  if (!gainsDb) return;
  bool changed = false;
  for (int32_t i = 0; i < InputChannels; ++i) {
    if (std::isnan(gainsDb[i]) || gainsDb[i] == Channels[i].InputGainDb.Load()) continue;
    SetChannelGain(i, gainsDb[i], false);
    changed = true;
  }
  if (changed) NotifyHost(ParamInputGain);
}

void PlugIn::SetChannelGain(int32_t channel, double gainDb, bool notify) {
  if (channel < 0 || channel >= InputChannels || std::isnan(gainDb)) return;
  ChannelRecord& c = Channels[channel];
  if (gainDb == c.InputGainDb.Load()) return;
  gainDb = ClampDouble(gainDb, -36.0, 12.0);
  c.InputGainDb = gainDb;
  c.InputGain = gainDb < -35.0 ? 0.0 : std::pow(10.0, gainDb / 20.0);
  if (View) View->ChannelGainChanged(channel);
  if (notify) NotifyHost(ParamInputGain);
}

void PlugIn::SetOutputGain(double v) {
  if (std::isnan(v) || v == OutputGainDb.Load()) return;
  v = ClampDouble(v, -24.0, 0.0);
  OutputGainDb = v;
  OutputAmplitude = v < -23.0 ? 0.0 : std::pow(10.0, v / 20.0) * FullScale;
  if (View) View->SettingChanged(ParamOutputGain);
  NotifyHost(ParamOutputGain);
}

void PlugIn::SetCalibrationSignal(int32_t v) {
  if (v == CalibrationSignal) return;
  const bool running = Running.Load() == 1;
  CalibrationSignal = v;
  // The generators are shared with identification: during a real-time run they belong to it.
  const bool rebuild = !running || Mode == ModeCalibration;
  if (running && rebuild) LockProcessing();
  if (Mode == ModeCalibration) ActiveSignal = v;
  if (rebuild && v == SignalPinkNoise) RebuildPinkNoiseRows();
  if (rebuild && v == SignalMls) RebuildMlsRegister();
  if (running && rebuild) UnlockProcessing();
  // In another mode the identification rules decide the MLS order's enabled byte.
  if (Mode == ModeCalibration) ApplyCalibrationEnableRules();
  if (View) {
    View->SettingChanged(ParamCalibrationSignal);
    View->RefreshTab(TabCalibration);
  }
  NotifyHost(ParamCalibrationSignal);
  const int32_t length = ScopeLengthFor(v);
  if (length != ScopeLength) {
    if (running) {
      LockProcessing();
      ReleaseScopes();
      ScopeLength = length;
      MakeScopes(length);
      UnlockProcessing();
    } else {
      ScopeLength = length;
    }
  }
}

void PlugIn::SetToneFrequency(double v) {
  if (std::isnan(v) || v == ToneFrequency.Load()) return;
  v = ClampDouble(v, 80.0, std::min(static_cast<double>(SampleRate), 10000.0));
  ToneFrequency = v;
  if (Running.Load() == 1 && Mode == ModeCalibration && CalibrationSignal == SignalPureTone) {
    const int32_t length = ScopeLengthFor(SignalPureTone);
    if (length != ScopeLength) {
      LockProcessing();
      ReleaseScopes();
      ScopeLength = length;
      MakeScopes(length);
      UnlockProcessing();
    }
  }
  if (View) View->SettingChanged(ParamToneFrequency);
  NotifyHost(ParamToneFrequency);
}

void PlugIn::SetSampleRate(int32_t v, bool force) {
  if (!force && (Refused(*this) || v == SampleRate)) return;
  v = ClampInt(v, 0, kMaxSampleRate);
  SampleRate = v;
  const double half = v * 0.5;
  if (half < ToneFrequency.Load()) SetToneFrequency(half);
  if (half < SweepHighFrequency) {
    double limits[2] = {std::min(half, SweepLowFrequency), half};
    SetSweepLimits(limits);
  }
  SweepDuration = SamplesToSeconds(SweepLength, v);
  MaxSweepRepetitions = MaxRepetitionsForRate(v, SweepLength);
  SweepRepetitions = std::min(3, MaxSweepRepetitions);
  // The MLS duration follows the rate too, or the MLS setters would size the stimulus from the
  // old rate.
  MlsDuration = SamplesToSeconds(MlsLength, v);
  if (IdentificationSignal == SignalSweep) {
    StimulusLength = SweepLength * SweepRepetitions;
  } else if (IdentificationSignal == SignalMls) {
    StimulusLength = MlsLength * MlsRepetitions.Load();
  }
  SetSignalLength(SamplesToSeconds(StimulusLength, v), true);
  SetInitialSilence(SamplesToSeconds(InitialSilence, v), true);
  if (View) View->SettingChanged(ParamSampleRate);
  NotifyHost(ParamSampleRate);
}

void PlugIn::SetMlsOrder(int32_t v) {
  if ((Running.Load() == 1 && Mode == ModeRealTime) || v == MlsOrder) return;
  v = ClampInt(v, dsp::kMinMlsOrder, dsp::kMaxMlsOrder);
  const bool running = Running.Load() == 1;
  if (running) LockProcessing();
  MlsOrder = v;
  RebuildMlsRegister();
  if (running) UnlockProcessing();
  MlsLength = dsp::MlsLength(v);
  MlsDuration = SamplesToSeconds(MlsLength, SampleRate);
  if (IdentificationSignal == SignalMls) {
    Period = MlsLength;
    TransformLength = MlsLength + 1;
    UpdateMaxIrLength();
    SetSignalLength(MlsRepetitions.Load() * MlsDuration);
  }
  if (View) View->SettingChanged(ParamMlsOrder);
  NotifyHost(ParamMlsOrder);
}

void PlugIn::SetIdentificationSignal(int32_t v) {
  if (Refused(*this) || v == IdentificationSignal) return;
  IdentificationSignal = v;
  if (Mode == ModeRealTime) ActiveSignal = v;
  if (v == SignalMls) {
    RebuildMlsRegister();
    Period = MlsLength;
    TransformLength = MlsLength + 1;
    SetSignalLength(MlsRepetitions.Load() * MlsDuration);
  } else if (v == SignalSweep) {
    Period = SweepLength;
    TransformLength = SweepLength;
    SetSignalLength(SweepRepetitions * SweepDuration);
  }
  UpdateMaxIrLength();
  ApplyRealTimeEnableRules();
  if (View) {
    View->SettingChanged(ParamIdentificationSignal);
    View->RefreshTab(TabRealTime);
  }
  NotifyHost(ParamIdentificationSignal);
}

void PlugIn::SetSignalLength(double seconds, bool force) {
  if (std::isnan(seconds)) return;
  if (!force && (Refused(*this) || seconds == SignalLengthSec)) return;
  if (!force) seconds = ClampDouble(seconds, 0.0, kMaxSignalSeconds);
  StimulusLength = SecondsToSamples(seconds, SampleRate, kMaxSampleCount);
  SignalLengthSec = SamplesToSeconds(StimulusLength, SampleRate);
  if (View) View->SettingChanged(ParamSignalLength);
  NotifyHost(ParamSignalLength);
}

void PlugIn::SetIrLength(int32_t v) {
  if (Refused(*this) || v == IrLength) return;
  IrLength = std::min(std::max(v, 16), MaxIrLength);
  if (View) View->SettingChanged(ParamIrLength);
  NotifyHost(ParamIrLength);
}

void PlugIn::SetIoLatency(int32_t v) {
  if (Refused(*this) || v == IoLatency) return;
  IoLatency = ClampInt(v, 0, kMaxIoLatency);
  if (View) View->SettingChanged(ParamIoLatency);
  NotifyHost(ParamIoLatency);
}

void PlugIn::SetAverageFactor(double v) {
  if (std::isnan(v) || v == AverageFactor.Load()) return;
  AverageFactor = ClampDouble(v, 0.0, 1.0);
  if (View) View->SettingChanged(ParamAverageFactor);
  NotifyHost(ParamAverageFactor);
}

void PlugIn::SetSweepLaw(int32_t v) {
  if (Refused(*this) || v == SweepLaw) return;
  SweepLaw = v;
  if (SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepLaw);
  NotifyHost(ParamSweepLaw);
}

void PlugIn::SetSweepDomain(int32_t v) {
  if (Refused(*this) || v == SweepDomain) return;
  SweepDomain = v;
  SendEnabled(ParamSweepLimits, v == 0);
  SendEnabled(ParamSweepFade, v == 1);
  if (View) View->SettingChanged(ParamSweepDomain);
  if (v == 1) MakeFrequencyDomainSweep();
  NotifyHost(ParamSweepDomain);
}

void PlugIn::SetSweepRepetitions(int32_t v) {
  if (Refused(*this) || v == SweepRepetitions) return;
  SweepRepetitions = std::max(std::min(v, MaxSweepRepetitions), 1);
  if (IdentificationSignal == SignalSweep) SetSignalLength(SweepRepetitions * SweepDuration);
  if (View) View->SettingChanged(ParamSweepRepetitions);
  NotifyHost(ParamSweepRepetitions);
}

void PlugIn::SetSweepLimits(double limits[2], bool force) {
  if (!limits || (!force && Refused(*this))) return;
  bool changed = false;
  if (!std::isnan(limits[0]) && limits[0] != SweepLowFrequency) {
    if (!force) limits[0] = std::max(std::min(limits[0], SweepHighFrequency), 1.0);
    SweepLowFrequency = limits[0];
    changed = true;
  }
  if (!std::isnan(limits[1]) && limits[1] != SweepHighFrequency) {
    if (!force) limits[1] = std::max(std::min(limits[1], SampleRate * 0.5), SweepLowFrequency);
    SweepHighFrequency = limits[1];
    changed = true;
  }
  if (!changed) return;
  if (View) View->SettingChanged(ParamSweepLimits);
  NotifyHost(ParamSweepLimits);
}

void PlugIn::SetSweepLength(int32_t v) {
  if (Refused(*this) || v == SweepLength) return;
  v = std::min(v, kMaxSweepLength);
  const int32_t n = dsp::NextPowerOfTwo(std::max(v, 32));
  SweepLength = n;
  std::vector<double>(static_cast<size_t>(n), 0.0).swap(SweepBuffer);
  SweepDuration = SampleRate > 0 ? static_cast<double>(n) / SampleRate : 0.0;
  MaxSweepRepetitions = MaxRepetitionsForRate(SampleRate, n);
  if (SweepRepetitions > MaxSweepRepetitions) SetSweepRepetitions(MaxSweepRepetitions);
  if (IdentificationSignal == SignalSweep) {
    Period = n;
    TransformLength = n;
    UpdateMaxIrLength();
    SetSignalLength(SweepRepetitions * SweepDuration);
  }
  if (SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepLength);
  NotifyHost(ParamSweepLength);
}

void PlugIn::SetSweepFade(int32_t v) {
  if (Refused(*this) || v == SweepFade) return;
  SweepFade = v;
  if (SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepFade);
  NotifyHost(ParamSweepFade);
}

void PlugIn::SetInitialSilence(double seconds, bool force) {
  if (std::isnan(seconds)) return;
  if (!force && (Refused(*this) || seconds == InitialSilenceSec)) return;
  InitialSilence = SecondsToSamples(seconds, SampleRate, kMaxInitialSilence);
  InitialSilenceSec = SamplesToSeconds(InitialSilence, SampleRate);
  if (View) View->SettingChanged(ParamInitialSilence);
  NotifyHost(ParamInitialSilence);
}

void PlugIn::SetMlsRepetitions(int32_t v) {
  if (v == MlsRepetitions.Load()) return;
  if (v != 1 && v != 3) v = 3;
  MlsRepetitions = v;
  if (IdentificationSignal == SignalMls) SetSignalLength(v * MlsDuration);
  if (View) View->SettingChanged(ParamMlsRepetitions);
  NotifyHost(ParamMlsRepetitions);
}

void PlugIn::SetFilterIrByBandPass(int32_t v) {
  FilterIrByBandPass = v;
  if (View) View->SettingChanged(ParamFilterIrByBandPass);
  NotifyHost(ParamFilterIrByBandPass);
}

void PlugIn::SetSavePathMode(int32_t v) {
  if (Mode == ModeRealTime) {
    RealTimeSavePathMode = v;
    if (View) View->SetSavePathMode(TabRealTime, v);
  } else if (Mode == ModeOffline) {
    OfflineSavePathMode = v;
    if (View) View->SetSavePathMode(TabOffline, v);
  }
}

void PlugIn::SetExternalSaveMode(int32_t v) { ExternalSaveMode = v; }

void PlugIn::SetExternalSaveFolder(const char* s) {
  if (!s) return;
  // A longer folder is cut to its room; the text is data, never a format.
  std::snprintf(ExternalSaveFolder, sizeof ExternalSaveFolder, "%s", s);
}

void PlugIn::SetFirstChannel(int32_t v) {
  if (v == FirstIndex.Load()) return;
  FirstIndex = v;
  if (View) View->RebuildFileNameLine();
}

void PlugIn::SetSeparateFiles(int32_t v) {
  if (v == SeparateFiles.Load()) return;
  SeparateFiles = v;
  if (View) View->RebuildFileNameLine();
}
