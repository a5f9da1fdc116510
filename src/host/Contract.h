// What the plug-in and its host agree on beyond the binary records of Abi.h: the parameter ids,
// the signal and mode codes the parameters carry, and the saved state as one table of fields.
// The plug-in's SaveState and LoadState, the stand-in host, its validator and the tests all walk
// the same table, so the stream layout is written down once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Signal codes shared by ActiveSignal, "Calibration Signal" and "Identification Signal".
enum SignalCode : int32_t {
  SignalMls = 0,
  SignalSweep = 1,
  SignalPureTone = 2,
  SignalPinkNoise = 3,
  SignalSilence = 4,
};

// Mode codes ("Mode").
enum ModeCode : int32_t {
  ModeCalibration = 0,
  ModeRealTime = 1,
  ModeOffline = 2,
};

// Parameter ids of the host table and the set-only ids.
enum ParameterId : int32_t {
  ParamPinType = 0,
  ParamMute = 1,
  ParamMode = 2,
  ParamInputChannel = 3,
  ParamInputGain = 4,
  ParamOutputGain = 5,
  ParamCalibrationSignal = 6,
  ParamToneFrequency = 7,
  ParamSampleRate = 8,
  ParamMlsOrder = 9,
  ParamIdentificationSignal = 10,
  ParamSignalLength = 11,
  ParamIrLength = 12,
  ParamIoLatency = 13,
  ParamAverageFactor = 14,
  ParamSweepLaw = 15,
  ParamSweepDomain = 16,
  ParamSweepRepetitions = 17,
  ParamSweepLimits = 18,
  ParamSweepLength = 19,
  ParamSweepFade = 20,
  ParamInitialSilence = 21,
  ParamMlsRepetitions = 22,
  ParamSaveDone = 23,
  ParamFilterIrByBandPass = 24,
  ParamCount = 25,
  ParamSavePathMode = 50,
  ParamExternalSaveMode = 51,
  ParamExternalSaveFolder = 52,
  ParamFirstChannel = 53,
};

// ---- Saved state ----

// The values of a saved state. The stream holds them in the order of StateFields, as 4-byte
// integers and 8-byte doubles in the machine's byte order, with one input gain per channel.
struct SavedState {
  int32_t Mode = 0, InputChannels = 0, Mute = 0, SampleRate = 0, CalibrationSignal = 0;
  double OutputGainDb = 0;
  std::vector<double> InputGainDb;
  double ToneFrequency = 0;
  int32_t MlsOrder = 0, MlsRepetitions = 0;
  double AverageFactor = 0;
  int32_t SweepRepetitions = 0, SweepLength = 0, SweepDomain = 0, SweepLaw = 0;
  double SweepLow = 0, SweepHigh = 0;
  int32_t SweepFade = 0, StimulusLength = 0, IrLength = 0, IoLatency = 0, InitialSilence = 0;
  int32_t IdentificationSignal = 0, SeparateFiles = 0, FirstChannel = 0;
};

// One field of the stream: an integer, a double, or the input gains (a double per channel).
struct StateField {
  enum Kind { Int32, Double, Gains };
  const char* Name;
  Kind Type;
  int32_t SavedState::*Int = nullptr;
  double SavedState::*Real = nullptr;
};

inline const StateField StateFields[] = {
    {"Mode", StateField::Int32, &SavedState::Mode},
    {"Input Channel", StateField::Int32, &SavedState::InputChannels},
    {"Mute", StateField::Int32, &SavedState::Mute},
    {"KORB Sample Rate", StateField::Int32, &SavedState::SampleRate},
    {"Calibration Signal", StateField::Int32, &SavedState::CalibrationSignal},
    {"Output Gain", StateField::Double, nullptr, &SavedState::OutputGainDb},
    {"Input Gain", StateField::Gains},
    {"Calib Tone Frequency", StateField::Double, nullptr, &SavedState::ToneFrequency},
    {"MLS Order", StateField::Int32, &SavedState::MlsOrder},
    {"MLS Repetitions", StateField::Int32, &SavedState::MlsRepetitions},
    {"Average Factor", StateField::Double, nullptr, &SavedState::AverageFactor},
    {"Sweep Repetitions", StateField::Int32, &SavedState::SweepRepetitions},
    {"Sweep Length", StateField::Int32, &SavedState::SweepLength},
    {"Sweep Domain", StateField::Int32, &SavedState::SweepDomain},
    {"Sweep", StateField::Int32, &SavedState::SweepLaw},
    {"Sweep low limit", StateField::Double, nullptr, &SavedState::SweepLow},
    {"Sweep high limit", StateField::Double, nullptr, &SavedState::SweepHigh},
    {"Sweep Freq Fade", StateField::Int32, &SavedState::SweepFade},
    {"stimulus samples", StateField::Int32, &SavedState::StimulusLength},
    {"IR Length", StateField::Int32, &SavedState::IrLength},
    {"Latency", StateField::Int32, &SavedState::IoLatency},
    {"initial silence samples", StateField::Int32, &SavedState::InitialSilence},
    {"Identification Signal", StateField::Int32, &SavedState::IdentificationSignal},
    {"separate files", StateField::Int32, &SavedState::SeparateFiles},
    {"first channel", StateField::Int32, &SavedState::FirstChannel},
};

// How many input gains a stream holds for a channel count (the channel setter's range, 1 to 8).
constexpr int32_t StateGainCount(int32_t channels) { return std::clamp<int32_t>(channels, 1, 8); }

// Calls item(name, address, bytes) for every item of the stream in order. The gains come as many
// times as the InputChannels value says by the time they are reached (so a reader that fills
// `state` as it goes reads the count the stream holds); InputGainDb grows to that many, keeping
// what it holds.
template <class F>
void ForEachStateItem(SavedState& state, F&& item) {
  for (const StateField& f : StateFields) {
    switch (f.Type) {
      case StateField::Int32: item(f.Name, &(state.*f.Int), std::size_t{4}); break;
      case StateField::Double: item(f.Name, &(state.*f.Real), std::size_t{8}); break;
      case StateField::Gains: {
        const std::size_t n = static_cast<std::size_t>(StateGainCount(state.InputChannels));
        if (state.InputGainDb.size() < n) state.InputGainDb.resize(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) item(f.Name, &state.InputGainDb[i], std::size_t{8});
        break;
      }
    }
  }
}
