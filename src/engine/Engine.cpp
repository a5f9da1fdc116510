// The processing routine: one call per audio block on the host's audio thread. It converts the
// input pins, meters them (calibration) or records them (real-time identification), makes one
// block of stimulus for the first output pin, cuts the recording into stimulus periods and hands
// each completed one to the estimation worker (which marks a finished run for the save thread),
// and reports progress.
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
#include "host/Abi.h"
#include "plugin/PlugIn.h"

namespace {

PinFormat* PinAt(PinFormat** pins, int i) { return pins ? pins[i] : nullptr; }

bool IsConnected(const PinFormat* pin) { return pin && pin->Samples; }

int CountOf(const PinFormat* pin) { return pin && pin->BlockLength > 0 ? pin->BlockLength : 0; }

int ArrayLength(const std::vector<double>& v) {
  return static_cast<int>(std::min<std::size_t>(v.size(), INT32_MAX));
}

// Copies a plain source of count values (a block array) into a vector at di, leaving out whatever
// falls outside it.
void CopyBlockInto(const double* src, int count, ZeroedDoubles& dst, int64_t di) {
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
void MakeStimulus(EngineState p, int count) {
  double* out = p.Buffers.OutputBlock.data();
  if (count <= 0) return;
  const double amplitude = p.Derived.OutputAmplitude;
  switch (p.Derived.ActiveSignal) {
    case SignalMls: {
      if (p.Settings.Mode == ModeRealTime) {
        int silence = p.Run.SilenceCountdown, position = p.Run.StimulusPosition;
        dsp::MlsIdentificationBlock(out, count, p.Run.Mls, silence, position, p.Derived.StimulusLength,
                                    amplitude);
        p.Run.SilenceCountdown = silence;
        p.Run.StimulusPosition = position;
      } else {
        for (int k = 0; k < count; ++k) out[k] = dsp::NextMlsSample(p.Run.Mls) * amplitude;
      }
      return;
    }
    case SignalSweep: {
      dsp::SweepParams sweep;
      sweep.Law = p.Settings.SweepLaw;
      sweep.SampleRate = p.Settings.SampleRate;
      sweep.LowFrequency = p.Settings.SweepLowFrequency;
      sweep.HighFrequency = p.Settings.SweepHighFrequency;
      sweep.Duration = p.Derived.SweepDuration;
      sweep.Amplitude = amplitude;
      const int N = p.Settings.SweepLength;
      const bool frequencyDomain = p.Settings.SweepDomain == 1;
      // A frequency-domain sweep plays SweepBuffer; one shorter than a sweep would be read past
      // its end, so it plays silence instead (the positions still move).
      const bool bufferFits = N > 0 && p.Buffers.SweepBuffer.size() >= static_cast<std::size_t>(N);
      const double* buffer = frequencyDomain && bufferFits ? p.Buffers.SweepBuffer.data() : nullptr;
      int silence = p.Run.SilenceCountdown, position = p.Run.StimulusPosition, repetition = p.Run.SweepRepetition;
      if (!frequencyDomain && bufferFits && p.Settings.Mode == ModeRealTime)
        TimeDomainSweepBlock(out, count, silence, position, repetition, N, p.Settings.SweepRepetitions,
                             p.Buffers.SweepBuffer.data(), sweep);
      else
        dsp::SweepIdentificationBlock(out, count, silence, position, repetition, N,
                                      p.Settings.SweepRepetitions, buffer, sweep);
      if (frequencyDomain && !bufferFits) dsp::Zero(out, count);
      p.Run.SilenceCountdown = silence;
      p.Run.StimulusPosition = position;
      p.Run.SweepRepetition = repetition;
      return;
    }
    case SignalPureTone: {
      int32_t q = p.Run.StimulusPosition;
      const double f = p.Settings.ToneFrequency;
      for (int k = 0; k < count; ++k) {
        out[k] = dsp::PureToneSample(q, f, p.Settings.SampleRate, amplitude);
        // The position would overflow after about half a day of tone; it starts again instead.
        q = q == INT32_MAX ? 0 : q + 1;
      }
      p.Run.StimulusPosition = q;
      return;
    }
    case SignalPinkNoise: {
      const double scale = 2.0 * amplitude;
      int32_t state = p.Run.UniformState;
      for (int k = 0; k < count; ++k) out[k] = dsp::NextPinkNoiseSample(p.Run.PinkNoise, state) * scale;
      p.Run.UniformState = state;
      return;
    }
    default:
      dsp::Zero(out, count);
      return;
  }
}

// Hands a filled period set to the estimation worker: the set's fields first, then its state
// with release order, which the worker finds on its next look. Nothing here waits, and nothing
// here enters the kernel: waking a sleeping thread costs the waker tens of microseconds on some
// machines, a good part of a short block.
void HandOver(EstimationWorker& worker, PeriodSet& set, int64_t start, int64_t length, int index, int channels,
              bool estimate, bool last, const dsp::PeriodSettings& settings) {
  set.Start = static_cast<int32_t>(start);
  set.Length = static_cast<int32_t>(length);
  set.Index = index;
  set.Channels = channels;
  set.Estimate = estimate;
  set.Last = last;
  set.Settings = settings;
  set.State.store(1, std::memory_order_release);
  worker.Filling = (worker.Filling + 1) % kPeriodSets;
}

// Cuts the recording into periods, from the initial silence plus the latency on, as far as it
// has been captured, and hands each completed period to the estimation worker: the last period
// goes to the worker in the call that records the last sample. The recording and the played
// output below the capture position are final (the output is stored IoLatency ahead of the
// input and the next call writes from there), so each period holds what it would hold cut any
// later; the worker reads it there, so the cut copies nothing. A period starts only in a set the
// worker has given back; until then the cut waits where it stands, and the first call after the
// set is back goes on to the capture. A complete recording that holds no sample beyond the
// silence and the latency ends the cut with one empty period, and the run completes instead of
// waiting for ever.
void CutPeriods(EngineState p) {
  const int channels = std::clamp(p.Settings.InputChannels, 0, kMaxInputChannels);
  const int64_t recordLength = p.Buffers.RecordLength;
  const int period = p.Buffers.CutLength;
  const int64_t base = static_cast<int64_t>(p.Derived.InitialSilence) + p.Settings.IoLatency;
  const int64_t captured = std::min<int64_t>(p.Run.CapturePosition, recordLength);
  const bool complete = p.Run.CapturePosition >= recordLength;
  int64_t cut = base + p.Run.CutOffset;
  const int64_t target = captured;
  // Only a recording that holds nothing beyond the silence and the latency puts the cut at or past
  // its end; once that recording is complete, the period is handed over as it stands.
  const bool emptyEnd = complete && cut >= recordLength;
  if (period <= 0 || (cut >= target && !emptyEnd)) return;
  int periodFill = p.Run.PeriodFill;
  bool end = false;

  int irLength = p.Settings.IrLength;
  const std::size_t n = static_cast<std::size_t>(std::max(0, p.Buffers.Plan.N));
  // The estimation transforms a period in place: its buffers have room for n/2 + 1 bins.
  bool buffersFit = p.Buffers.Plan.Valid() && static_cast<std::size_t>(period) <= n &&
                    p.Buffers.OutputPeriod.size() >= n + 2 && p.Buffers.InputPeriod.size() >= n + 2 &&
                    p.Buffers.OutputRecording.size() >= static_cast<std::size_t>(recordLength);
  for (int c = 0; c < channels; ++c) {
    irLength = std::min(irLength, ArrayLength(p.Buffers.Channels[c].ImpulseResponse));
    buffersFit = buffersFit && p.Buffers.Channels[c].Recording.size() >= static_cast<std::size_t>(recordLength);
  }
  const dsp::PeriodSettings settings = dsp::PeriodSettingsOf(
      MeasurementOf(p.Settings, p.Derived, p.Host),
      dsp::IsSingleSweep(p.Settings.IdentificationSignal, p.Settings.SweepRepetitions),
      p.Settings.FilterIrByBandPass != 0, p.Derived.FullScale, irLength);

  while (!end && (cut < target || emptyEnd)) {
    PeriodSet& set = p.Worker.Sets[static_cast<size_t>(p.Worker.Filling)];
    if (periodFill == 0 && set.State.load(std::memory_order_acquire) != 0) break;  // the worker holds it
    const int64_t step = emptyEnd ? period - periodFill : std::min<int64_t>(period - periodFill, target - cut);
    const int64_t m = std::min(step, recordLength - cut);
    end = cut + m >= recordLength;
    // The progress is written before the period is handed over: once the last period is, the
    // worker may estimate it and report 100 % at once, and a later write here would take the
    // 100 % back.
    if (p.Run.CapturePosition > recordLength) {
      if (p.Run.ProcessingStart < 0) p.Run.ProcessingStart = static_cast<int32_t>(cut);
      const int64_t start = p.Run.ProcessingStart;
      const double progress =
          recordLength > start
              ? ((cut - start) * kEvaluationProgressShare / static_cast<double>(recordLength - start) +
                 kCaptureProgressShare) * 100.0
              : 100.0;
      // 100 % is the worker's to report, once the last estimate is in.
      p.Run.Progress = std::min(progress, std::nextafter(100.0, 0.0));
    }
    cut += step;
    periodFill += static_cast<int>(step);
    if (periodFill == period || end) {
      // The period's recorded samples: all of it, or up to the end of the recording.
      const int64_t start = std::min(cut - periodFill, recordLength);
      const int64_t length = std::max<int64_t>(0, std::min(cut, recordLength) - start);
      periodFill = 0;
      const int index = p.Run.PeriodsDone;
      HandOver(p.Worker, set, start, length, index, channels, buffersFit, end, settings);
      p.Run.PeriodsDone = index + 1;
    }
  }
  p.Run.PeriodFill = periodFill;
  p.Run.CutOffset = static_cast<int32_t>(std::min<int64_t>(cut - base, INT32_MAX));
  p.Run.CutEnded = end ? 1 : 0;
}

}  // namespace

int32_t ProcessBlock(PlugIn& plugin, PinFormat** in, PinFormat** out) {
  const EngineState p(plugin);
  if (p.Settings.SampleRate < 1 || p.Settings.Mode == ModeOffline) return 1;

  PinFormat* outPin = PinAt(out, 0);
  if (p.Settings.Mute) {
    if (IsConnected(outPin)) engine::ClearPinSamples(*outPin, 0, CountOf(outPin));
    return 1;
  }

  const int channels = std::clamp(p.Settings.InputChannels, 0, kMaxInputChannels);
  const int inputRoom = ArrayLength(p.Buffers.InputBlock);
  const bool realTime = p.Settings.Mode == ModeRealTime;
  const int firstCount = CountOf(PinAt(in, 0));

  int lastConnected = 0;
  for (int i = 0; i < channels; ++i)
    if (IsConnected(PinAt(in, i))) lastConnected = i;

  for (int i = 0; i < channels; ++i) {
    ChannelRecord& ch = p.Buffers.Channels[i];
    const PinFormat* pin = PinAt(in, i);
    if (!IsConnected(pin)) {
      if (!realTime) engine::MeterUnconnected(ch);
      continue;
    }
    const int count = CountOf(pin);
    const int work = std::min(count, inputRoom);
    double* x = p.Buffers.InputBlock.data();
    engine::ReadPinSamples(*pin, x, work);
    dsp::MulC(ch.InputGain * ch.CalibrationGain, x, work);
    if (!realTime) {
      engine::MeterInput(p, ch, x, work, std::min(firstCount, inputRoom));
      continue;
    }
    const int capture = p.Run.CapturePosition;
    if (capture >= p.Buffers.RecordLength) continue;
    const int q = std::min(count, p.Buffers.RecordLength - capture);
    CopyBlockInto(x, std::min(q, work), ch.Recording, capture);
    if (i == lastConnected) {
      p.Run.Progress = std::min(capture * 100.0 / p.Buffers.RecordLength, 100.0) * kCaptureProgressShare;
      p.Run.CapturePosition = static_cast<int32_t>(
          std::min<int64_t>(static_cast<int64_t>(capture) + count, INT32_MAX));
    }
  }

  const int outCount = CountOf(outPin);
  const int outWork = std::min(outCount, ArrayLength(p.Buffers.OutputBlock));
  MakeStimulus(p, outWork);
  // A stimulus built from degenerate settings (a loaded state restores the sweep limits without
  // clamping) can fall below the smallest normal double. Such samples are silence; as subnormals
  // they would slow every later stage and reach the host, the recording and the estimation.
  double* stimulus = p.Buffers.OutputBlock.data();
  for (int k = 0; k < outWork; ++k)
    if (std::fabs(stimulus[k]) < std::numeric_limits<double>::min()) stimulus[k] = 0.0;

  if (!realTime) {
    engine::MeterOutput(p, outWork);
  } else {
    const int64_t write = p.Run.OutputWritePosition;
    const int64_t latency = p.Settings.IoLatency;
    if (write < p.Buffers.RecordLength - latency) {
      const int64_t q = std::min<int64_t>(outCount, p.Buffers.RecordLength - (latency + write));
      if (latency + write >= 0)
        CopyBlockInto(p.Buffers.OutputBlock.data(), static_cast<int>(std::min<int64_t>(q, outWork)),
                      p.Buffers.OutputRecording, latency + write);
    }
    p.Run.OutputWritePosition = p.Run.CapturePosition;
  }

  if (IsConnected(outPin)) {
    engine::WritePinSamples(*outPin, p.Buffers.OutputBlock.data(), outWork);
    engine::ClearPinSamples(*outPin, outWork, outCount - outWork);
  }

  // The worker marks the run complete once it has estimated the last period handed over here.
  if (realTime && p.Run.CutEnded == 0) CutPeriods(p);
  return 1;
}
