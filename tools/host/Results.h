// What a measurement left in its session folder, checked from outside the plug-in: the
// information file's header, the sizes of the recording files, the impulse-response files, and
// how close each measured response is to the room's true one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Contract.h"

namespace quellin::host {

// The header of a session folder's info.ses (the key "QUELLIN_SES_NUM", then 22 fields).
struct SessionInfo {
  int32_t HostSampleType = 0, SampleRate = 0, Channels = 0, Signal = 0, InitialSilence = 0;
  int32_t StimulusLength = 0, IrLength = 0, IoLatency = 0, BlockLength = 0;
  double AverageFactor = 0.0;
  int32_t MlsOrder = 0, MlsRepetitions = 0, MlsLength = 0, SweepLength = 0, SweepRepetitions = 0;
  int32_t SweepDomain = 0, SweepLaw = 0;
  double SweepLow = 0.0, SweepHigh = 0.0;
  int32_t SweepFade = 0, InputLength = 0, OutputLength = 0;
};
constexpr size_t SessionInfoBytes = 116;

// The stimulus a session's signal code stands for: "MLS", "sweep" or "silence".
const char* StimulusName(int signal);

// Reads info.ses; false with a reason when the file is missing, not 116 bytes or has another key.
bool ReadSessionInfo(const std::string& path, SessionInfo* info, std::string* error);

// Reads the header of a session file (the key "QUELLIN_SES", the same 22 fields, then the
// signals); false with a reason when the file is missing, has another key or is not as long as
// its counts say.
bool ReadSessionFileHeader(const std::string& path, SessionInfo* info, std::string* error);

// Reads a raw file of little-endian 64-bit floats; false when missing or not a whole number of them.
bool ReadDoubles(const std::string& path, std::vector<double>* values, std::string* error);

// What the host expects of the folder after a run.
struct Expectation {
  int Channels = 1;
  int FirstIndex = 0;
  int IrLength = 0;
  int SampleRate = 0;
  int BlockLength = 0;
  int IoLatency = 0;
  int Signal = 1;
  std::string SessionFile;  // when set, the session is this file (its path) in place of the folder's
};

struct FolderReport {
  bool Ok = false;
  SessionInfo Info;
  std::vector<std::string> Written;       // files that are there and of the right size
  std::vector<std::string> Problems;      // one line per file that is missing, wrong or unexpected
  std::vector<std::string> IrFiles;       // per channel
  std::vector<std::vector<double>> Irs;   // per channel, host scale
};

// Checks a session folder completely: info.ses, output.f64, input_ch<K>.f64 (or the session file
// in their place) and the impulse-response files with the sizes the header promises, and nothing
// else in it (the host adds its own files after the check).
FolderReport CheckSessionFolder(const std::string& folder, const Expectation& expected);

// The first index of a session folder's files: the lowest among its input files and per-channel
// responses (0 for none).
int FirstInputIndex(const std::string& folder);

// The input file and impulse-response file names for channel c of C from the first index.
std::string InputFileName(int channel, int firstIndex);
std::string IrFileName(int channel, int channels, int firstIndex);

// The largest magnitude each channel recorded, read from the session's input files (or from the
// session file when the expectation names one); the report must be a complete one.
std::vector<double> RecordedInputPeaks(const std::string& folder, const Expectation& expected,
                                       const FolderReport& report);

// Why a measured response is no result, or empty when it is one: a value that is not finite, or
// nothing but zeros.
std::string JudgeResponse(const std::vector<double>& response);

// Largest magnitude of a response and where it is.
struct Peak {
  double Value = 0.0;
  int64_t Index = 0;
};
Peak FindPeak(const std::vector<double>& response);

// A summary's line for one channel's response (without the line end): its number, file, length,
// peak, the peak's share of the scale (0 when the scale is 0) and where the peak is.
std::string ResponseSummary(int channel, const std::string& file, const std::vector<double>& response,
                            double scale, double sampleRate);

// Error of a measured response against the true one, in dB relative to the true one's energy:
// 10*log10(sum (measured/scale - truth[i - shift])^2 / sum truth[i - shift]^2) over the measured
// length. shift moves the truth later (a round trip the plug-in's latency did not take out).
double ResponseErrorDb(const std::vector<double>& measured, double scale, const std::vector<double>& truth,
                       int64_t shift);


// A measured response against the whole room it measured. OverRoom compares over the room and
// the response together: the part of the room beyond the response's length (after the shift)
// counts as missing, so a response too short for its room cannot look exact. OverResponse is
// ResponseErrorDb, over the response's length only; RoomLonger says the two differ in what they
// cover.
struct RoomError {
  double OverRoom = 0.0;
  double OverResponse = 0.0;
  bool RoomLonger = false;
};
RoomError ResponseErrorOverRoom(const std::vector<double>& measured, double scale, const std::vector<double>& truth,
                                int64_t shift);

// The summary's words for it: "error X dB against the room", with both figures when the room is
// longer than the response.
std::string RoomErrorText(const RoomError& e, size_t roomLength, size_t responseLength);

// The note for an IR length the plug-in limited below the one asked for, with the rule that set
// the limit: "note: IR length limited to N samples because ..." (and a line end).
std::string IrLengthLimitNote(int limited, int signal, int sweepLength, int mlsLength);

// The plug-in plays silence at an output gain below this (its output amplitude is then 0).
constexpr double MuteBelowDb = kOutputMuteBelowDb;

// The factor between a measured response in the host's scale and the room's taps: the full scale,
// for the sweep and the MLS alike; 0 for an MLS played at amplitude 0 (output gain below -23 dB),
// whose response is all zeros.
double ResponseScale(int signal, double fullScale, double outputGainDb);

}  // namespace quellin::host
