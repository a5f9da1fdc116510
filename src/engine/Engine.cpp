// The processing routine: one call per audio block on the host's audio thread. It converts the
// input pins, meters them (calibration) or records them (real-time identification), makes one
// block of stimulus for the first output pin, cuts the recording into stimulus periods, has each
// period estimated, reports progress and marks a finished run for the save thread.
//
// Nothing here allocates, locks, sleeps or touches a window: every array was made by
// StartProcessing, and values other threads read are atomics (progress, levels, counters).
//
// A pin that delivers more samples than the block arrays hold is worked on up to the arrays'
// length only: the rest of its input is not recorded or metered, and the rest of the output pin is
// written as silence. The positions still advance by the pin's own count, so the recording's time
// axis stays the host's.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/CalibrationSignals.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "dsp/Sweep.h"
#include "dsp/Vector.h"
#include "engine/Meters.h"
#include "engine/PinIo.h"
#include "engine/SharedViews.h"
#include "host/Abi.h"
#include "plugin/PlugIn.h"

namespace {

PinFormat* PinAt(PinFormat** pins, int i) { return pins ? pins[i] : nullptr; }

bool IsConnected(const PinFormat* pin) { return pin && pin->Samples; }

int CountOf(const PinFormat* pin) { return pin && pin->BlockLength > 0 ? pin->BlockLength : 0; }

int ArrayLength(const std::vector<double>& v) {
  return static_cast<int>(std::min<std::size_t>(v.size(), INT32_MAX));
}

// Copies count values from src[si..] to dst[di..], leaving out whatever falls outside either
// array.
void CopyInRange(const std::vector<double>& src, int64_t si, std::vector<double>& dst, int64_t di,
                 int64_t count) {
  int64_t lo = std::max<int64_t>({0, -si, -di});
  int64_t hi = std::min<int64_t>({count, static_cast<int64_t>(src.size()) - si,
                                  static_cast<int64_t>(dst.size()) - di});
  if (hi <= lo) return;
  std::memcpy(dst.data() + di + lo, src.data() + si + lo,
              sizeof(double) * static_cast<std::size_t>(hi - lo));
}

// The same for a plain source of count values (a block array) into a vector at di.
void CopyBlockInto(const double* src, int count, std::vector<double>& dst, int64_t di) {
  if (count <= 0 || di < 0 || di >= static_cast<int64_t>(dst.size())) return;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(dst.size()) - di);
  std::memcpy(dst.data() + di, src, sizeof(double) * static_cast<std::size_t>(n));
}

// The time-domain sweep of a real-time run, played like dsp::SweepIdentificationBlock but with
// each of the closed-form samples computed only once: the first repetition stores them, at unit
// amplitude, in `replay` (N doubles) and the later repetitions play them back from there. The
// output gain is applied as each sample is played, so a gain changed during the run acts at once
// as before, and every sample has the very value the closed form gives, at a third of the cost
// with three repetitions. A time-domain run has SweepBuffer to spare for this: it holds the
// frequency-domain sweep only, and that is synthesised anew before any run that plays it. The
// positions start every run at 0, so the first repetition is stored completely before a second
// one starts.
void TimeDomainSweepBlock(double* out, int count, int& silence, int& p, int& r, int N, int R,
                          double* replay, const dsp::SweepParams& sweep) {
  if (silence >= count) {
    dsp::Zero(out, count);
    silence -= count;
    return;
  }
  dsp::SweepParams unit = sweep;
  unit.Amplitude = 1.0;
  for (int i = 0; i < count; ++i) {
    if (silence > 0) {
      --silence;
      out[i] = 0.0;
      continue;
    }
    // The repetition this sample belongs to, as dsp::NextSweepSample will count it.
    const bool replaying = r >= 1 || (p >= N && r + 1 < R);
    const int at = p;
    const double v = dsp::NextSweepSample(p, r, N, R, replaying ? replay : nullptr, unit);
    if (!replaying && at < N && R > 0) replay[at] = v;
    out[i] = sweep.Amplitude * v;
  }
}

// One block of stimulus into OutputBlock[0 .. count-1], chosen by the active signal.
void MakeStimulus(PlugIn& p, int count) {
  double* out = p.OutputBlock.data();
  if (count <= 0) return;
  const double amplitude = p.OutputAmplitude;
  switch (p.ActiveSignal) {
    case SignalMls: {
      if (p.Mode == ModeRealTime) {
        int silence = p.SilenceCountdown, position = p.StimulusPosition;
        dsp::MlsIdentificationBlock(out, count, p.Mls, silence, position, p.StimulusLength,
                                    amplitude);
        p.SilenceCountdown = silence;
        p.StimulusPosition = position;
      } else {
        for (int k = 0; k < count; ++k) out[k] = dsp::NextMlsSample(p.Mls) * amplitude;
      }
      return;
    }
    case SignalSweep: {
      dsp::SweepParams sweep;
      sweep.Law = p.SweepLaw;
      sweep.SampleRate = p.SampleRate;
      sweep.LowFrequency = p.SweepLowFrequency;
      sweep.HighFrequency = p.SweepHighFrequency;
      sweep.Duration = p.SweepDuration;
      sweep.Amplitude = amplitude;
      const int N = p.SweepLength;
      const bool frequencyDomain = p.SweepDomain == 1;
      // A frequency-domain sweep plays SweepBuffer; one shorter than a sweep would be read past
      // its end, so it plays silence instead (the positions still move).
      const bool bufferFits = N > 0 && p.SweepBuffer.size() >= static_cast<std::size_t>(N);
      const double* buffer = frequencyDomain && bufferFits ? p.SweepBuffer.data() : nullptr;
      int silence = p.SilenceCountdown, position = p.StimulusPosition, repetition = p.SweepRepetition;
      if (!frequencyDomain && bufferFits && p.Mode == ModeRealTime)
        TimeDomainSweepBlock(out, count, silence, position, repetition, N, p.SweepRepetitions,
                             p.SweepBuffer.data(), sweep);
      else
        dsp::SweepIdentificationBlock(out, count, silence, position, repetition, N,
                                      p.SweepRepetitions, buffer, sweep);
      if (frequencyDomain && !bufferFits) dsp::Zero(out, count);
      p.SilenceCountdown = silence;
      p.StimulusPosition = position;
      p.SweepRepetition = repetition;
      return;
    }
    case SignalPureTone: {
      int32_t q = p.StimulusPosition;
      const double f = p.ToneFrequency;
      for (int k = 0; k < count; ++k) {
        out[k] = dsp::PureToneSample(q, f, p.SampleRate, amplitude);
        // The position would overflow after about half a day of tone; it starts again instead.
        q = q == INT32_MAX ? 0 : q + 1;
      }
      p.StimulusPosition = q;
      return;
    }
    case SignalPinkNoise: {
      const double scale = 2.0 * amplitude;
      int32_t state = p.UniformState;
      for (int k = 0; k < count; ++k) out[k] = dsp::NextPinkNoiseSample(p.PinkNoise, state) * scale;
      p.UniformState = state;
      return;
    }
    default:
      dsp::Zero(out, count);
      return;
  }
}

// Copies the impulse responses into their display copies, which the window thread reads while
// the estimation keeps rewriting the originals in place.
void PublishImpulseResponses(PlugIn& p, int channels, int irLength) {
  engine::BeginPublish(p.ImpulseResponseSequence);
  for (int c = 0; c < channels; ++c) {
    ChannelRecord& ch = p.Channels[c];
    const int n = std::min({irLength, ArrayLength(ch.ImpulseResponse),
                            ArrayLength(ch.ImpulseResponseView)});
    for (int i = 0; i < n; ++i)
      engine::PublishValue(ch.ImpulseResponseView.data(), static_cast<std::size_t>(i),
                          ch.ImpulseResponse[static_cast<std::size_t>(i)]);
  }
  engine::EndPublish(p.ImpulseResponseSequence);
}

// Cuts the next block of recording into periods and evaluates each completed one. Returns true
// when the cut reached the end of the recording in this call.
bool CutPeriods(PlugIn& p, int b) {
  const int channels = std::clamp(p.InputChannels, 0, kMaxInputChannels);
  const int64_t recordLength = p.RecordLength;
  const int period = p.Period;
  const int64_t base = static_cast<int64_t>(p.InitialSilence) + p.IoLatency;
  int blockOffset = p.BlockOffset;
  int periodFill = p.PeriodFill;
  const int blocksConsumed = p.BlocksConsumed;
  bool end = false;

  double* periodBuffers[kMaxInputChannels] = {};
  double* impulseResponses[kMaxInputChannels] = {};
  int irLength = p.IrLength;
  bool buffersFit = p.Plan.Valid() && period > 0 && period <= p.Plan.N &&
                    p.OutputPeriod.size() >= static_cast<std::size_t>(p.Plan.N);
  for (int c = 0; c < channels; ++c) {
    ChannelRecord& ch = p.Channels[c];
    buffersFit = buffersFit && ch.PeriodBuffer.size() >= static_cast<std::size_t>(p.Plan.N);
    periodBuffers[c] = ch.PeriodBuffer.data();
    impulseResponses[c] = ch.ImpulseResponse.data();
    irLength = std::min(irLength, ArrayLength(ch.ImpulseResponse));
  }
  dsp::PeriodSettings settings;
  settings.Signal = p.IdentificationSignal;
  settings.MlsRepetitions = p.MlsRepetitions;
  settings.SweepDomain = p.SweepDomain;
  settings.FilterIrByBandPass = p.FilterIrByBandPass != 0;
  settings.AverageFactor = p.AverageFactor;
  settings.FullScale = p.FullScale;
  settings.IrLength = irLength;

  while (blockOffset < b && !end && period > 0) {
    const int n = std::min(period - periodFill, b - blockOffset);
    const int64_t s = base + static_cast<int64_t>(blocksConsumed) * b + blockOffset;
    const int64_t m = std::min<int64_t>(n, recordLength - s);
    if (s + m >= recordLength) end = true;
    if (m > 0) {
      for (int c = 0; c < channels; ++c)
        CopyInRange(p.Channels[c].Recording, s, p.Channels[c].PeriodBuffer, periodFill, m);
      CopyInRange(p.OutputRecording, s, p.OutputPeriod, periodFill, m);
    }
    blockOffset += n;
    periodFill += n;
    if (periodFill == period || end) {
      periodFill = 0;
      int periodsDone = p.PeriodsDone;
      if (buffersFit) {
        const bool evaluated = dsp::IsPeriodEvaluated(settings, periodsDone);
        dsp::EvaluatePeriod(settings, p.OutputPeriod.data(), periodBuffers, impulseResponses,
                            channels, periodsDone, p.Plan);
        if (evaluated) PublishImpulseResponses(p, channels, irLength);
      } else {
        ++periodsDone;  // without the run's buffers there is nothing to estimate
      }
      p.PeriodsDone = periodsDone;
    }
    if (p.CapturePosition > recordLength) {
      if (p.ProcessingStart < 0) p.ProcessingStart = static_cast<int32_t>(s);
      const int64_t start = p.ProcessingStart;
      const double progress =
          recordLength > start ? ((s - start) * 0.25 / static_cast<double>(recordLength - start) +
                                  0.75) * 100.0
                               : 100.0;
      p.Progress = std::min(progress, 100.0);
    }
  }
  p.BlockOffset = 0;
  p.PeriodFill = periodFill;
  p.BlocksConsumed = end ? -99 : blocksConsumed + 1;
  return end;
}

}  // namespace

int32_t ProcessBlock(PlugIn& p, PinFormat** in, PinFormat** out) {
  if (p.SampleRate < 1 || p.Mode == ModeOffline) return 1;

  PinFormat* outPin = PinAt(out, 0);
  if (p.Mute) {
    if (IsConnected(outPin)) engine::ClearPinSamples(*outPin, 0, CountOf(outPin));
    return 1;
  }

  const int channels = std::clamp(p.InputChannels, 0, kMaxInputChannels);
  const int inputRoom = ArrayLength(p.InputBlock);
  const bool realTime = p.Mode == ModeRealTime;
  const int firstCount = CountOf(PinAt(in, 0));

  int lastConnected = 0;
  for (int i = 0; i < channels; ++i)
    if (IsConnected(PinAt(in, i))) lastConnected = i;

  for (int i = 0; i < channels; ++i) {
    ChannelRecord& ch = p.Channels[i];
    const PinFormat* pin = PinAt(in, i);
    if (!IsConnected(pin)) {
      if (!realTime) engine::MeterUnconnected(ch);
      continue;
    }
    const int count = CountOf(pin);
    const int work = std::min(count, inputRoom);
    double* x = p.InputBlock.data();
    engine::ReadPinSamples(*pin, x, work);
    dsp::MulC(ch.InputGain * ch.CalibrationGain, x, work);
    if (!realTime) {
      engine::MeterInput(p, ch, x, work, std::min(firstCount, inputRoom));
      continue;
    }
    const int capture = p.CapturePosition;
    if (capture >= p.RecordLength) continue;
    const int q = std::min(count, p.RecordLength - capture);
    CopyBlockInto(x, std::min(q, work), ch.Recording, capture);
    if (i == lastConnected) {
      // The evaluation opens once a full period lies beyond the silence and the latency, and once
      // a whole block does too (or the recording is complete): the cut takes one block of
      // recording per call and must never run ahead of what has been captured.
      const int64_t beyond =
          static_cast<int64_t>(capture) + q - (static_cast<int64_t>(p.InitialSilence) + p.IoLatency);
      const bool complete = static_cast<int64_t>(capture) + q >= p.RecordLength;
      if (beyond >= p.Period && (beyond >= firstCount || complete) && p.BlocksConsumed < 0)
        p.BlocksConsumed = 0;
      p.Progress = std::min(capture * 100.0 / p.RecordLength, 100.0) * 0.75;
      p.CapturePosition = static_cast<int32_t>(
          std::min<int64_t>(static_cast<int64_t>(capture) + count, INT32_MAX));
    }
  }

  const int outCount = CountOf(outPin);
  const int outWork = std::min(outCount, ArrayLength(p.OutputBlock));
  MakeStimulus(p, outWork);
  // A stimulus built from degenerate settings (a loaded state restores the sweep limits without
  // clamping) can fall below the smallest normal double. Such samples are silence; as subnormals
  // they would slow every later stage and reach the host, the recording and the estimation.
  double* stimulus = p.OutputBlock.data();
  for (int k = 0; k < outWork; ++k)
    if (std::fabs(stimulus[k]) < std::numeric_limits<double>::min()) stimulus[k] = 0.0;

  if (!realTime) {
    engine::MeterOutput(p, outWork);
  } else {
    const int64_t write = p.OutputWritePosition;
    const int64_t latency = p.IoLatency;
    if (write < p.RecordLength - latency) {
      const int64_t q = std::min<int64_t>(outCount, p.RecordLength - (latency + write));
      if (latency + write >= 0)
        CopyBlockInto(p.OutputBlock.data(), static_cast<int>(std::min<int64_t>(q, outWork)),
                      p.OutputRecording, latency + write);
    }
    p.OutputWritePosition = p.CapturePosition;
  }

  if (IsConnected(outPin)) {
    engine::WritePinSamples(*outPin, p.OutputBlock.data(), outWork);
    engine::ClearPinSamples(*outPin, outWork, outCount - outWork);
  }

  if (realTime && p.BlocksConsumed >= 0 && CutPeriods(p, firstCount)) {
    // The save thread waits for this; from here on the run writes no result array.
    p.RunComplete.store(p.ExternalSaveMode == 0 ? 1 : 2, std::memory_order_release);
  }
  return 1;
}
