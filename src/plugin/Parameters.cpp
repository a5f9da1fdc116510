// The host parameter table: the 25 descriptors with their auxiliary records and option cells, the
// parameter lists of each mode, registration and removal, the enable rules, reading, writing and
// stepping a value, and the saved state in the host project.
#include "plugin/Numbers.h"
#include "plugin/PlugIn.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <tuple>

namespace {

// Cuts a text that is too long to room - 1 characters and still ends it with a NUL. Passing src
// through "%s" keeps a percent sign in it from being read as a format.
void CopyText(char* dst, size_t room, const char* src) { std::snprintf(dst, room, "%s", src); }

// Copies bytes instead of assigning through a cast pointer, so out needs no particular alignment.
// The getters name T explicitly, which fixes the number of bytes written whatever the type of the
// settings field.
template <class T>
void Put(void* out, T v) {
  std::memcpy(out, &v, sizeof v);
}

// The counterpart of Put: reads exactly sizeof(T) bytes from an address of any alignment. T must
// be trivially copyable.
template <class T>
T Get(const void* in) {
  T v;
  std::memcpy(&v, in, sizeof v);
  return v;
}

}  // namespace

// Fills the descriptors and the auxiliary records they point to. The pointers lead into this
// object's own members, and RegisterParameters gives the host the descriptors' addresses, so none
// of these arrays may move while parameters are registered. It has to run before registration,
// which also needs the mode lists assigned at the end.
void PlugIn::BuildParameterTable() {
  // The option entries point at int cells that hold their values; entries of the same text and
  // value (the "MLS" of both signal lists) share one cell.
  std::array<const char*, std::tuple_size_v<decltype(OptionValues)>> cellText{};
  // cells counts the distinct values stored so far. entry runs on across all parameters, so each
  // list gets a contiguous stretch of OptionEntries: if the first list has 3 options it takes
  // entries 0 to 2, and the next one starts at 3.
  size_t cells = 0, entry = 0;
  for (const ParameterInfo& p : ParameterTable) {
    if (p.OptionCount == 0 || p.Id >= ParamCount) continue;
    OptionList& list = OptionLists[p.Id];
    list.Kind = 2;
    list.Size = static_cast<int32_t>(sizeof(OptionList));
    list.Count = p.OptionCount;
    list.First = &OptionEntries[entry];
    for (int32_t k = 0; k < p.OptionCount; ++k, ++entry) {
      const OptionLabel& o = p.Options[k];
      // A cell is shared only when both value and text agree; two options of value 1 with
      // different texts get two cells. If the search ends at c == cells, a new cell is made, so
      // OptionValues needs room for every distinct pair in the table.
      size_t c = 0;
      while (c < cells && !(OptionValues[c] == o.Value && std::strcmp(cellText[c], o.Text) == 0)) ++c;
      if (c == cells) {
        cellText[cells] = o.Text;
        OptionValues[cells++] = o.Value;
      }
      OptionEntry& e = OptionEntries[entry];
      CopyText(e.Text, sizeof e.Text, o.Text);
      e.Value = &OptionValues[c];
    }
  }

  MuteLabels.Kind = 4;
  MuteLabels.Size = static_cast<int32_t>(sizeof(SwitchLabels));
  CopyText(MuteLabels.On, sizeof MuteLabels.On, MuteSwitchTexts[0]);
  CopyText(MuteLabels.Off, sizeof MuteLabels.Off, MuteSwitchTexts[1]);

  for (ArrayInfo& a : ArrayInfos) {
    a = ArrayInfo{};
    a.Kind = 6;
    a.Size = static_cast<int32_t>(sizeof(ArrayInfo));
    a.Forty = 40;
  }

  size_t arrays = 0;
  for (int32_t id = 0; id < ParamCount; ++id) {
    // Here the row number serves as the id, while the loop above goes by p.Id. The rows of
    // ParameterTable must therefore stand in id order, starting at 0.
    const ParameterInfo& p = ParameterTable[id];
    ParameterDescriptor& d = Descriptors[id];
    d = ParameterDescriptor{};
    CopyText(d.Name, sizeof d.Name, p.Name);
    // Only the starting state: SendEnabled overwrites it in the descriptor whenever an enable rule
    // is applied.
    d.Enabled = (p.Flags & Writable) ? 1 : 0;
    d.Type = p.DescriptorType;
    d.Size = static_cast<int32_t>(ValueBytes(p, 1));
    d.Id = id;
    // A parameter gets at most one auxiliary record, and the order of the tests decides which:
    // options win over switch texts, those over an array, and a range comes last.
    if (p.OptionCount > 0) {
      d.Aux = &OptionLists[id];
    } else if (p.SwitchTexts) {
      d.Aux = &MuteLabels;
    } else if (p.DescriptorType == ParamDoubleArray) {
      // Array records are dealt out in id order, so ArrayInfos must hold one for each parameter
      // that reaches this branch.
      d.Aux = &ArrayInfos[arrays++];
    } else if ((p.Flags & RangeAux) && p.Kind == ValueKind::Int32) {
      // The upper bound stands before the lower one. Both are the limits of the 32-bit type, not
      // those of the parameter; a narrower range is a matter for the setter.
      IntRanges[id] = IntRange{1, static_cast<int32_t>(sizeof(IntRange)), 1, 2147483647.0, -2147483648.0};
      d.Aux = &IntRanges[id];
    } else if (p.Flags & RangeAux) {
      // The lower bound is -DBL_MAX, because DBL_MIN is the smallest positive normal value and
      // would shut out zero and all negative numbers.
      DoubleRanges[id] = DoubleRange{1, static_cast<int32_t>(sizeof(DoubleRange)), 1, DBL_MAX, -DBL_MAX};
      d.Aux = &DoubleRanges[id];
    }
  }

  CommonParameters.assign(std::begin(CommonParameterList), std::end(CommonParameterList));
  CalibrationParameters.assign(std::begin(CalibrationParameterList), std::end(CalibrationParameterList));
  RealTimeParameters.assign(std::begin(RealTimeParameterList), std::end(RealTimeParameterList));
  OfflineParameters.assign(std::begin(OfflineParameterList), std::end(OfflineParameterList));
}

// ---------------------------------------------------------------------------------------------
// Registration and enable rules

void PlugIn::RegisterParameters() {
  // Any mode other than real-time and offline gets the calibration list.
  const std::vector<int32_t>* own = &CalibrationParameters;
  if (Settings.Mode == ModeRealTime) own = &RealTimeParameters;
  if (Settings.Mode == ModeOffline) own = &OfflineParameters;

  // Used slots form an unbroken run at the front, followed by -1. Registration appends after that
  // run, and RemoveParameters relies on it when it stops at the first -1.
  size_t slot = 0;
  while (slot < RegisteredParameters.size() && RegisteredParameters[slot] != -1) ++slot;
  auto add = [&](int32_t id) {
    // An id the host already holds is not handed over twice (a repeated registration).
    for (size_t k = 0; k < slot; ++k) {
      // slot is captured by reference and grows with each addition, so this also catches an id
      // that stands in both the mode's list and the common one.
      if (RegisteredParameters[k] == id) return;
    }
    // With every slot taken the id is left out altogether, so the host never holds a parameter
    // that RemoveParameters could not find again.
    if (slot >= RegisteredParameters.size()) return;
    CallHost(HostAddParameter, 0, reinterpret_cast<intptr_t>(&Descriptors[id]));
    RegisteredParameters[slot++] = id;
  };
  // Both lists go to the host back to front, the mode's own before the common one: a list A, B, C
  // arrives as C, B, A.
  for (auto it = own->rbegin(); it != own->rend(); ++it) add(*it);
  for (auto it = CommonParameters.rbegin(); it != CommonParameters.rend(); ++it) add(*it);

  if (Settings.Mode == ModeCalibration) {
    ApplyCalibrationEnableRules();
    if (View) View->RefreshTab(TabCalibration);
  } else if (Settings.Mode == ModeRealTime) {
    ApplyRealTimeEnableRules();
    if (View) View->RefreshTab(TabRealTime);
  }
}

// Takes back what RegisterParameters handed over. Each slot holds an id, which has to reach the
// host before the slot is overwritten with -1; afterwards a new registration starts at slot 0.
void PlugIn::RemoveParameters() {
  for (int32_t& slot : RegisteredParameters) {
    if (slot == -1) break;
    CallHost(HostRemoveParameter, slot, 0);
    slot = -1;
  }
}

// Stores the state in the descriptor before passing the descriptor's address, so the host finds
// the new value there and a later registration carries it as well. Ids outside the table are
// ignored.
void PlugIn::SendEnabled(int32_t id, bool enabled) {
  if (id < 0 || id >= ParamCount) return;
  Descriptors[id].Enabled = enabled ? 1 : 0;
  CallHost(HostUpdateParameter, 2, reinterpret_cast<intptr_t>(&Descriptors[id]));
}

// With a calibration signal other than pure tone or MLS, both parameters are disabled.
void PlugIn::ApplyCalibrationEnableRules() {
  SendEnabled(ParamToneFrequency, Settings.CalibrationSignal == SignalPureTone);
  SendEnabled(ParamMlsOrder, Settings.CalibrationSignal == SignalMls);
}

// Sets each signal-dependent parameter either way, so nothing is left over from the signal chosen
// before. With a sweep in domain 1, for example, the sweep sizes and the fade are enabled, while
// the limits, the MLS parameters and the signal length are disabled.
void PlugIn::ApplyRealTimeEnableRules() {
  const int32_t s = Settings.IdentificationSignal;
  const int32_t d = Settings.SweepDomain;
  SendEnabled(ParamMlsOrder, s == SignalMls);
  SendEnabled(ParamMlsRepetitions, s == SignalMls);
  for (int32_t id : {ParamSweepLength, ParamSweepRepetitions, ParamSweepDomain, ParamSweepLaw,
                     ParamAverageFactor}) {
    SendEnabled(id, s == SignalSweep);
  }
  SendEnabled(ParamSweepLimits, s == SignalSweep && d == 0);
  SendEnabled(ParamSweepFade, s == SignalSweep && d == 1);
  SendEnabled(ParamSignalLength, s != SignalMls && s != SignalSweep);
}

// Called with false when a run starts and with true when it stops. It touches only parameters that
// suit the current signal and sweep domain, so the second call does not enable one that
// ApplyRealTimeEnableRules had turned off. That holds as long as signal and domain are the same at
// both calls. The average factor is not in the lists and keeps its state during a run.
void PlugIn::ApplyRunningEnableRules(bool enabled) {
  for (int32_t id : {ParamMode, ParamInputChannel, ParamSampleRate}) SendEnabled(id, enabled);
  if (Settings.Mode != ModeRealTime) return;
  const int32_t s = Settings.IdentificationSignal;
  const int32_t d = Settings.SweepDomain;
  for (int32_t id : {ParamIdentificationSignal, ParamInitialSilence, ParamIrLength,
                     ParamIoLatency}) {
    SendEnabled(id, enabled);
  }
  if (s == SignalSilence) SendEnabled(ParamSignalLength, enabled);
  if (s == SignalMls) {
    SendEnabled(ParamMlsOrder, enabled);
    SendEnabled(ParamMlsRepetitions, enabled);
  }
  if (s == SignalSweep) {
    for (int32_t id : {ParamSweepLength, ParamSweepRepetitions, ParamSweepDomain, ParamSweepLaw}) {
      SendEnabled(id, enabled);
    }
    if (d == 0) SendEnabled(ParamSweepLimits, enabled);
    if (d == 1) SendEnabled(ParamSweepFade, enabled);
  }
}

// ---------------------------------------------------------------------------------------------
// Values

void PlugIn::SetParameter(int32_t id, void* value) {
  // A null value is ignored. Otherwise value must point at as many bytes as the case for its id
  // reads, since no size comes with it.
  if (!value) return;
  switch (id) {
    case ParamPinType: SetPinType(Get<PinFormat>(value)); break;
    case ParamMute: SetMute(Get<int32_t>(value)); break;
    case ParamMode: SetMode(Get<int32_t>(value)); break;
    case ParamInputChannel: SetInputChannels(Get<int32_t>(value)); break;
    case ParamInputGain: {
      // Reads one double per current channel, so 16 bytes for two channels; the rest of the array
      // stays 0. InputChannels must not exceed kMaxInputChannels, or the copy would run past the
      // array.
      double gains[kMaxInputChannels] = {};
      std::memcpy(gains, value, sizeof(double) * static_cast<size_t>(Settings.InputChannels));
      SetInputGains(gains);
      break;
    }
    case ParamOutputGain: SetOutputGain(Get<double>(value)); break;
    case ParamCalibrationSignal: SetCalibrationSignal(Get<int32_t>(value)); break;
    case ParamToneFrequency: SetToneFrequency(Get<double>(value)); break;
    case ParamSampleRate: SetSampleRate(Get<int32_t>(value)); break;
    case ParamMlsOrder: SetMlsOrder(Get<int32_t>(value)); break;
    case ParamIdentificationSignal: SetIdentificationSignal(Get<int32_t>(value)); break;
    case ParamSignalLength: SetSignalLength(Get<double>(value)); break;
    case ParamIrLength: SetIrLength(Get<int32_t>(value)); break;
    case ParamIoLatency: SetIoLatency(Get<int32_t>(value)); break;
    case ParamAverageFactor: SetAverageFactor(Get<double>(value)); break;
    case ParamSweepLaw: SetSweepLaw(Get<int32_t>(value)); break;
    case ParamSweepDomain: SetSweepDomain(Get<int32_t>(value)); break;
    case ParamSweepRepetitions: SetSweepRepetitions(Get<int32_t>(value)); break;
    // For this id value is both input and output, so it must point at two writable doubles.
    // SetSweepLimits changes the local array in place.
    case ParamSweepLimits: {
      double limits[2];
      std::memcpy(limits, value, sizeof limits);
      SetSweepLimits(limits);
      std::memcpy(value, limits, sizeof limits);  // the limited values go back to the caller
      break;
    }
    case ParamSweepLength: SetSweepLength(Get<int32_t>(value)); break;
    case ParamSweepFade: SetSweepFade(Get<int32_t>(value)); break;
    case ParamInitialSilence: SetInitialSilence(Get<double>(value)); break;
    case ParamMlsRepetitions: SetMlsRepetitions(Get<int32_t>(value)); break;
    case ParamFilterIrByBandPass: SetFilterIrByBandPass(Get<int32_t>(value)); break;
    case ParamSavePathMode: SetSavePathMode(Get<int32_t>(value)); break;
    case ParamExternalSaveMode: SetExternalSaveMode(Get<int32_t>(value)); break;
    case ParamExternalSaveFolder: SetExternalSaveFolder(static_cast<const char*>(value)); break;
    case ParamFirstChannel: SetFirstChannel(Get<int32_t>(value)); break;
    default: break;  // id 23 and unknown ids
  }
}

// Returns 1 when a value was written. It returns 0 and leaves out untouched for a null pointer, an
// id outside the table, or one without a case here, such as the save folder, which can be set but
// not read.
int32_t PlugIn::GetParameter(int32_t id, void* out) {
  if (id < 0 || id >= ParamCount || !out) return 0;
  switch (id) {
    // The pin format is asked of the host on each read, not taken from the settings. Starting from
    // zeros gives a defined result even if the host fills nothing in.
    case ParamPinType: {
      PinFormat f{};
      CallHost(HostGetPinFormat, 0, reinterpret_cast<intptr_t>(&f));
      std::memcpy(out, &f, sizeof f);
      break;
    }
    case ParamMute: Put<int32_t>(out, Settings.Mute); break;
    case ParamMode: Put<int32_t>(out, Settings.Mode); break;
    case ParamInputChannel: Put<int32_t>(out, Settings.InputChannels); break;
    // out needs room for one double per current channel. The offset is counted in bytes, so
    // channel 2 lands at byte 16.
    case ParamInputGain: {
      auto* bytes = static_cast<unsigned char*>(out);
      for (int32_t i = 0; i < Settings.InputChannels; ++i) {
        Put<double>(bytes + sizeof(double) * i, Buffers.Channels[i].InputGainDb);
      }
      break;
    }
    case ParamOutputGain: Put<double>(out, Settings.OutputGainDb); break;
    case ParamCalibrationSignal: Put<int32_t>(out, Settings.CalibrationSignal); break;
    case ParamToneFrequency: Put<double>(out, Settings.ToneFrequency); break;
    case ParamSampleRate: Put<int32_t>(out, Settings.SampleRate); break;
    case ParamMlsOrder: Put<int32_t>(out, Settings.MlsOrder); break;
    case ParamIdentificationSignal: Put<int32_t>(out, Settings.IdentificationSignal); break;
    case ParamSignalLength: Put<double>(out, Settings.SignalLengthSec); break;
    case ParamIrLength: Put<int32_t>(out, Settings.IrLength); break;
    case ParamIoLatency: Put<int32_t>(out, Settings.IoLatency); break;
    case ParamAverageFactor: Put<double>(out, Settings.AverageFactor); break;
    case ParamSweepLaw: Put<int32_t>(out, Settings.SweepLaw); break;
    case ParamSweepDomain: Put<int32_t>(out, Settings.SweepDomain); break;
    case ParamSweepRepetitions: Put<int32_t>(out, Settings.SweepRepetitions); break;
    case ParamSweepLimits: {
      const double limits[2] = {Settings.SweepLowFrequency, Settings.SweepHighFrequency};
      std::memcpy(out, limits, sizeof limits);
      break;
    }
    case ParamSweepLength: Put<int32_t>(out, Settings.SweepLength); break;
    case ParamSweepFade: Put<int32_t>(out, Settings.SweepFade); break;
    case ParamInitialSilence: Put<double>(out, Settings.InitialSilenceSec); break;
    case ParamMlsRepetitions: Put<int32_t>(out, Settings.MlsRepetitions); break;
    // Reading this value has a side effect: a finished save in real-time mode also sets the
    // window's progress to 100 and turns its run indicator off. SaveDone is loaded once, so the
    // value reported and the one tested cannot differ.
    case ParamSaveDone: {
      const int32_t done = Saving.SaveDone;
      Put<int32_t>(out, done);
      if (done == 1 && Settings.Mode == ModeRealTime && View) {
        View->SetProgress(100.0);
        View->SetRunIndicator(false);
      }
      break;
    }
    case ParamFilterIrByBandPass: Put<int32_t>(out, Settings.FilterIrByBandPass); break;
    default: return 0;
  }
  return 1;
}

// On entry only the sign of *value counts, as the direction; on return it holds the stepped value.
// At a current gain of -6 and a step of 0.5, an input of 3 gives -5.5. The setting itself is not
// changed and the result is not limited here: it takes effect only through SetParameter.
int32_t PlugIn::StepParameter(int32_t a, int32_t b, int32_t id, double* value) {
  if (a != 2 || b != 1 || !value) return 0;
  const ParameterInfo* info = FindParameter(id);
  // A Step of 0 in the table marks a parameter that cannot be stepped.
  if (!info || info->Step == 0.0) return 0;
  const double step = info->Step;
  double current;
  switch (id) {
    case ParamOutputGain: current = Settings.OutputGainDb; break;
    case ParamSignalLength: current = Settings.SignalLengthSec; break;
    case ParamAverageFactor: current = Settings.AverageFactor; break;
    case ParamInitialSilence: current = Settings.InitialSilenceSec; break;
    default: return 0;
  }
  // Zero matches neither branch and comes back as 0, not as the current value.
  double v = *value;
  if (v > 0.0) {
    v = current + step;
  } else if (v < 0.0) {
    v = current - step;
  }
  // Repeated steps leave rounding residue: 0.3 lowered three times by 0.1 ends near -2.8e-17,
  // which would otherwise be passed on as a tiny negative number.
  if (std::fabs(v) < 1e-6) v = 0.0;
  *value = v;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Saved state

// The state as the stream holds it, from the current settings.
SavedState PlugIn::CurrentState() const {
  // Serves both directions: SaveState writes it out, and LoadState uses it for the starting
  // values. The stimulus length and the initial silence are taken as sample counts from Derived,
  // not as seconds, so they can be read back only together with a sample rate.
  SavedState s;
  s.Mode = Settings.Mode;
  s.InputChannels = Settings.InputChannels;
  s.Mute = Settings.Mute;
  s.SampleRate = Settings.SampleRate;
  s.CalibrationSignal = Settings.CalibrationSignal;
  s.OutputGainDb = Settings.OutputGainDb;
  for (int32_t i = 0; i < Settings.InputChannels && i < kMaxInputChannels; ++i)
    s.InputGainDb.push_back(Buffers.Channels[i].InputGainDb);
  s.ToneFrequency = Settings.ToneFrequency;
  s.MlsOrder = Settings.MlsOrder;
  s.MlsRepetitions = Settings.MlsRepetitions;
  s.AverageFactor = Settings.AverageFactor;
  s.SweepRepetitions = Settings.SweepRepetitions;
  s.SweepLength = Settings.SweepLength;
  s.SweepDomain = Settings.SweepDomain;
  s.SweepLaw = Settings.SweepLaw;
  s.SweepLow = Settings.SweepLowFrequency;
  s.SweepHigh = Settings.SweepHighFrequency;
  s.SweepFade = Settings.SweepFade;
  s.StimulusLength = Derived.StimulusLength;
  s.IrLength = Settings.IrLength;
  s.IoLatency = Settings.IoLatency;
  s.InitialSilence = Derived.InitialSilence;
  s.IdentificationSignal = Settings.IdentificationSignal;
  s.SeparateFiles = Save.SeparateFiles;
  s.FirstChannel = Save.FirstIndex;
  return s;
}

// Saving and loading walk the items through the same ForEachStateItem, which keeps their order and
// sizes in step. A change there alters what already saved projects are read as.
void PlugIn::SaveState() {
  SavedState s = CurrentState();
  ForEachStateItem(s, [this](const char*, void* value, std::size_t bytes) {
    CallHost(HostWriteState, static_cast<intptr_t>(bytes), reinterpret_cast<intptr_t>(value));
  });
}

// Reads all items into s first and applies them afterwards, for the most part through the setters,
// so stored values meet the same limits as those set by the host.
void PlugIn::LoadState() {
  // Each item starts with the current value: an item the host does not deliver keeps it. The
  // gains of channels beyond the current count start at 0.
  SavedState s = CurrentState();
  // The stored state may have more channels than the current one, so there must be room for the
  // largest count before the items are read.
  s.InputGainDb.resize(kMaxInputChannels, 0.0);
  ForEachStateItem(s, [this](const char*, void* value, std::size_t bytes) {
    CallHost(HostReadState, static_cast<intptr_t>(bytes), reinterpret_cast<intptr_t>(value));
  });

  // During a run the load changes only what the setters allow to change during a run: the rate
  // and the sweep limits, which a load otherwise applies without the refusal, keep the values
  // the processing routine is working with.
  const bool running = Run.Running.Load() == 1;
  SetMode(s.Mode);
  SetInputChannels(s.InputChannels);
  SetMute(s.Mute);
  // Assigned directly and this early because the conversions from samples to seconds below divide
  // by it. A stored 200000 is held to 192000; a rate of 0 passes, and SamplesToSeconds then yields
  // 0.
  if (!running) Settings.SampleRate = ClampInt(s.SampleRate, 0, kMaxSampleRate);
  SetCalibrationSignal(s.CalibrationSignal);
  SetOutputGain(s.OutputGainDb);
  SetInputGains(s.InputGainDb.data());
  SetToneFrequency(s.ToneFrequency);
  SetMlsOrder(s.MlsOrder);
  SetMlsRepetitions(s.MlsRepetitions);
  SetAverageFactor(s.AverageFactor);
  SetSweepRepetitions(s.SweepRepetitions);
  SetSweepLength(s.SweepLength);
  SetSweepDomain(s.SweepDomain);
  SetSweepLaw(s.SweepLaw);
  double limits[2] = {s.SweepLow, s.SweepHigh};
  SetSweepLimits(limits, !running);
  SetSweepFade(s.SweepFade);
  SetIrLength(s.IrLength);
  SetIoLatency(s.IoLatency);
  // The setter takes seconds while the state holds samples: 24000 at a rate of 48000 become 0.5 s.
  // During a run the division uses the rate that was kept.
  SetInitialSilence(SamplesToSeconds(s.InitialSilence, Settings.SampleRate));
  SetIdentificationSignal(s.IdentificationSignal);
  // Sweep and MLS get their stimulus length from their own sizes and repetitions, so the stored
  // one is applied just for silence. The test looks at the setting, not at s, because the setter
  // need not have accepted the stored signal.
  if (Settings.IdentificationSignal == SignalSilence) {
    SetSignalLength(SamplesToSeconds(s.StimulusLength, Settings.SampleRate));
  }
  // The IR length was applied against the longest IR of the signal selected before the load
  // (the sweep or MLS sizes loaded so far); the loaded signal may allow more. Applying it again
  // now that the loaded signal sets the sizes restores the stored length; it changes nothing
  // when the first application already did.
  SetIrLength(s.IrLength);
  SetSeparateFiles(s.SeparateFiles);
  SetFirstChannel(s.FirstChannel);
  // The direct assignment above went past the rate's setter; this passes the same rate through it
  // once the other settings are loaded. A running measurement kept its rate, so there is nothing
  // to pass on then.
  if (!running) SetSampleRate(Settings.SampleRate, true);
}
