// `quellin-host measure`: one real-time identification through the plug-in, as a host runs it.
// The window thread (this one) loads the plug-in, sets its parameters, starts processing and
// waits, pumping the window system, until the plug-in reports "Identification State: Done"; the
// driver's audio thread calls the processing routine block by block; the plug-in's own save
// thread writes the session folder. Then the folder is checked from outside and summarised.
#include "Commands.h"
#include "HostRuntime.h"
#include "HostStream.h"
#include "Options.h"
#include "PrivateFiles.h"
#include "Progress.h"
#include "ResultFolder.h"
#include "Results.h"
#include "ResponsePlot.h"
#include "WavResponses.h"

#include "drivers/AudioDriver.h"
#include "drivers/Room.h"
#include "platform/FileDialog.h"
#include "platform/Platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace quellin::host {

namespace {

namespace fs = std::filesystem;
using hostdrivers::PinWord;

// An input that reached this fraction of full scale was clipped on its way in (a 16-bit word
// holds 32767 of 32768).
constexpr double ClipFraction = 32767.0 / 32768.0;

// The session file of --session. The plug-in writes it into a private folder beside it (made by
// mkdtemp: a name no one can guess or take first, open to this user only, so nothing placed
// there can redirect the write), and only a whole, checked file is renamed to the name the user
// gave (in the same file system, so in one step); otherwise the private folder goes. Names as the
// plug-in's dialog takes them: ".ses" is added to a name without an extension.
class SessionFileTarget {
  static constexpr size_t PathRoom = 260;  // the plug-in keeps its session path in 261 characters

 public:
  SessionFileTarget(const std::string& given, bool replace) {
    std::error_code ec;
    fs::path file = fs::absolute(fs::path(given), ec).lexically_normal();
    if (!file.has_extension()) file += ".ses";
    Target_ = file.string();
    const std::string name = file.filename().string();
    std::string pattern = (file.parent_path() / ("." + name + ".quellin-XXXXXX")).string();
    const size_t privateLength = pattern.size() + 1 + name.size();
    if (privateLength >= PathRoom)
      throw UsageError("--session: the file's path is too long for the plug-in (at most " +
                       std::to_string(PathRoom - (privateLength - Target_.size()) - 1) + " characters)");
    if (!fs::is_directory(file.parent_path(), ec))
      throw UsageError("--session: the folder " + file.parent_path().string() + " does not exist");
    if (fs::is_directory(file, ec)) throw UsageError("--session: " + Target_ + " is a folder");
    if (!replace && fs::exists(fs::symlink_status(file, ec)))
      throw UsageError("--session: " + Target_ + " exists (--replace replaces it)");
    if (!mkdtemp(pattern.data()))
      throw UsageError("--session: cannot create a folder beside " + Target_ + ": " + std::strerror(errno));
    Folder_ = pattern;
    Private_ = Folder_ + "/" + name;
    Replace_ = replace;
  }
  ~SessionFileTarget() {
    if (Keep_) return;
    std::error_code ec;
    fs::remove_all(Folder_, ec);
  }
  SessionFileTarget(const SessionFileTarget&) = delete;
  SessionFileTarget& operator=(const SessionFileTarget&) = delete;

  const std::string& Target() const { return Target_; }
  const std::string& Private() const { return Private_; }
  bool TargetExists() const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(Target_, ec));
  }
  // Keeps the private file instead of publishing it, and gives its path.
  std::string KeepPrivate() {
    Keep_ = true;
    return Private_;
  }
  // Renames the private file to the target. Without --replace a file that took the target's
  // name during the run (another run's session) is never replaced: this run's session stays
  // under its private name, which the reason names.
  bool Publish(std::string* error) {
    const unsigned flags = Replace_ ? 0u : static_cast<unsigned>(RENAME_NOREPLACE);
    if (renameat2(AT_FDCWD, Private_.c_str(), AT_FDCWD, Target_.c_str(), flags) == 0) {
      rmdir(Folder_.c_str());
      Keep_ = true;  // nothing left to remove
      return true;
    }
    const int why = errno;
    Keep_ = true;
    if (why == EEXIST)
      *error = Target_ + " was made by another run while this one measured; this run's session is kept in " +
               Private_;
    else
      *error = "cannot rename " + Private_ + " to " + Target_ + " (" + std::strerror(why) +
               "); this run's session is kept there";
    return false;
  }

 private:
  std::string Target_, Folder_, Private_;
  bool Replace_ = false;
  bool Keep_ = false;
};

// Plays the user of the plug-in's own save dialogs after a run: the impulse responses go into
// the folder as raw 64-bit floats, the session into the given file, every other dialog is
// cancelled. The dialogs come from the plug-in's save thread.
class SaveDialogAnswers : public plat::FileDialogProvider {
 public:
  SaveDialogAnswers(std::string irPath, std::string sessionPath)
      : IrPath(std::move(irPath)), SessionPath(std::move(sessionPath)) {}
  void Run(plat::FileDialogSession& session) override {
    const std::string& title = session.Request().Title;
    if (title == "Save Impulse Response") {
      session.SelectType(RawDoubleType);
      session.Confirm(IrPath);
      IrAnswered.store(true);
    } else if (title == "Save Session") {
      session.Confirm(SessionPath);
      SessionAnswered.store(true);
    } else {
      session.Cancel();
    }
  }
  std::atomic<bool> IrAnswered{false}, SessionAnswered{false};

 private:
  static constexpr int RawDoubleType = 6;  // "64-bit float", the type of the folder's IR files
  const std::string IrPath, SessionPath;
};

// The dropouts that fell into the recording, said with their count and where they were (in
// samples of the recording, to within a block), or empty when there were none.
std::string DropoutText(const hostdrivers::Dropouts& d, int64_t from, int64_t length, bool xruns) {
  std::vector<int64_t> inside;
  for (int64_t at : d.At)
    if (at >= from && at < from + length) inside.push_back(at - from);
  // Beyond the log's room the positions are not kept; those are counted as the recording's.
  const int64_t count = static_cast<int64_t>(inside.size()) + std::max<int64_t>(0, d.Count - static_cast<int64_t>(d.At.size()));
  if (count == 0) return {};
  // The first few positions are said.
  constexpr size_t kSaid = 16;
  std::string where;
  for (size_t i = 0; i < std::min(inside.size(), kSaid); ++i) where += (i ? ", " : "") + std::to_string(inside[i]);
  if (std::min(inside.size(), kSaid) < static_cast<size_t>(count)) where += inside.empty() ? "not kept" : ", ...";
  const std::string n = std::to_string(count);
  if (xruns)
    return n + " xrun" + (count == 1 ? "" : "s") + " of the JACK server during the recording (near sample" +
           (count == 1 ? " " : "s ") + where + "): the recording lost or repeated samples there";
  return n + " processing call" + (count == 1 ? " took longer than its block" : "s took longer than their block") +
         " (near recording sample" +
         (count == 1 ? " " : "s ") + where + "): a sound card would have dropped samples there";
}

// Tells when the plug-in took a value other than the one asked for (setters clamp). Durations
// become whole samples, so for them only a change of more than `tolerance` (a sample) is one.
void NoteIfChanged(const char* option, double asked, double got, double tolerance = 0.0) {
  if (std::fabs(asked - got) > std::max(tolerance, 1e-9 * std::max(1.0, std::fabs(asked))))
    std::printf("note: the plug-in took %s %.10g as %.10g\n", option, asked, got);
}

struct Settings {
  int Channels = 1, Signal = 1, IrLength = 0, Latency = 0, SampleRate = 0, SweepLength = 0, MlsOrder = 0;
  double OutputGain = 0.0, InitialSilence = 0.0, SignalLength = 0.0;
};

// Sets the plug-in's parameters through SetParameter (real-time mode, the options' settings, the
// host's saving), and reads back what the plug-in took.
Settings ApplySettings(hostlib::Instance& p, const MeasureOptions& o, const std::string& folder, bool sessionFile) {
  p.SetInt(ParamMode, ModeRealTime);
  ApplyPluginSettings(p, o);
  // The host takes over saving, as a host module does: the tab's buttons set paths, and the
  // plug-in writes the impulse responses and the session folder into DIR without a dialog.
  p.SetInt(ParamSavePathMode, 1);
  // The session file is written only by the plug-in's own saving (external save mode off),
  // through its dialogs, which the host then answers.
  p.SetInt(ParamExternalSaveMode, sessionFile ? 0 : 4);
  p.SetText(ParamExternalSaveFolder, folder);

  Settings s;
  s.Channels = p.GetInt(ParamInputChannel);
  s.Signal = p.GetInt(ParamIdentificationSignal);
  s.IrLength = p.GetInt(ParamIrLength);
  s.Latency = p.GetInt(ParamIoLatency);
  s.SampleRate = p.GetInt(ParamSampleRate);
  s.SweepLength = p.GetInt(ParamSweepLength);
  s.MlsOrder = p.GetInt(ParamMlsOrder);
  s.OutputGain = p.GetDouble(ParamOutputGain);
  s.InitialSilence = p.GetDouble(ParamInitialSilence);
  s.SignalLength = p.GetDouble(ParamSignalLength);
  if (o.SweepLength) NoteIfChanged("--sweep-length", *o.SweepLength, s.SweepLength);
  if (o.SweepReps) NoteIfChanged("--sweep-reps", *o.SweepReps, p.GetInt(ParamSweepRepetitions));
  if (o.MlsOrder) NoteIfChanged("--mls-order", *o.MlsOrder, s.MlsOrder);
  if (o.Channels) NoteIfChanged("--channels", *o.Channels, s.Channels);
  if (o.IrLength && *o.IrLength > s.IrLength)
    std::fputs(IrLengthLimitNote(s.IrLength, s.Signal, s.SweepLength, (1 << std::clamp(s.MlsOrder, 1, 30)) - 1).c_str(),
               stdout);
  else if (o.IrLength)
    NoteIfChanged("--ir-length", *o.IrLength, s.IrLength);
  if (o.Latency) NoteIfChanged("--latency", *o.Latency, s.Latency);
  if (o.OutputGain) NoteIfChanged("--output-gain", *o.OutputGain, s.OutputGain);
  if (o.Average) NoteIfChanged("--average", *o.Average, p.GetDouble(ParamAverageFactor));
  const double sample = s.SampleRate > 0 ? 1.0 / s.SampleRate : 0.0;
  if (o.InitialSilence) NoteIfChanged("--initial-silence", *o.InitialSilence, s.InitialSilence, sample);
  if (o.SignalLength) NoteIfChanged("--signal-length", *o.SignalLength, s.SignalLength, sample);
  if (o.SweepRange) {
    const std::vector<double> limits = p.GetDoubles(ParamSweepLimits);
    if (limits.size() == 2) {
      NoteIfChanged("--sweep-range's F1", o.SweepRange->first, limits[0]);
      NoteIfChanged("--sweep-range's F2", o.SweepRange->second, limits[1]);
    }
  }
  if (o.MlsReps) NoteIfChanged("--mls-reps", *o.MlsReps, p.GetInt(ParamMlsRepetitions));
  return s;
}

// A stimulus of no samples, or an MLS or sweep cut shorter than one period (by the user's
// --signal-length, or by the 60 s the plug-in keeps every stimulus within), measures nothing:
// refused before the run, with the reason.
void RefuseEmptyStimulus(const Settings& s, hostlib::Instance& p, bool lengthGiven) {
  const int64_t samples = std::llround(s.SignalLength * s.SampleRate);
  const std::string empty = std::string("the stimulus is empty: ") + StimulusName(s.Signal) + " of 0 s (give --signal-length)";
  // A length the plug-in cut to nothing is the 60 s limit's doing; one the user gave is empty.
  if (lengthGiven && samples <= 0) throw UsageError(empty);
  const std::string at = " at " + std::to_string(s.SampleRate) + " Hz";
  char given[64];
  std::snprintf(given, sizeof given, "the --signal-length of %.4g s", s.SignalLength);
  const std::string within = lengthGiven ? std::string(given) : std::string("the plug-in's 60 s");
  if (s.Signal == 1 && samples < s.SweepLength)
    throw UsageError("the sweep of " + std::to_string(s.SweepLength) + " samples cannot be played once within " +
                     within + at + " (" + std::to_string(p.GetInt(ParamSweepRepetitions)) + " repetitions): give a shorter --sweep-length" +
                     (lengthGiven ? ", a longer --signal-length" : "") + " or a higher --rate");
  const int64_t mls = (int64_t{1} << std::clamp(s.MlsOrder, 1, 30)) - 1;
  if (s.Signal == 0 && samples < mls)
    throw UsageError("the MLS of order " + std::to_string(s.MlsOrder) + " (" + std::to_string(mls) +
                     " samples) does not fit " + within + at + ": give a lower --mls-order" +
                     (lengthGiven ? ", a longer --signal-length" : "") + " or a higher --rate");
  if (samples <= 0) throw UsageError(empty);
}

std::string Describe(const Settings& s, hostlib::Instance& p) {
  char line[256];
  if (s.Signal == 1) {
    const int reps = p.GetInt(ParamSweepRepetitions);
    std::snprintf(line, sizeof line, "%s sweep built in the %s domain, %d samples x %d%s", p.GetInt(ParamSweepLaw) ? "log" : "lin",
                  p.GetInt(ParamSweepDomain) ? "frequency" : "time", s.SweepLength, reps,
                  reps == 1 ? " (recorded for the IR length after it)" : "");
  } else if (s.Signal == 0) {
    const int reps = p.GetInt(ParamMlsRepetitions);
    std::snprintf(line, sizeof line, "MLS of order %d x %d%s", s.MlsOrder, reps,
                  reps == 1 ? " (played with one period ahead of it, for the room's steady state)" : "");
  } else {
    std::snprintf(line, sizeof line, "%s for %.4g s", StimulusName(s.Signal), s.SignalLength);
  }
  char rest[256];
  std::snprintf(rest, sizeof rest, ", output gain %.4g dB, IR length %d, IO latency %d, initial silence %.4g s, %d channel%s",
                s.OutputGain, s.IrLength, s.Latency, s.InitialSilence, s.Channels, s.Channels == 1 ? "" : "s");
  return std::string(line) + rest;
}

int Measure(const MeasureOptions& o) {
  const bool jack = o.Driver == "jack";
  // Arguments first: a room file that cannot be read is a bad argument, whatever else happens
  // (a FIFO or a device is none: it would block or never end).
  if ((!jack || o.RoomGiven) && o.Room != "builtin") {
    RequireRegularFile("--room", o.Room);
    std::ifstream probe(o.Room, std::ios::binary);
    if (!probe) throw UsageError("--room: cannot read the room file " + o.Room + ": " + std::strerror(errno));
  }
  // A project that cannot be restored is a bad argument too, and so is every file written after
  // the run that could not be: found now, not once the results are in place.
  std::vector<uint8_t> projectState;
  const bool restore = !o.Project.empty() && ReadProject(o.Project, &projectState);
  if (!o.Project.empty()) RequireWritablePath("--project", o.Project);
  if (!o.Plot.empty()) RequireWritablePath("--plot", o.Plot);
  WatchStopSignals();
  // The plug-in writes into a private folder; only a whole, checked session becomes --out.
  std::unique_ptr<SessionFileTarget> session;
  if (!o.Session.empty()) session = std::make_unique<SessionFileTarget>(o.Session, o.Replace);
  ResultFolder result(o.Out, o.Replace);
  const std::string folder = result.Private();

  // The host's stream: from the options on the loopback, from the server on JACK.
  HostStream stream = OpenHostStream(o);
  std::unique_ptr<hostdrivers::JackDriver> jackDriver = std::move(stream.Jack);
  const hostlib::HostConfig config = stream.Config;
  std::string error;
  const int roundTrip = config.InputLatency + config.OutputLatency;

  WindowThreadScope windowThread(o.Display);
  hostlib::PluginLibrary library;
  std::unique_ptr<hostlib::Instance> instance = LoadPluginInstance(o.Plugin, library, config);
  hostlib::Instance& p = *instance;
  if (restore) p.LoadState(projectState);
  if (!o.Display.empty()) {
    const intptr_t window = p.GetWindow();
    if (window) plat::ShowWindow(plat::FromValue(window), true);
  }
  PumpWindowThread();

  const Settings s = ApplySettings(p, o, folder, session != nullptr);
  // A muted plug-in plays and records nothing: the run would wait for its whole time limit.
  if (p.GetInt(ParamMute) != 0) {
    if (o.Mute) throw UsageError("--mute on: a muted plug-in plays and records nothing, so the run could not finish");
    throw UsageError("--project: " + o.Project + " mutes the plug-in (its Mute is on), so the run would record "
                     "nothing: give --mute off to measure (the project is then saved with Mute off)");
  }
  if (s.SampleRate < 1) throw Failure("the plug-in's sample rate is " + std::to_string(s.SampleRate) + " Hz: it does not process");
  RefuseEmptyStimulus(s, p, o.SignalLength.has_value());
  if (!o.Plot.empty() && o.PlotChannel > s.Channels)
    throw UsageError("--plot-channel " + std::to_string(o.PlotChannel) + ": the run has " + std::to_string(s.Channels) + " channel(s)");
  int pins = 0;
  {
    auto lock = p.Lock();
    pins = p.Config.InputPins;
  }
  if (pins != s.Channels)
    throw Failure("the plug-in has " + std::to_string(s.Channels) + " input channels but asked for " +
                  std::to_string(pins) + " input pins");
  if (s.SampleRate != config.SampleRate)
    std::printf("note: the plug-in runs at %d Hz while the host streams at %d Hz\n", s.SampleRate, config.SampleRate);

  // The driver.
  std::unique_ptr<hostdrivers::AudioDriver> driver;
  hostdrivers::LoopbackDriver* loop = nullptr;
  hostdrivers::Room room;
  // The responses are compared with the room's on the loopback, and on JACK when the user names
  // the room the path goes through (the simulated room as a JACK client).
  const bool compare = !jack || o.RoomGiven;
  if (compare) {
    if (o.Room == "builtin") {
      room = hostdrivers::BuiltinRoom(s.Channels, config.SampleRate, o.Shape);
    } else if (!hostdrivers::LoadRoomWav(o.Room, s.Channels, config.SampleRate, &room, &error)) {
      throw UsageError("--room: " + error);
    }
  }
  std::string where;
  if (jack) {
    PrepareJack(*jackDriver, o, s.Channels);
    where = "JACK client " + jackDriver->Client().Name();
    if (compare) where += ", compared against the " + room.Description;
    driver = std::move(jackDriver);
  } else {
    auto owned = std::make_unique<hostdrivers::LoopbackDriver>(LoopbackFor(config, o, room), config.SampleRate);
    loop = owned.get();
    driver = std::move(owned);
    where = "loopback through the " + room.Description;
  }
  std::printf("quellin-host measure: %s, %d Hz, block %d, host latency %d+%d, %s scale, %s pins\n", where.c_str(),
              config.SampleRate, config.BlockLength, config.InputLatency, config.OutputLatency,
              config.SampleType == 2 ? "32-bit" : "16-bit", hostdrivers::PinWordName(o.Pins));
  std::printf("plug-in: %s\n", Describe(s, p).c_str());
  std::fflush(stdout);

  // What the run will take, from the plug-in's own settings: the recording, and a period more as
  // a margin for the estimation of the last periods.
  const double fs = s.SampleRate;
  const int64_t record =
      RunRecordLength(config.BlockLength, std::llround(s.InitialSilence * fs), s.Latency, std::llround(s.SignalLength * fs),
                      s.Signal, p.GetInt(ParamSweepRepetitions), s.IrLength);
  const int64_t mlsPeriod = (int64_t{1} << std::clamp(s.MlsOrder, 1, 30)) - 1;
  const int64_t period = s.Signal == 1 ? s.SweepLength : s.Signal == 0 ? mlsPeriod : std::max<int64_t>(s.SweepLength, mlsPeriod);
  const int64_t runFrames = record + period + 4 * int64_t{config.BlockLength};
  // Every run has a time limit: twice its length in real time plus half a minute, which the
  // loopback (faster than real time) and a JACK server (real time) both stay well inside. Once
  // the stream has passed the run's length, the save gets a minute of its own.
  const double overallSeconds =
      o.Timeout > 0.0 ? o.Timeout : 2.0 * static_cast<double>(runFrames) / config.SampleRate + 30.0;
  const double finishSeconds = o.Timeout > 0.0 ? o.Timeout : 60.0;
  // What the plug-in was doing when a limit ran out, from how far the stream got.
  auto stage = [&](int64_t frames) {
    if (frames < record)
      return "while recording (" + std::to_string(frames) + " of " + std::to_string(record) + " samples streamed)";
    if (frames <= runFrames) return std::string("while evaluating the recording");
    return std::string("after the recording: the plug-in never reported \"Identification State: Done\"");
  };
  Progress progress(stderr, isatty(fileno(stderr)) != 0, o.Progress);
  RunGate gate;
  gate.Instance = &p;
  if (jack) {
    if (!driver->Start(&GatedProcess, &gate, &error)) throw Failure(error);
    // Every connection is in place before the run starts: the stimulus must reach the room.
    ConnectJack(static_cast<hostdrivers::JackDriver&>(*driver), o);
  }
  std::shared_ptr<SaveDialogAnswers> answers;
  if (session) answers = std::make_shared<SaveDialogAnswers>(folder + "/IR.f64", session->Private());
  const DialogProviderScope dialogs(answers);
  p.StartProcessing();
  const int32_t doneNotices = p.ChangedCount(ParamSaveDone);
  gate.Open.store(true, std::memory_order_release);
  const int64_t openedAt = driver->Frames();  // where the recording starts in the stream
  // The loopback starts with the run: started before, it would stream silence at full speed
  // beside the plug-in's preparation of the run, and slow that down.
  if (!jack && !driver->Start(&GatedProcess, &gate, &error)) {
    p.StopProcessing();
    throw Failure(error);
  }

  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point finishing{};
  bool done = false;
  std::string failure;
  while (!done) {
    PumpWindowThread();
    const int64_t frames = gate.Frames.load(std::memory_order_relaxed);
    if (frames < record + period) progress.Show(static_cast<double>(frames) / static_cast<double>(record + period), "measuring");
    else progress.Show(1.0, "saving");
    if (p.ChangedCount(ParamSaveDone) > doneNotices && p.GetInt(ParamSaveDone) == 1) {
      done = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (frames > runFrames) {
      if (finishing == std::chrono::steady_clock::time_point{}) {
        finishing = now;
        if (loop) loop->Throttle(true);
      } else if (std::chrono::duration<double>(now - finishing).count() > finishSeconds) {
        failure = "the run did not finish " + stage(frames);
        break;
      }
    }
    if (std::chrono::duration<double>(now - started).count() > overallSeconds) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%.3g", overallSeconds);
      failure = "the run did not finish within " + std::string(limit) + " s, " + stage(frames);
      break;
    }
    if (const std::string f = driver->Failure(); !f.empty()) {
      failure = f;
      break;
    }
    if (StopSignal() != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  gate.Open.store(false, std::memory_order_release);
  driver->Stop();
  p.StopProcessing();
  PumpWindowThread();
  if (done) progress.Finish("done");
  if (!o.Project.empty()) WriteProject(o.Project, p.SaveState());
  const int skipped = p.SkippedBlocks();
  ThrowIfStopped();
  if (!failure.empty()) throw Failure(failure);
  if (answers && !(answers->IrAnswered.load() && answers->SessionAnswered.load()))
    throw Failure(std::string("the plug-in did not offer its \"") +
                  (answers->IrAnswered.load() ? "Save Session" : "Save Impulse Response") + "\" dialog");

  // The results, checked from outside.
  Expectation e;
  e.Channels = s.Channels;
  e.FirstIndex = o.FirstIndex ? *o.FirstIndex : FirstInputIndex(folder);
  e.IrLength = s.IrLength;
  e.SampleRate = s.SampleRate;
  e.BlockLength = config.BlockLength;
  e.IoLatency = s.Latency;
  e.Signal = s.Signal;
  if (session) e.SessionFile = session->Private();
  const FolderReport r = CheckSessionFolder(folder, e);
  if (!r.Ok) {
    for (const auto& problem : r.Problems) std::fprintf(stderr, "quellin-host measure: %s\n", problem.c_str());
    throw Failure("the plug-in's session folder is incomplete: nothing was written to " + result.Target());
  }
  // The summary is made first and printed once the folder is in place under its name.
  std::string summary;
  auto say = [&summary](const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    summary += line;
  };
  const double fullScale = hostdrivers::FullScaleForSampleType(config.SampleType);
  const double scale = ResponseScale(s.Signal, fullScale, s.OutputGain);
  // Each response is judged before it is called a result. A silent stimulus measures no response
  // by design; its recording is the result.
  std::vector<std::string> failures, warnings;
  if (const std::string d = DropoutText(driver->StreamDropouts(), openedAt, record, jack); !d.empty())
    (jack ? failures : warnings).push_back(d);
  const bool silent = s.Signal == 4;
  if (!silent && s.OutputGain < MuteBelowDb) {
    char line[160];
    std::snprintf(line, sizeof line, "the stimulus was muted: output gain %.4g dB is below %.0f dB, where the plug-in plays silence",
                  s.OutputGain, MuteBelowDb);
    failures.push_back(line);
  }
  const std::vector<double> inputPeaks = RecordedInputPeaks(folder, e, r);
  for (int c = 0; c < s.Channels; ++c) {
    const auto& ir = r.Irs[static_cast<size_t>(c)];
    const int k = c + e.FirstIndex;
    summary += ResponseSummary(k, r.IrFiles[static_cast<size_t>(c)], ir, scale, fs);
    const std::string wrong = silent ? std::string() : JudgeResponse(ir);
    if (!wrong.empty()) {
      failures.push_back("channel " + std::to_string(k) + ": " + wrong);
    } else if (compare && scale > 0.0 && !silent) {
      const auto& truth = room.Responses[static_cast<size_t>(c)];
      const RoomError e = ResponseErrorOverRoom(ir, scale, truth, roundTrip - s.Latency);
      const double db = e.OverRoom;
      summary += ", " + RoomErrorText(e, truth.size(), ir.size());
      // A response no closer to the room than silence is is no measurement of it.
      if (!(db < 0.0))
        failures.push_back("channel " + std::to_string(k) + ": its impulse response is no closer to the room than silence");
    }
    say("\n");
    if (inputPeaks[static_cast<size_t>(c)] >= fullScale * ClipFraction)
      warnings.push_back("input clipped on channel " + std::to_string(k));
  }
  // The host's own files go into the private folder too, so that they are published with it.
  if (o.Wav) summary += WriteWavResponses(folder, r.IrFiles, r.Irs, e.FirstIndex, s.SampleRate, fullScale, result.Target());
  if (session)
    say("  session: %s, the plug-in's session file: %d channel%s of %d samples\n", session->Target().c_str(),
        s.Channels, s.Channels == 1 ? "" : "s", r.Info.InputLength);
  else
    say("  session: info.ses, output.f64 and %d input file%s of %d samples each\n", s.Channels,
        s.Channels == 1 ? "" : "s", r.Info.InputLength);
  ThrowIfStopped();
  auto failed = [&failures] {
    std::string all = "the measurement failed: " + failures.front();
    for (size_t i = 1; i < failures.size(); ++i) all += "; " + failures[i];
    return all;
  };
  // A failed run never replaces results that are there already (--replace replaces them only
  // with a valid measurement): its session stays in its private folder, named in the message.
  if (!failures.empty() && (result.TargetHoldsFiles() || (session && session->TargetExists()))) {
    std::printf("session kept apart, not a valid measurement:\n%s", summary.c_str());
    std::fflush(stdout);
    throw Failure(failed() + "; what was in " + result.Target() + (session ? " and " + session->Target() : std::string()) +
                  " is kept, this run's session is in " + result.KeepPrivate() +
                  (session ? " and " + session->KeepPrivate() : std::string()));
  }
  if (!result.Publish(&error)) throw Failure(error);
  if (session && !session->Publish(&error)) throw Failure(error);
  // A session that holds no valid measurement is still kept whole where it was asked for (its
  // recordings show what went wrong), but it is not called a result.
  if (failures.empty()) std::printf("results in %s:\n%s", result.Target().c_str(), summary.c_str());
  else std::printf("session in %s, not a valid measurement:\n%s", result.Target().c_str(), summary.c_str());
  for (const auto& w : warnings) std::printf("warning: %s\n", w.c_str());
  if (loop && loop->Loop().ClippedSamples() > 0)
    std::printf("note: %lld input samples did not fit the %s pins and were limited (lower --output-gain)\n",
                static_cast<long long>(loop->Loop().ClippedSamples()), hostdrivers::PinWordName(o.Pins));
  if (skipped > 0) std::printf("note: %d blocks played silence while the plug-in held the processing lock\n", skipped);
  if (!o.Plot.empty()) {
    instance.reset();  // the plug-in's windows and their classes go before the picture's graph is made
    if (!WriteResponsePlot(o.Plot, r.Irs[static_cast<size_t>(o.PlotChannel - 1)], s.SampleRate, fullScale, &error))
      throw Failure("--plot: " + error);
    std::printf("picture of channel %d: %s\n", o.PlotChannel - 1 + e.FirstIndex, o.Plot.c_str());
  }
  std::fflush(stdout);
  if (!failures.empty()) throw Failure(failed());
  return 0;
}

}  // namespace

int RunMeasure(int argc, char** argv) {
  return RunCommand("measure", argc, argv, ParseMeasure, MeasureHelp(), Measure);
}

}  // namespace quellin::host
