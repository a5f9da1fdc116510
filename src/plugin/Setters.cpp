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
#include <mutex>

namespace {

// A run is in progress only while Running holds exactly 1; any other value lets the setters
// through. Setters that skip this check, such as mute, gains and average factor, can also be
// changed while audio is processed.
inline bool Refused(const PlugIn& p) { return p.Run.Running.Load() == 1; }

}  // namespace

// Offers one format record to the host for all input pins and then all output pins. The 64-bit
// float bit is enough by itself; each other sample type also needs PinFormatValid, so a record
// with only PinInt16 set is dropped without a notification.
void PlugIn::SetPinType(const PinFormat& record) {
  const int32_t bits = record.Format;
  const bool accepted =
      (bits & PinFloat64) ||
      ((bits & PinFormatValid) && (bits & (PinFloat64B | PinFloat32 | PinInt32 | PinInt16)));
  if (!accepted) return;
  // The host receives the address of this copy, so anything it writes there does not reach the
  // caller's record.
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
  // During a run the block arrays must match the new block length, so they are released and made
  // again before the lock opens and processing can touch them. Outside a run they are left alone.
  if (Run.Running.Load() == 1) {
    ReleaseBlockArrays();
    MakeBlockArrays(record.BlockLength);
  }
  UnlockProcessing();
  NotifyHost(ParamPinType);
}

void PlugIn::SetMute(int32_t v) {
  if (v == Settings.Mute.Load()) return;
  Settings.Mute = v;
  if (View) View->SettingChanged(ParamMute);
  NotifyHost(ParamMute);
}

void PlugIn::SetMode(int32_t v) {
  if (Refused(*this) || v == Settings.Mode) return;
  // An unknown mode would leave the plug-in with no page and no parameter list.
  v = ClampInt(v, ModeCalibration, ModeOffline);
  // The old list is removed while Settings.Mode still holds the old mode. The new one is
  // registered only after the mode and the active signal are both in place.
  RemoveParameters();
  Settings.Mode = v;
  // Calibration and real-time each keep their own chosen signal, and entering the mode makes that
  // one active. Offline mode leaves ActiveSignal as it was.
  if (v == ModeCalibration) Derived.ActiveSignal = Settings.CalibrationSignal;
  if (v == ModeRealTime) Derived.ActiveSignal = Settings.IdentificationSignal;
  RegisterParameters();
  if (View) View->SelectMode(v);
  NotifyHost(ParamMode);
}

// Changes the channel count but carries the gains of the surviving channels across the reset.
// Going from 4 to 2 keeps the first two gains; going from 2 to 4 keeps two and leaves the new
// channels at their reset values.
void PlugIn::SetInputChannels(int32_t v) {
  if (Refused(*this) || v == Settings.InputChannels) return;
  v = ClampInt(v, 1, kMaxInputChannels);
  // A finished run's save thread reads the channel arrays released here.
  if (Saving.SaveThread.joinable()) JoinSaveThread();
  double kept[kMaxInputChannels] = {};
  const int32_t keep = std::min(Settings.InputChannels, v);
  for (int32_t i = 0; i < keep; ++i) kept[i] = Buffers.Channels[i].InputGainDb;
  for (ChannelRecord& c : Buffers.Channels) ResetChannel(c);
  // The count must be stored before the gains are restored, because SetChannelGain ignores an
  // index at or above it.
  Settings.InputChannels = v;
  // The gain parameter is an array of one double per channel, so 4 channels make 32 bytes where
  // double takes 8. The host gets the new size before the restored gains are announced.
  Descriptors[ParamInputGain].Size = static_cast<int32_t>(sizeof(double)) * v;
  CallHost(HostUpdateParameter, 8, reinterpret_cast<intptr_t>(&Descriptors[ParamInputGain]));
  for (int32_t i = 0; i < keep; ++i) SetChannelGain(i, kept[i], true);
  PinFormat pinTemplate{};
  CallHost(HostGetPinTemplate, 0, reinterpret_cast<intptr_t>(&pinTemplate));
  CallHost(HostSetInputPins, v, reinterpret_cast<intptr_t>(&pinTemplate));
  NotifyHost(ParamInputChannel);
  // Each page follows the channel count once (its buttons, strips, names and enabled states).
  if (View) View->SettingChanged(ParamInputChannel);
}

// Reads one value per current input channel, so the array must hold at least
// Settings.InputChannels entries. NaN and unchanged entries are skipped singly, and the host is
// told once for the whole batch instead of once per channel.
void PlugIn::SetInputGains(const double* gainsDb) {
  if (!gainsDb) return;
  bool changed = false;
  for (int32_t i = 0; i < Settings.InputChannels; ++i) {
    if (std::isnan(gainsDb[i]) || gainsDb[i] == Buffers.Channels[i].InputGainDb.Load()) continue;
    SetChannelGain(i, gainsDb[i], false);
    changed = true;
  }
  if (changed) NotifyHost(ParamInputGain);
}

// Stores both the decibel value and the linear factor derived from it. Pass notify as false when
// the caller announces a group of changes itself.
void PlugIn::SetChannelGain(int32_t channel, double gainDb, bool notify) {
  if (channel < 0 || channel >= Settings.InputChannels || std::isnan(gainDb)) return;
  ChannelRecord& c = Buffers.Channels[channel];
  if (gainDb == c.InputGainDb.Load()) return;
  gainDb = ClampDouble(gainDb, -36.0, 12.0);
  c.InputGainDb = gainDb;
  // Decibels become an amplitude factor: 0 dB gives 1, -20 dB gives 0.1 and the 12 dB ceiling
  // about 3.98. Below the mute threshold the factor is exactly 0, so the channel is silent and not
  // merely quiet.
  c.InputGain = gainDb < kInputMuteBelowDb ? 0.0 : std::pow(10.0, gainDb / 20.0);
  if (View) View->ChannelGainChanged(channel);
  if (notify) NotifyHost(ParamInputGain);
}

// The range ends at 0 dB, so this gain can only attenuate. Derive() runs after the store so that
// the derived values see the new gain.
void PlugIn::SetOutputGain(double v) {
  if (std::isnan(v) || v == Settings.OutputGainDb.Load()) return;
  v = ClampDouble(v, -24.0, 0.0);
  Settings.OutputGainDb = v;
  Derive();
  if (View) View->SettingChanged(ParamOutputGain);
  NotifyHost(ParamOutputGain);
}

// May be called during a run. The choice is always stored, but the generators are rebuilt only
// when no run is going or the mode is calibration; in a real-time run the new choice waits in
// Settings.
void PlugIn::SetCalibrationSignal(int32_t v) {
  if (v == Settings.CalibrationSignal) return;
  const bool running = Run.Running.Load() == 1;
  Settings.CalibrationSignal = v;
  // The generators are shared with identification: during a real-time run they belong to it.
  const bool rebuild = !running || Settings.Mode == ModeCalibration;
  // The active signal and its generator change under one lock, so processing cannot meet the new
  // signal with the old generator state.
  if (running && rebuild) LockProcessing();
  if (Settings.Mode == ModeCalibration) Derived.ActiveSignal = v;
  if (rebuild && v == SignalPinkNoise) RebuildPinkNoiseRows();
  if (rebuild && v == SignalMls) RebuildMlsRegister();
  if (running && rebuild) UnlockProcessing();
  // In another mode the identification rules decide the MLS order's enabled byte.
  if (Settings.Mode == ModeCalibration) ApplyCalibrationEnableRules();
  if (View) {
    View->SettingChanged(ParamCalibrationSignal);
    View->RefreshTab(TabCalibration);
  }
  NotifyHost(ParamCalibrationSignal);
  // The scope length depends on the signal. In a run the scopes are released and remade at the new
  // length under a second lock, taken after the first has been released; otherwise only the length
  // is recorded.
  const int32_t length = ScopeLengthFor(v);
  if (length != Derived.ScopeLength) {
    if (running) {
      LockProcessing();
      ReleaseScopes();
      Derived.ScopeLength = length;
      MakeScopes(length);
      UnlockProcessing();
    } else {
      Derived.ScopeLength = length;
    }
  }
}

void PlugIn::SetToneFrequency(double v) {
  if (std::isnan(v) || v == Settings.ToneFrequency.Load()) return;
  v = ClampDouble(v, 80.0, std::min(static_cast<double>(Settings.SampleRate), 10000.0));
  Settings.ToneFrequency = v;
  // The tone frequency affects the scope length only for the pure tone, so the scopes are resized
  // only when that tone is being played in a calibration run, and only if the length really
  // differs.
  if (Run.Running.Load() == 1 && Settings.Mode == ModeCalibration && Settings.CalibrationSignal == SignalPureTone) {
    const int32_t length = ScopeLengthFor(SignalPureTone);
    if (length != Derived.ScopeLength) {
      LockProcessing();
      ReleaseScopes();
      Derived.ScopeLength = length;
      MakeScopes(length);
      UnlockProcessing();
    }
  }
  if (View) View->SettingChanged(ParamToneFrequency);
  NotifyHost(ParamToneFrequency);
}

// With force set, the new rate is applied even if it equals the stored one or a run is going. The
// order matters: frequencies are brought under half the rate, then durations are derived, then
// lengths are converted, and the run sizes are measured last.
void PlugIn::SetSampleRate(int32_t v, bool force) {
  if (!force && (Refused(*this) || v == Settings.SampleRate)) return;
  v = ClampInt(v, 0, kMaxSampleRate);
  Settings.SampleRate = v;
  const double half = v * 0.5;
  if (half < Settings.ToneFrequency.Load()) SetToneFrequency(half);
  if (half < Settings.SweepHighFrequency) {
    // Both limits come down together so that low never ends above high. At 8000 Hz half the rate
    // is 4000, so 20 to 20000 becomes 20 to 4000, and 5000 to 20000 becomes 4000 to 4000.
    double limits[2] = {std::min(half, Settings.SweepLowFrequency), half};
    SetSweepLimits(limits);
  }
  // The durations follow the rate (the MLS's too, or the MLS setters would size the stimulus
  // from the old rate).
  Derive();
  // A rate change puts the repetitions back to 3, or to the derived maximum if that is lower; an
  // earlier choice is not kept.
  Settings.SweepRepetitions = std::min(3, Derived.MaxSweepRepetitions);
  // Forced, because the sample count has to be worked out again at the new rate even when the
  // seconds equal the stored value.
  SetSignalLength(SamplesToSeconds(SignalStimulusLength(), v), true);
  // The sample count held after Derive() is expressed in seconds at the new rate, for example
  // 24000 samples at 48000 Hz as 0.5 s. The setter then stores both forms.
  SetInitialSilence(SamplesToSeconds(Derived.InitialSilence, v), true);
  if (View) View->SettingChanged(ParamSampleRate);
  NotifyHost(ParamSampleRate);
  MeasureRunSizesAhead();
}

// Refused only in a real-time run. A calibration run may change the order, which is why the order
// and the register are replaced together under the lock.
void PlugIn::SetMlsOrder(int32_t v) {
  if ((Run.Running.Load() == 1 && Settings.Mode == ModeRealTime) || v == Settings.MlsOrder) return;
  v = ClampInt(v, dsp::kMinMlsOrder, dsp::kMaxMlsOrder);
  const bool running = Run.Running.Load() == 1;
  if (running) LockProcessing();
  Settings.MlsOrder = v;
  RebuildMlsRegister();
  if (running) UnlockProcessing();
  Derive();
  // Derive() has to come first, since the maximum response length and the MLS duration used here
  // are derived values.
  if (Settings.IdentificationSignal == SignalMls) {
    LowerIrLengthToMaximum();
    SetSignalLength(MlsPeriodsPlayed(Settings.MlsRepetitions.Load()) * Derived.MlsDuration);
  }
  if (View) View->SettingChanged(ParamMlsOrder);
  NotifyHost(ParamMlsOrder);
  MeasureRunSizesAhead();
}

void PlugIn::SetIdentificationSignal(int32_t v) {
  if (Refused(*this) || v == Settings.IdentificationSignal) return;
  Settings.IdentificationSignal = v;
  // Outside real-time mode the choice is only stored; SetMode makes it active when that mode is
  // entered.
  if (Settings.Mode == ModeRealTime) Derived.ActiveSignal = v;
  Derive();
  // MLS and sweep dictate the signal length from their repetitions and duration. For another
  // signal the present length stays.
  if (v == SignalMls) {
    RebuildMlsRegister();
    SetSignalLength(MlsPeriodsPlayed(Settings.MlsRepetitions.Load()) * Derived.MlsDuration);
  } else if (v == SignalSweep) {
    SetSignalLength(Settings.SweepRepetitions * Derived.SweepDuration);
  }
  LowerIrLengthToMaximum();
  ApplyRealTimeEnableRules();
  if (View) {
    View->SettingChanged(ParamIdentificationSignal);
    View->RefreshTab(TabRealTime);
  }
  NotifyHost(ParamIdentificationSignal);
  MeasureRunSizesAhead();
}

// Keeps the length in samples and in seconds in agreement. With force set, the run check, the
// equality check and the clamp in seconds are skipped, but the sample limit is still passed to the
// conversion.
void PlugIn::SetSignalLength(double seconds, bool force) {
  if (std::isnan(seconds)) return;
  if (!force && (Refused(*this) || seconds == Settings.SignalLengthSec)) return;
  if (!force) seconds = ClampDouble(seconds, 0.0, kMaxSignalSeconds);
  Derived.StimulusLength = SecondsToSamples(seconds, Settings.SampleRate, kMaxSampleCount);
  // The seconds are computed back from whole samples, so the stored value may differ slightly from
  // the request: 0.50001 s at 48000 Hz is 24000.48 samples, which is kept as 24000 samples and 0.5
  // s.
  Settings.SignalLengthSec = SamplesToSeconds(Derived.StimulusLength, Settings.SampleRate);
  if (View) View->SettingChanged(ParamSignalLength);
  NotifyHost(ParamSignalLength);
}

void PlugIn::SetIrLength(int32_t v) {
  if (Refused(*this) || v == Settings.IrLength) return;
  // The derived maximum is applied last, so it wins over the floor of 16 if the two conflict.
  Settings.IrLength = std::min(std::max(v, 16), Derived.MaxIrLength);
  if (View) View->SettingChanged(ParamIrLength);
  NotifyHost(ParamIrLength);
  MeasureRunSizesAhead();
}

void PlugIn::SetIoLatency(int32_t v) {
  if (Refused(*this) || v == Settings.IoLatency) return;
  Settings.IoLatency = ClampInt(v, 0, kMaxIoLatency);
  if (View) View->SettingChanged(ParamIoLatency);
  NotifyHost(ParamIoLatency);
}

void PlugIn::SetAverageFactor(double v) {
  if (std::isnan(v) || v == Settings.AverageFactor.Load()) return;
  Settings.AverageFactor = ClampDouble(v, 0.0, 1.0);
  if (View) View->SettingChanged(ParamAverageFactor);
  NotifyHost(ParamAverageFactor);
}

void PlugIn::SetSweepLaw(int32_t v) {
  if (Refused(*this) || v == Settings.SweepLaw) return;
  Settings.SweepLaw = v;
  // Only domain 1 uses a sweep prepared ahead, so only then must it be made again; in domain 0 the
  // law is just stored.
  if (Settings.SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepLaw);
  NotifyHost(ParamSweepLaw);
}

void PlugIn::SetSweepDomain(int32_t v) {
  if (Refused(*this) || v == Settings.SweepDomain) return;
  Settings.SweepDomain = v;
  // The two controls exclude each other: limits can be edited in domain 0, fade in domain 1.
  SendEnabled(ParamSweepLimits, v == 0);
  SendEnabled(ParamSweepFade, v == 1);
  if (View) View->SettingChanged(ParamSweepDomain);
  if (v == 1) MakeFrequencyDomainSweep();
  NotifyHost(ParamSweepDomain);
}

void PlugIn::SetSweepRepetitions(int32_t v) {
  if (Refused(*this) || v == Settings.SweepRepetitions) return;
  // The floor of 1 is applied last, so at least one sweep remains even if the derived maximum is
  // 0. With a maximum of 3, a request for 5 gives 3.
  Settings.SweepRepetitions = std::max(std::min(v, Derived.MaxSweepRepetitions), 1);
  if (Settings.IdentificationSignal == SignalSweep) SetSignalLength(Settings.SweepRepetitions * Derived.SweepDuration);
  if (View) View->SettingChanged(ParamSweepRepetitions);
  NotifyHost(ParamSweepRepetitions);
  MeasureRunSizesAhead();
}

// Clamped values are written back into the caller's array. With force set, neither the run check
// nor the clamping applies, so the caller must pass limits that are already in order.
void PlugIn::SetSweepLimits(double limits[2], bool force) {
  if (!limits || (!force && Refused(*this))) return;
  bool changed = false;
  if (!std::isnan(limits[0]) && limits[0] != Settings.SweepLowFrequency) {
    // The low limit is held against the high limit stored before this call, and the high limit
    // below against the new low one. From 20 to 20000 at 48000 Hz, a request of 500 and 300 ends
    // as 500 and 500.
    if (!force) limits[0] = std::max(std::min(limits[0], Settings.SweepHighFrequency), 1.0);
    Settings.SweepLowFrequency = limits[0];
    changed = true;
  }
  if (!std::isnan(limits[1]) && limits[1] != Settings.SweepHighFrequency) {
    if (!force) limits[1] = std::max(std::min(limits[1], Settings.SampleRate * 0.5), Settings.SweepLowFrequency);
    Settings.SweepHighFrequency = limits[1];
    changed = true;
  }
  if (!changed) return;
  if (View) View->SettingChanged(ParamSweepLimits);
  NotifyHost(ParamSweepLimits);
}

void PlugIn::SetSweepLength(int32_t v) {
  if (Refused(*this) || v == Settings.SweepLength) return;
  v = std::min(v, kMaxSweepLength);
  // The length is capped first, raised to at least 32 and then rounded up to a power of two, so
  // 1000 becomes 1024.
  const int32_t n = dsp::NextPowerOfTwo(std::max(v, 32));
  Settings.SweepLength = n;
  // Swapping in a fresh zeroed vector also gives back the old storage, which a resize to a shorter
  // length would keep.
  std::vector<double>(static_cast<size_t>(n), 0.0).swap(Buffers.SweepBuffer);
  Derive();
  // A longer sweep may allow fewer repetitions. The signal length is still set below, because the
  // sweep duration changes even when the repetitions do not.
  if (Settings.SweepRepetitions > Derived.MaxSweepRepetitions) SetSweepRepetitions(Derived.MaxSweepRepetitions);
  if (Settings.IdentificationSignal == SignalSweep) {
    LowerIrLengthToMaximum();
    SetSignalLength(Settings.SweepRepetitions * Derived.SweepDuration);
  }
  if (Settings.SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepLength);
  NotifyHost(ParamSweepLength);
  MeasureRunSizesAhead();
}

void PlugIn::SetSweepFade(int32_t v) {
  if (Refused(*this) || v == Settings.SweepFade) return;
  Settings.SweepFade = v;
  if (Settings.SweepDomain == 1) MakeFrequencyDomainSweep();
  if (View) View->SettingChanged(ParamSweepFade);
  NotifyHost(ParamSweepFade);
}

void PlugIn::SetInitialSilence(double seconds, bool force) {
  if (std::isnan(seconds)) return;
  if (!force && (Refused(*this) || seconds == Settings.InitialSilenceSec)) return;
  // There is no clamp in seconds here; the upper bound is passed to the conversion as a sample
  // count. The seconds are then computed back from the samples, as for the signal length.
  Derived.InitialSilence = SecondsToSamples(seconds, Settings.SampleRate, kMaxInitialSilence);
  Settings.InitialSilenceSec = SamplesToSeconds(Derived.InitialSilence, Settings.SampleRate);
  if (View) View->SettingChanged(ParamInitialSilence);
  NotifyHost(ParamInitialSilence);
}

void PlugIn::SetMlsRepetitions(int32_t v) {
  if (v == Settings.MlsRepetitions.Load()) return;
  // Only 1 and 3 are valid, and anything else becomes 3, including 0 and 2.
  if (v != 1 && v != 3) v = 3;
  Settings.MlsRepetitions = v;
  if (Settings.IdentificationSignal == SignalMls) SetSignalLength(MlsPeriodsPlayed(v) * Derived.MlsDuration);
  if (View) View->SettingChanged(ParamMlsRepetitions);
  NotifyHost(ParamMlsRepetitions);
}

void PlugIn::SetFilterIrByBandPass(int32_t v) {
  Settings.FilterIrByBandPass = v;
  if (View) View->SettingChanged(ParamFilterIrByBandPass);
  NotifyHost(ParamFilterIrByBandPass);
}

// Real-time and offline modes each remember their own path mode, and the current mode decides
// which one is set. In calibration mode the call does nothing.
void PlugIn::SetSavePathMode(int32_t v) {
  if (Settings.Mode == ModeRealTime) {
    Save.RealTimeSavePathMode = v;
    if (View) View->SetSavePathMode(TabRealTime, v);
  } else if (Settings.Mode == ModeOffline) {
    Save.OfflineSavePathMode = v;
    if (View) View->SetSavePathMode(TabOffline, v);
  }
}

void PlugIn::SetExternalSaveMode(int32_t v) { Save.ExternalSaveMode = v; }

void PlugIn::SetExternalSaveFolder(const char* s) {
  if (!s) return;
  // A longer folder is cut to its room.
  Save.Paths.SetExternalFolder(s);
}

// The index is part of the displayed file name, so the page rebuilds that line when it changes.
// The host is not notified here.
void PlugIn::SetFirstChannel(int32_t v) {
  if (v == Save.FirstIndex.Load()) return;
  Save.FirstIndex = v;
  if (View) View->RebuildFileNameLine();
}

void PlugIn::SetSeparateFiles(int32_t v) {
  if (v == Save.SeparateFiles.Load()) return;
  Save.SeparateFiles = v;
  if (View) View->RebuildFileNameLine();
}
