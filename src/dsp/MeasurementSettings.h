// The settings of one measurement that its evaluation depends on, as one record: a real-time run
// is evaluated with them, a session stores them, and the offline computation of that session
// evaluates with the same record. The plug-in builds it from its settings in one place; the
// session header, the loaded session and the offline recording hold it rather than copies of its
// fields, so the real-time and the offline estimates cannot drift apart.
#pragma once

namespace dsp {

struct MeasurementSettings {
  int HostSampleType = 1;           // 2: 32-bit integer samples
  int SampleRate = 48000;           // Hz
  int Signal = 1;                   // identification signal: 0 MLS, 1 sweep, 4 silence
  int InitialSilence = 0;           // samples
  int StimulusLength = 0;           // samples played
  int IrLength = 16;                // samples per impulse response
  int IoLatency = 0;                // samples
  int BlockLength = 1024;           // block length of the recording host
  double AverageFactor = 1.0;       // a
  int MlsOrder = 18;                // m
  int MlsRepetitions = 3;           // 1 or 3
  int MlsLength = 262143;           // L = 2^m - 1
  int SweepLength = 16384;          // N
  int SweepRepetitions = 3;         // R
  int SweepDomain = 0;              // 1: built in the frequency domain, never band-limited
  int SweepLaw = 1;                 // 0 linear, 1 logarithmic
  double SweepLowFrequency = 10.0;  // band limits, Hz
  double SweepHighFrequency = 24000.0;
  int SweepFade = 1;
};

}  // namespace dsp
