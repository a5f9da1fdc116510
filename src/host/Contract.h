// What the plug-in and its host agree on beyond the binary records of Abi.h: the parameter ids,
// the signal and mode codes the parameters carry, the parameter table (every id's name, kind of
// value, range, default, option labels and the modes it is registered in), and the saved state as
// one table of fields. The plug-in builds its descriptors from the parameter table; the stand-in
// host, its validator, the tests and the LV2 description read values through it, so a value is
// never read into a buffer of another size. SaveState and LoadState walk the state table.
#pragma once

#include "host/Abi.h"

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

// ---- Parameter table ----

// How a parameter's value travels through SetParameter and GetParameter.
enum class ValueKind : int32_t {
  Int32,           // one 4-byte integer (the int, switch and option-list parameters)
  Double,          // one 8-byte double
  ChannelDoubles,  // one double per input channel ("Input Channel" of them, 1 to 8)
  DoubleArray,     // a fixed number of doubles (Elements)
  PinRecord,       // a PinFormat record
  Text,            // a zero-terminated text of at most TextRoom bytes with the zero (a path)
};

// Where a parameter's default comes from when it is not a fixed number.
enum class DefaultRule : int32_t {
  Fixed,        // Default
  HostRate,     // the host's sample rate
  HalfRate,     // half the sample rate
  HostLatency,  // the sum of the host's input and output latencies
  Derived,      // computed from other settings (the stimulus length in seconds)
};

// Units of a value, for a host that shows them.
enum class ValueUnit : int32_t { None, Decibel, Hertz, Seconds, Samples };

constexpr int32_t kMaxChannels = 8;  // the range of "Input Channel"
constexpr int32_t TextRoom = 261;    // a path's room, the terminating zero included

// The modes a parameter is registered in, as bits (1 << ModeCode).
constexpr uint8_t InCalibration = 1 << ModeCalibration, InRealTime = 1 << ModeRealTime,
                  InOffline = 1 << ModeOffline, InEveryMode = InCalibration | InRealTime | InOffline;

// What a host may do with a parameter, and how its descriptor is made.
enum ParameterFlags : uint8_t {
  Readable = 1,   // GetParameter answers it
  Writable = 2,   // SetParameter takes it (without: read only)
  Counting = 4,   // an Int32 that counts (not a code or a switch)
  RangeAux = 8,   // its descriptor carries a range record
  Live = 16,      // its setter may act while processing runs (the others wait for the stop)
};
constexpr uint8_t ReadWrite = Readable | Writable;

struct OptionLabel {
  int32_t Value;
  const char* Text;
};

// One value of a DoubleArray parameter (or, for ChannelDoubles, the pattern of one channel's).
struct ElementInfo {
  const char* Symbol;  // a short lower-case identifier (a port symbol)
  const char* Label;   // a plain name for a host's list
  double Default;
  DefaultRule DefaultFrom;
};

struct ParameterInfo {
  int32_t Id;
  const char* Name;    // the host's name of the parameter
  const char* Symbol;  // a short lower-case identifier (a port symbol); a prefix for ChannelDoubles
  const char* Label;   // a plain name for a host's list of controls
  ValueKind Kind;
  int32_t DescriptorType;  // ParameterType of the descriptor (0: set only, no descriptor)
  // The values the setter keeps; where they follow the sample rate, the widest at rates from
  // 44100 to 192000 Hz (the setter then keeps less).
  double Min, Max;
  double Default;
  DefaultRule DefaultFrom;
  ValueUnit Unit;
  uint8_t Modes;       // where it is registered (0: never, the set-only ids)
  uint8_t Flags;       // ParameterFlags
  double Step;         // StepParameter's step, or 0 when the id does not step
  const OptionLabel* Options = nullptr;  // option list, in the order the host shows it
  int32_t OptionCount = 0;
  const ElementInfo* Elements = nullptr;  // DoubleArray: its values; ChannelDoubles: the pattern
  int32_t ElementCount = 0;
  const char* const* SwitchTexts = nullptr;  // a switch's "ON" / "OFF" labels, when it has them
};

inline constexpr OptionLabel ModeOptions[] = {
    {ModeOffline, "Offline Identification"}, {ModeRealTime, "Real Time Identification"}, {ModeCalibration, "Calibration"}};
inline constexpr OptionLabel CalibrationSignalOptions[] = {
    {SignalMls, "MLS"}, {SignalPinkNoise, "Pink Noise"}, {SignalPureTone, "Pure Tone"}, {SignalSilence, "Silence"}};
inline constexpr OptionLabel IdentificationSignalOptions[] = {
    {SignalMls, "MLS"}, {SignalSweep, "Sweep"}, {SignalSilence, "Silence"}};
inline constexpr OptionLabel SweepLawOptions[] = {{0, "Linear Sweep"}, {1, "Logarithmic Sweep"}};
inline constexpr OptionLabel SweepDomainOptions[] = {{0, "Time Domain"}, {1, "Frequency Domain"}};
inline constexpr OptionLabel MlsRepetitionOptions[] = {{1, "1"}, {3, "3"}};
inline constexpr const char* MuteSwitchTexts[] = {"ON", "OFF"};
inline constexpr ElementInfo SweepLimitElements[] = {
    {"sweep_low", "Sweep Low Frequency", 10.0, DefaultRule::Fixed},
    {"sweep_high", "Sweep High Frequency", 0.0, DefaultRule::HalfRate}};
inline constexpr ElementInfo InputGainElement[] = {{"input_gain", "Input Gain", 0.0, DefaultRule::Fixed}};

template <std::size_t N>
constexpr int32_t CountOf(const OptionLabel (&)[N]) { return static_cast<int32_t>(N); }

// Every parameter id, the set-only ones last. The rows of ids 0 to 24 are at their id's index.
inline constexpr ParameterInfo ParameterTable[] = {
    {ParamPinType, "Pin Type", "pin_type", "Pin Type", ValueKind::PinRecord, ParamPinFormat, 0, 0, 0,
     DefaultRule::Fixed, ValueUnit::None, InEveryMode, ReadWrite | Live, 0},
    {ParamMute, "Mute", "mute", "Mute", ValueKind::Int32, ParamSwitch, 0, 1, 0, DefaultRule::Fixed, ValueUnit::None,
     InEveryMode, ReadWrite | Live, 0, nullptr, 0, nullptr, 0, MuteSwitchTexts},
    {ParamMode, "Mode", "mode", "Mode", ValueKind::Int32, ParamInt, 0, 2, ModeCalibration, DefaultRule::Fixed,
     ValueUnit::None, InEveryMode, ReadWrite, 0, ModeOptions, CountOf(ModeOptions)},
    {ParamInputChannel, "Input Channel", "input_channels", "Input Channels", ValueKind::Int32, ParamInt, 1,
     kMaxChannels, 1, DefaultRule::Fixed, ValueUnit::None, InEveryMode, ReadWrite | Counting | RangeAux, 0},
    {ParamInputGain, "Input Gain [dB]", "input_gain", "Input Gain", ValueKind::ChannelDoubles, ParamDoubleArray, -36,
     12, 0, DefaultRule::Fixed, ValueUnit::Decibel, 0, ReadWrite | Live, 0, nullptr, 0, InputGainElement, 1},
    {ParamOutputGain, "Output Gain [dB]", "output_gain", "Output Gain", ValueKind::Double, ParamDouble, -24, 0, -6,
     DefaultRule::Fixed, ValueUnit::Decibel, 0, ReadWrite | RangeAux | Live, 0.5},
    {ParamCalibrationSignal, "Calibration Signal", "calibration_signal", "Calibration Signal", ValueKind::Int32,
     ParamInt, 0, 4, SignalPureTone, DefaultRule::Fixed, ValueUnit::None, InCalibration, ReadWrite | Live, 0,
     CalibrationSignalOptions, CountOf(CalibrationSignalOptions)},
    {ParamToneFrequency, "Calib Tone Frequency [Hz]", "tone_frequency", "Tone Frequency", ValueKind::Double,
     ParamDouble, 80, 10000, 440, DefaultRule::Fixed, ValueUnit::Hertz, InCalibration, ReadWrite | RangeAux | Live, 0},
    {ParamSampleRate, "KORB Sample Rate", "sample_rate", "Sample Rate", ValueKind::Int32, ParamInt, 0, 192000, 0,
     DefaultRule::HostRate, ValueUnit::Hertz, InEveryMode, ReadWrite | Counting, 0},
    {ParamMlsOrder, "MLS Order", "mls_order", "MLS Order", ValueKind::Int32, ParamInt, 5, 20, 18, DefaultRule::Fixed,
     ValueUnit::None, InCalibration | InRealTime, ReadWrite | Counting | RangeAux, 0},
    {ParamIdentificationSignal, "Identification Signal", "identification_signal", "Identification Signal",
     ValueKind::Int32, ParamInt, 0, 4, SignalSweep, DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite, 0, IdentificationSignalOptions, CountOf(IdentificationSignalOptions)},
    {ParamSignalLength, "Identification Signal Len [sec]", "signal_length", "Signal Length", ValueKind::Double,
     ParamDouble, 0, 60, 0, DefaultRule::Derived, ValueUnit::Seconds, InRealTime, ReadWrite | RangeAux, 1.0},
    {ParamIrLength, "IR Length [sample]", "ir_length", "IR Length", ValueKind::Int32, ParamInt, 16, 65536, 8192,
     DefaultRule::Fixed, ValueUnit::Samples, InRealTime, ReadWrite | Counting | RangeAux, 0},
    {ParamIoLatency, "Input+Output Latency [sample]", "io_latency", "Input+Output Latency", ValueKind::Int32,
     ParamInt, 0, 1048576, 0, DefaultRule::HostLatency, ValueUnit::Samples, InRealTime, ReadWrite | Counting | RangeAux, 0},
    {ParamAverageFactor, "Identification Average Factor [0-1]", "average_factor", "Average Factor",
     ValueKind::Double, ParamDouble, 0, 1, 1, DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite | RangeAux | Live,
     0.05},
    {ParamSweepLaw, "Sweep", "sweep_law", "Sweep", ValueKind::Int32, ParamInt, 0, 1, 1, DefaultRule::Fixed,
     ValueUnit::None, InRealTime, ReadWrite, 0, SweepLawOptions, CountOf(SweepLawOptions)},
    {ParamSweepDomain, "Sweep Domain Generation", "sweep_domain", "Sweep Domain Generation", ValueKind::Int32,
     ParamInt, 0, 1, 0, DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite, 0, SweepDomainOptions,
     CountOf(SweepDomainOptions)},
    // 0 when not one sweep fits the 60 s a signal may last.
    {ParamSweepRepetitions, "Sweep Repetitions", "sweep_repetitions", "Sweep Repetitions", ValueKind::Int32,
     ParamInt, 0, 20, 3, DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite | Counting | RangeAux, 0},
    {ParamSweepLimits, "Sweep Time Freq Limit [Hz]", "sweep_limits", "Sweep Frequency Limits",
     ValueKind::DoubleArray, ParamDoubleArray, 1, 96000, 0, DefaultRule::Fixed, ValueUnit::Hertz, InRealTime, ReadWrite, 0, nullptr, 0, SweepLimitElements, 2},
    {ParamSweepLength, "Sweep Length [sample]", "sweep_length", "Sweep Length", ValueKind::Int32, ParamInt, 32,
     1048576, 16384, DefaultRule::Fixed, ValueUnit::Samples, InRealTime, ReadWrite | Counting, 0},
    {ParamSweepFade, "Sweep Freq Fade", "sweep_fade", "Sweep Frequency Fade", ValueKind::Int32, ParamSwitch, 0, 1, 1,
     DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite, 0},
    {ParamInitialSilence, "Initial Silence [sec]", "initial_silence", "Initial Silence", ValueKind::Double,
     ParamDouble, 0, 1048576.0 / 44100.0, 0.5, DefaultRule::Fixed, ValueUnit::Seconds, InRealTime, ReadWrite | RangeAux, 0.5},
    {ParamMlsRepetitions, "MLS Repetitions", "mls_repetitions", "MLS Repetitions", ValueKind::Int32, ParamInt, 1, 3,
     3, DefaultRule::Fixed, ValueUnit::None, InRealTime, ReadWrite | Live, 0, MlsRepetitionOptions,
     CountOf(MlsRepetitionOptions)},
    {ParamSaveDone, "Identification State: Done", "done", "Done", ValueKind::Int32, ParamSwitch, 0, 1, 0,
     DefaultRule::Fixed, ValueUnit::None, InRealTime, Readable, 0},
    {ParamFilterIrByBandPass, "Filter IR by BP", "filter_ir", "Filter IR by Band Pass", ValueKind::Int32,
     ParamSwitch, 0, 1, 1, DefaultRule::Fixed, ValueUnit::None, InRealTime | InOffline, ReadWrite | Live, 0},
    {ParamSavePathMode, "Save Path Mode", "save_path_mode", "Save Path Mode", ValueKind::Int32, 0, 0, 1, 0,
     DefaultRule::Fixed, ValueUnit::None, 0, Writable, 0},
    {ParamExternalSaveMode, "External Save Mode", "external_save_mode", "External Save Mode", ValueKind::Int32, 0, 0,
     4, 0, DefaultRule::Fixed, ValueUnit::None, 0, Writable, 0},
    {ParamExternalSaveFolder, "External Save Folder", "external_save_folder", "External Save Folder",
     ValueKind::Text, 0, 0, 0, 0, DefaultRule::Fixed, ValueUnit::None, 0, Writable, 0},
    {ParamFirstChannel, "First Channel Number", "first_channel", "First Channel Number", ValueKind::Int32, 0, 0,
     2147483647.0, 0, DefaultRule::Fixed, ValueUnit::None, 0, Writable | Counting, 0},
};

// The order in which a mode's parameters are listed; registration hands them over last first,
// the mode's own list before the common one.
inline constexpr int32_t CommonParameterList[] = {ParamMute, ParamPinType, ParamSampleRate, ParamInputChannel,
                                                  ParamMode};
inline constexpr int32_t CalibrationParameterList[] = {ParamCalibrationSignal, ParamToneFrequency, ParamMlsOrder};
inline constexpr int32_t RealTimeParameterList[] = {
    ParamIdentificationSignal, ParamInitialSilence, ParamSignalLength, ParamIrLength, ParamIoLatency, ParamMlsOrder,
    ParamMlsRepetitions, ParamSweepLength, ParamSweepRepetitions, ParamSweepDomain, ParamSweepLaw, ParamAverageFactor,
    ParamSweepLimits, ParamSweepFade, ParamSaveDone, ParamFilterIrByBandPass};
inline constexpr int32_t OfflineParameterList[] = {ParamFilterIrByBandPass};

// The table's row of an id, or null for an id the plug-in does not know.
constexpr const ParameterInfo* FindParameter(int32_t id) {
  if (id >= 0 && id < ParamCount) return &ParameterTable[id];
  for (const ParameterInfo& p : ParameterTable)
    if (p.Id == id) return &p;
  return nullptr;
}

// The bytes of a value of the parameter with `channels` input channels (the room a text takes).
constexpr std::size_t ValueBytes(const ParameterInfo& p, int32_t channels) {
  switch (p.Kind) {
    case ValueKind::Int32: return 4;
    case ValueKind::Double: return 8;
    case ValueKind::ChannelDoubles: return 8 * static_cast<std::size_t>(std::clamp<int32_t>(channels, 1, kMaxChannels));
    case ValueKind::DoubleArray: return 8 * static_cast<std::size_t>(p.ElementCount);
    case ValueKind::PinRecord: return sizeof(PinFormat);
    case ValueKind::Text: return TextRoom;
  }
  return 0;
}

// The text of an option value, or null when the parameter has no such option.
constexpr const char* OptionText(const ParameterInfo& p, int32_t value) {
  for (int32_t i = 0; i < p.OptionCount; ++i)
    if (p.Options[i].Value == value) return p.Options[i].Text;
  return nullptr;
}

namespace contract_detail {
template <std::size_t N>
constexpr bool ListedIn(const int32_t (&list)[N], int32_t id) {
  for (int32_t x : list)
    if (x == id) return true;
  return false;
}
// The modes of a row agree with the lists, and the rows of ids 0 to 24 sit at their index.
constexpr bool TableAgreesWithLists() {
  for (int32_t id = 0; id < ParamCount; ++id) {
    const ParameterInfo& p = ParameterTable[id];
    if (p.Id != id) return false;
    const bool common = ListedIn(CommonParameterList, id);
    const uint8_t modes = (common || ListedIn(CalibrationParameterList, id) ? InCalibration : 0) |
                          (common || ListedIn(RealTimeParameterList, id) ? InRealTime : 0) |
                          (common || ListedIn(OfflineParameterList, id) ? InOffline : 0);
    if (modes != p.Modes) return false;
  }
  return true;
}
}  // namespace contract_detail
static_assert(contract_detail::TableAgreesWithLists(), "the parameter table and the mode lists differ");

// ---- Rules of the plug-in that a host relies on ----

// An output gain below kOutputMuteBelowDb plays silence (the output amplitude is 0); an input gain
// below kInputMuteBelowDb mutes its channel (the linear gain is 0).
constexpr double kOutputMuteBelowDb = -23.0;
constexpr double kInputMuteBelowDb = -35.0;

// A single sweep (the sweep with one repetition) is deconvolved with the room's answer to its
// end: its run records the IR length beyond the stimulus, and cuts one period of both.
constexpr bool IsSingleSweepRun(int32_t signal, int32_t sweepRepetitions) {
  return signal == SignalSweep && sweepRepetitions == 1;
}

// The samples a real-time run records, from its sample counts: the initial silence, the IO
// latency, the stimulus and, after a single sweep, the IR length; never fewer than one block.
constexpr int64_t RunRecordLength(int32_t blockLength, int64_t initialSilence, int64_t ioLatency,
                                  int64_t stimulusLength, int32_t signal, int32_t sweepRepetitions,
                                  int32_t irLength) {
  const int64_t tail = IsSingleSweepRun(signal, sweepRepetitions) ? std::max<int32_t>(irLength, 0) : 0;
  return std::max<int64_t>(blockLength, initialSilence + ioLatency + stimulusLength + tail);
}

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
