// Command-line options of quellin-host: what each command takes, parsed into plain structs.
// A bad argument throws UsageError with a one-line reason (the program exits with status 2).
#pragma once

#include "drivers/PinWords.h"
#include "drivers/Room.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <functional>
#include <utility>
#include <vector>

namespace quellin::host {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown when a stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) stopped a command; it exits with
// 128 + the signal's number.
struct Interrupted : std::runtime_error {
  Interrupted(int signal, const std::string& what) : std::runtime_error(what), Signal(signal) {}
  int Signal;
};

// Options of `measure`. Plug-in settings are optional: absent ones keep the plug-in's defaults.
struct MeasureOptions {
  bool Help = false;
  std::string Driver = "loopback";  // loopback or jack
  std::string Out;                  // the session folder
  std::string Plugin;               // the plug-in library; default: libquellin.so beside the program
  std::string Project;              // host project file (restored before, written after)
  bool Wav = false;                 // --wav: also every response as a 32-bit float WAV file
  std::string Plot;                 // --plot FILE.png: a picture of one channel's response
  int PlotChannel = 1;              // --plot-channel K: which one (1 = the first)
  bool Replace = false;             // --replace: an --out that holds files is replaced
  std::string Session;              // --session: also the plug-in's session file, saved here

  // Plug-in settings.
  std::optional<int> Signal;        // 0 MLS, 1 sweep, 4 silence
  std::optional<int> SweepLength;
  std::optional<int> SweepLaw;      // 0 linear, 1 logarithmic
  std::optional<int> SweepDomain;   // 0 time, 1 frequency
  std::optional<int> SweepReps;
  std::optional<int> SweepFade;
  std::optional<std::pair<double, double>> SweepRange;
  std::optional<int> MlsOrder;
  std::optional<int> MlsReps;
  std::optional<double> SignalLength;
  std::optional<int> Channels;
  std::optional<int> IrLength;
  std::optional<double> InitialSilence;
  std::optional<int> Latency;
  std::optional<double> Average;
  std::optional<double> OutputGain;
  std::optional<int> BandPass;
  std::optional<int> FirstIndex;
  std::optional<int> Mute;          // --mute on|off: the plug-in's "Mute" (a project may set it)

  // The host and its drivers.
  std::optional<int> Rate;          // default 48000 on the loopback, the server's rate on JACK
  std::optional<int> Block;         // default 1024 on the loopback, the server's period on JACK
  std::optional<std::pair<int, int>> HostLatency;  // input, output
  int SampleType = 1;               // 1: 16-bit scale, 2: 32-bit scale
  hostdrivers::PinWord Pins = hostdrivers::PinWord::Float64;
  std::string Room = "builtin";
  bool RoomGiven = false;           // --room was given (on JACK: the room to compare against)
  hostdrivers::RoomShape Shape;     // --room-decay, --room-distortion
  double NoiseDbfs = -std::numeric_limits<double>::infinity();
  bool Progress = true;             // --no-progress silences the bar
  std::string Display;              // X11 display for the plug-in window; empty: headless

  // JACK.
  std::string Server;               // JACK server name; default: the usual one
  std::string ClientName = "quellin-host";
  std::string ConnectOut;           // port our output goes to
  std::vector<std::string> ConnectIn;  // ports feeding our inputs, in channel order
  double Timeout = 0.0;             // seconds; 0: derived from the run's length
};

struct ParamsOptions {
  bool Help = false;
  int Mode = -1;  // -1: the plug-in's current mode
  std::string Plugin;
  std::string Project;
  int Rate = 48000;
  int Block = 1024;
};

// Options of `room --jack`: the simulated room as a JACK client of its own.
struct RoomOptions {
  bool Help = false;
  bool Jack = false;
  std::string Room = "builtin";
  hostdrivers::RoomShape Shape;  // --room-decay, --room-distortion
  int Channels = 1;
  double NoiseDbfs = -std::numeric_limits<double>::infinity();
  std::string Server;
  std::string ClientName = "quellin-room";
  double Duration = 0.0;  // seconds to run; 0: until interrupted
  double Wait = 5.0;      // seconds to wait for the server to come up
};

// Options of `offline`: a session file evaluated again on the plug-in's offline page. Absent
// settings keep the session's own.
struct OfflineOptions {
  bool Help = false;
  std::string Session;
  std::string Out;
  std::string Plugin;
  bool Wav = false;
  bool Replace = false;
  std::optional<int> IrLength;
  std::optional<int> Latency;
  std::optional<double> InitialSilence;  // seconds
  std::optional<int> SweepReps;
  std::optional<double> Average;
};

// Options of `report`: the session's report, and the export of its recording.
struct ReportOptions {
  bool Help = false;
  std::string Session;
  std::string Plugin;
  int Export = -1;  // -1 none, 0 the recorded inputs, 1 the stimulus
  std::string Out;
  int FileType = 0;  // 1 to 6, from the extension of Out
  bool Interleaved = false;
  bool Replace = false;
};

// Options of `analyze`: the room-acoustic analysis of a response or a session.
struct AnalyzeOptions {
  bool Help = false;
  std::string File;           // IR.wav, IR_ch<K>.wav, a raw .f64, a session folder or a .ses file
  int Rate = 0;               // --rate: the raw file's rate
  double FullScale = 32768;   // --full-scale: the raw file's full scale (the host's 16-bit scale)
  int Channel = 0;            // --channel K: only the K-th channel (1 = the first); 0: all
  bool Third = false;         // --bands third
  int Smoothing = 6;          // --smoothing 1/N
  bool Distortion = false;
  std::string Csv, Json, PlotResponse, PlotDecay, PlotDistortion;
};

// argv[0] is the command's name ("measure", "params", "room").
MeasureOptions ParseMeasure(int argc, char** argv);
// The options of `measure` for another command (`gui`): its own flags beside them, and --out
// optional when `outRequired` is false.
MeasureOptions ParseMeasureFor(const std::string& command, int argc, char** argv, bool outRequired,
                               const std::vector<std::pair<std::string, std::function<void()>>>& flags);
ParamsOptions ParseParams(int argc, char** argv);
RoomOptions ParseRoom(int argc, char** argv);
OfflineOptions ParseOffline(int argc, char** argv);
AnalyzeOptions ParseAnalyze(int argc, char** argv);
ReportOptions ParseReport(int argc, char** argv);

const char* MeasureHelp();
const char* ParamsHelp();
const char* RoomHelp();
const char* OfflineHelp();
const char* ReportHelp();
const char* AnalyzeHelp();
const char* MainHelp();

// Runs one command: parses its options, prints its help when asked, runs it, and turns what it
// throws into the exit status with a one-line message ("quellin-host NAME: reason"): 2 for a bad
// argument, 1 for a failure, 128 + the signal when interrupted. Standard output is flushed first
// so the message comes after it.
template <class Parse, class Run>
int RunCommand(const char* name, int argc, char** argv, Parse parse, const char* help, Run run) {
  try {
    const auto options = parse(argc, argv);
    if (options.Help) {
      std::fputs(help, stdout);
      return 0;
    }
    return run(options);
  } catch (const UsageError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "quellin-host %s: %s\n", name, e.what());
    return 2;
  } catch (const Interrupted& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "quellin-host %s: %s\n", name, e.what());
    return 128 + e.Signal;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "quellin-host %s: %s\n", name, e.what());
    return 1;
  }
}

// Value parsers shared by the commands; each throws UsageError naming the option.
int ParseInt(const std::string& option, const std::string& text, long lo, long hi);
double ParseDouble(const std::string& option, const std::string& text);
bool ParseOnOff(const std::string& option, const std::string& text);

}  // namespace quellin::host
