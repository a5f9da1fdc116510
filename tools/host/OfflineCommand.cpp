// `quellin-host offline` and `quellin-host report`: a session file on the plug-in's own offline
// page, worked as a user works it on the headless backend. `offline` evaluates the recording
// again with the settings typed into the page's boxes and lets the page save the impulse
// responses into the result folder; `report` prints the page's report and exports the recording
// through the page's export.
#include "Commands.h"
#include "HostRuntime.h"
#include "OfflinePage.h"
#include "Options.h"
#include "PrivateFiles.h"
#include "ResultFolder.h"
#include "Results.h"
#include "WavResponses.h"
#include "WindowHost.h"

#include "drivers/PinWords.h"
#include "platform/FileDialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

namespace quellin::host {

namespace {

namespace fs = std::filesystem;

// The headless window thread with the scripted user answering the plug-in's file dialogs, and
// the plug-in with its window, on the "Offline" page.
struct OfflineSessionHost {
  explicit OfflineSessionHost(const std::string& plugin) {
    Host = std::make_unique<WindowHost>(plugin, HostStream{}, 0);
    Page = std::make_unique<OfflinePageUser>(*Host, *User);
    Page->Show();
    if (Host->Plugin().GetInt(ParamMode) != 2) throw Failure("the plug-in's \"Offline\" tab did not open its page");
  }
  OfflineSessionHost(const OfflineSessionHost&) = delete;
  OfflineSessionHost& operator=(const OfflineSessionHost&) = delete;

  // Loads the file on the page; throws Failure with the reason when the page does not take it
  // or the file is not whole. `info` gets its header.
  void Load(const std::string& file, SessionInfo* info, const std::string& nothingWritten) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Failure(file + (fs::exists(file, ec) ? " is no file" : " does not exist"));
    std::string why;
    const bool whole = ReadSessionFileHeader(file, info, &why);
    const bool loaded = Page->Load(file);
    const std::string tail = nothingWritten.empty() ? std::string() : "; nothing was written to " + nothingWritten;
    if (!loaded && !whole) throw Failure(file + " is no session file the plug-in can load: " + why + tail);
    if (!loaded) throw Failure("the plug-in's offline page did not load " + file + tail);
    if (!whole) throw Failure("the plug-in loaded " + file + ", but the file is not whole: " + why + tail);
  }

  // In this order: made first to last, and undone from the page back to the window thread, also
  // when the constructor throws.
  WindowThreadScope WindowThread{""};
  std::shared_ptr<plat::ScriptedFileDialogs> User = std::make_shared<plat::ScriptedFileDialogs>();
  DialogProviderScope Dialogs{User};
  std::unique_ptr<WindowHost> Host;
  std::unique_ptr<OfflinePageUser> Page;
};

// Types a value into a box and returns the number the box shows afterwards; a value the page
// limited is noted.
double TypeInto(OfflinePageUser& page, OfflinePageUser::Box box, const char* option, double value,
                const std::function<void(double)>& limited = {}) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  const std::string shown = page.Type(box, text);
  char* end = nullptr;
  const double got = std::strtod(shown.c_str(), &end);
  if (end == shown.c_str()) throw Failure(std::string("the \"") + OfflinePageUser::BoxName(box) + "\" box shows '" + shown + "'");
  if (limited && got < value)
    limited(got);
  else if (std::fabs(got - value) > 1e-9 * std::max(1.0, std::fabs(value)))
    std::printf("note: the page took %s %.10g as %.10g\n", option, value, got);
  return got;
}

// A header value no recording of the plug-in can have: the file is damaged (or relabelled), and
// evaluating it would give a plainly wrong result that looks like one. Empty when it is possible.
std::string ImpossibleHeader(const SessionInfo& s) {
  auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return std::string(text);
  };
  auto said = [&](const char* what, double value) { return std::string(what) + " of " + number(value); };
  if (s.SampleRate < 1 || s.SampleRate > 192000) return said("a sample rate", s.SampleRate);
  if (s.HostSampleType < 0 || s.HostSampleType > 2) return said("a host sample type", s.HostSampleType);
  if (!(s.AverageFactor >= 0.0 && s.AverageFactor <= 1.0)) return said("an average factor", s.AverageFactor);
  // The plug-in keeps the sweep's limits within half the sample rate at every rate.
  if (!(s.SweepLow >= 0.0 && s.SweepLow <= s.SweepHigh && s.SweepHigh <= s.SampleRate / 2.0 + 1e-6))
    return "sweep limits of " + number(s.SweepLow) + " and " + number(s.SweepHigh) + " Hz at " +
           std::to_string(s.SampleRate) + " Hz";
  if (s.MlsOrder < 5 || s.MlsOrder > 20 || s.MlsLength != (1 << s.MlsOrder) - 1)
    return "an MLS of order " + std::to_string(s.MlsOrder) + " and length " + std::to_string(s.MlsLength);
  if (s.MlsRepetitions != 1 && s.MlsRepetitions != 3) return said("an MLS repetition count", s.MlsRepetitions);
  if (s.SweepLength < 32 || s.SweepLength > (1 << 20) || (s.SweepLength & (s.SweepLength - 1)) != 0)
    return said("a sweep length", s.SweepLength);
  if (s.SweepRepetitions < 1 || s.SweepRepetitions > 20) return said("a sweep repetition count", s.SweepRepetitions);
  if (s.BlockLength < 1) return said("a block length", s.BlockLength);
  return {};
}

// The largest magnitude of the played output the session file holds (after its inputs).
double StoredOutputPeak(const std::string& file, const SessionInfo& s) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(SessionInfoBytes + 8 * int64_t{s.Channels} * s.InputLength));
  double peak = 0.0;
  std::vector<char> chunk(8 * 4096);
  for (int64_t left = s.OutputLength; left > 0 && in;) {
    const int64_t n = std::min<int64_t>(left, 4096);
    in.read(chunk.data(), 8 * n);
    for (int64_t i = 0; i < n; ++i) {
      double v = 0.0;
      std::memcpy(&v, chunk.data() + 8 * i, 8);  // little endian, as written
      peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : HUGE_VAL;
    }
    left -= n;
  }
  return peak;
}

int ShownInt(OfflinePageUser& page, OfflinePageUser::Box box) {
  return static_cast<int>(std::lround(std::strtod(page.Shown(box).c_str(), nullptr)));
}

int Offline(const OfflineOptions& o) {
  // A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends the command at its next check; unwinding removes the
  // private folder, so --out is never left half-written.
  WatchStopSignals();
  ResultFolder result(o.Out, o.Replace);
  OfflineSessionHost session(o.Plugin);
  OfflinePageUser& page = *session.Page;
  SessionInfo info;
  session.Load(o.Session, &info, result.Target());
  const std::string nothing = "; nothing was written to " + result.Target();
  if (const std::string bad = ImpossibleHeader(info); !bad.empty())
    throw Failure(o.Session + " is damaged: its header holds " + bad + nothing);
  // What the responses are computed against: a stimulus that was muted (the plug-in played
  // silence) or is missing gives responses of any size, none of them a measurement; a
  // recording said to be of silence whose stimulus is not silent has been relabelled.
  const double outputPeak = StoredOutputPeak(o.Session, info);
  if (info.Signal == 4 && outputPeak > 0.0)
    throw Failure(o.Session + " is damaged: it is said to record silence, but its played output is not silent" + nothing);
  if (info.Signal != 4 && !(outputPeak > 0.0))
    throw Failure(std::string("the session's played ") + StimulusName(info.Signal) + " is " +
                  (info.OutputLength == 0 ? "missing" : "silent (muted: an output gain below -23 dB plays silence)") +
                  ": there is nothing to evaluate the recording against" + nothing);

  using Box = OfflinePageUser::Box;
  const bool sweep = info.Signal == 1;
  auto sweepOnly = [&](const char* option) {
    if (!sweep)
      throw UsageError(std::string(option) + " applies to sweep sessions; " + o.Session + " holds a " +
                       StimulusName(info.Signal) + " recording");
  };
  if (o.SweepReps) sweepOnly("--sweep-reps");
  if (o.Average) sweepOnly("--average");
  if (o.IrLength)
    TypeInto(page, Box::IrLength, "--ir-length", *o.IrLength, [&](double got) {
      std::fputs(IrLengthLimitNote(static_cast<int>(got), info.Signal, info.SweepLength, info.MlsLength).c_str(), stdout);
    });
  if (o.Latency) TypeInto(page, Box::IoLatency, "--latency", *o.Latency);
  if (o.InitialSilence) {
    // Seconds become whole samples, rounded up.
    const double samples = std::ceil(*o.InitialSilence * info.SampleRate - 1e-6);
    TypeInto(page, Box::InitialSilence, "--initial-silence (in samples)", std::max(0.0, samples));
  }
  if (o.SweepReps) TypeInto(page, Box::Repetitions, "--sweep-reps", *o.SweepReps);
  if (o.Average) TypeInto(page, Box::AverageFactor, "--average", *o.Average);
  const int irLength = ShownInt(page, Box::IrLength);
  const int latency = ShownInt(page, Box::IoLatency);
  const int silence = ShownInt(page, Box::InitialSilence);
  // The period the result rests on must lie whole in the recording after the IO latency and the
  // initial silence (the first sweep period; the MLS period the page evaluates), else the
  // result is that of a fragment of the stimulus.
  if (info.Signal != 4) {
    const int64_t start = (latency >= info.BlockLength ? latency - info.BlockLength : latency) + int64_t{silence};
    const int64_t period = info.Signal == 1 ? info.SweepLength : info.MlsLength;
    const int64_t needed = info.Signal == 1 ? period : period * (info.MlsRepetitions == 3 ? 2 : 1);
    const int64_t avail = int64_t{info.InputLength} - start;
    if (avail < needed)
      throw Failure("the settings leave " + std::to_string(std::max<int64_t>(avail, 0)) + " samples of the recording after the IO latency (" +
                    std::to_string(latency) + ") and the initial silence (" + std::to_string(silence) + "), where " +
                    (info.Signal == 1 ? "one sweep period" : "the evaluated MLS period") + " needs " +
                    std::to_string(needed) + ": the result would be that of a fragment of the stimulus" + nothing);
  }

  const std::string folder = result.Private();
  page.SetIrPath(folder + "/IR.f64");
  ThrowIfStopped();
  page.Start();
  ThrowIfStopped();

  // What the page saved, checked from outside.
  const int channels = info.Channels;
  std::vector<std::string> names;
  std::vector<std::vector<double>> irs;
  std::vector<std::string> problems;
  for (int c = 0; c < channels; ++c) {
    names.push_back(IrFileName(c, channels, 0));
    std::vector<double> ir;
    std::string error;
    if (!ReadDoubles(folder + "/" + names.back(), &ir, &error)) problems.push_back(names.back() + ": " + error);
    else if (ir.size() != static_cast<size_t>(irLength))
      problems.push_back(names.back() + ": " + std::to_string(ir.size()) + " samples, not " + std::to_string(irLength));
    irs.push_back(std::move(ir));
  }
  const std::set<std::string> expected(names.begin(), names.end());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (!expected.count(entry.path().filename().string()))
      problems.push_back("unexpected file " + entry.path().filename().string());
  if (!problems.empty()) {
    for (const auto& p : problems) std::fprintf(stderr, "quellin-host offline: %s\n", p.c_str());
    throw Failure("the offline page did not save its impulse responses: nothing was written to " + result.Target());
  }

  const double fullScale = hostdrivers::FullScaleForSampleType(info.HostSampleType);
  std::string summary;
  std::vector<std::string> failures;
  for (int c = 0; c < channels; ++c) {
    summary += ResponseSummary(c, names[static_cast<size_t>(c)], irs[static_cast<size_t>(c)], fullScale, info.SampleRate);
    summary += "\n";
    const std::string wrong = info.Signal == 4 ? std::string() : JudgeResponse(irs[static_cast<size_t>(c)]);
    if (!wrong.empty()) failures.push_back("channel " + std::to_string(c) + ": " + wrong);
  }
  if (o.Wav) summary += WriteWavResponses(folder, names, irs, 0, info.SampleRate, fullScale, result.Target());
  std::string error;
  ThrowIfStopped();
  // Responses that are no result never replace results that are there already.
  const bool keepOld = !failures.empty() && result.TargetHoldsFiles();
  const std::string kept = keepOld ? result.KeepPrivate() : std::string();
  if (!keepOld && !result.Publish(&error)) throw Failure(error);

  std::printf("quellin-host offline: %s, %s recording of %d channel%s at %d Hz, %d samples\n", o.Session.c_str(),
              StimulusName(info.Signal), channels, channels == 1 ? "" : "s", info.SampleRate, info.InputLength);
  std::printf("evaluated with IR length %d, IO latency %d, initial silence %d", irLength, latency, silence);
  if (sweep)
    std::printf(", %d repetitions, average factor %s", ShownInt(page, Box::Repetitions), page.Shown(Box::AverageFactor).c_str());
  std::printf("\n%s in %s:\n%s", failures.empty() ? "results" : "files, no valid responses,",
              keepOld ? kept.c_str() : result.Target().c_str(), summary.c_str());
  std::fflush(stdout);
  if (!failures.empty()) {
    std::string all = "the evaluation gave no response: " + failures.front();
    for (size_t i = 1; i < failures.size(); ++i) all += "; " + failures[i];
    if (keepOld) all += "; what was in " + result.Target() + " is kept, this evaluation's files are in " + kept;
    throw Failure(all);
  }
  return 0;
}

// The files an export writes, with their sizes, as the page's export names them.
struct ExportFile {
  std::string Path;
  int64_t Bytes = 0;
};
std::vector<ExportFile> ExportFiles(const ReportOptions& o, const SessionInfo& info) {
  static const int bytesPerSample[] = {2, 1, 2, 4, 4, 8};
  const int64_t word = bytesPerSample[o.FileType - 1];
  const int64_t header = o.FileType == 1 ? 44 : 0;
  std::vector<ExportFile> files;
  if (o.Export == 1) {
    files.push_back({o.Out, header + word * info.OutputLength});
  } else if (o.Interleaved || info.Channels == 1) {
    files.push_back({o.Out, header + word * info.InputLength * info.Channels});
  } else {
    const fs::path out(o.Out);
    for (int c = 0; c < info.Channels; ++c) {
      const fs::path name = out.parent_path() / (out.stem().string() + "_ch" + std::to_string(c) + out.extension().string());
      files.push_back({name.string(), header + word * info.InputLength});
    }
  }
  return files;
}

int Report(const ReportOptions& o) {
  // Where the export goes is checked first: a bad --out is found before anything is done.
  if (o.Export >= 0) RequireWritablePath("--out", o.Out);
  OfflineSessionHost session(o.Plugin);
  SessionInfo info;
  session.Load(o.Session, &info, "");
  const std::string report = session.Page->Report();
  std::printf("%s\n", report.c_str());
  if (o.Export < 0) return 0;

  const std::vector<ExportFile> files = ExportFiles(o, info);
  std::error_code ec;
  for (const ExportFile& f : files) {
    if (fs::is_directory(f.Path, ec)) throw UsageError("--out: " + f.Path + " is a folder");
    if (!o.Replace && fs::exists(f.Path, ec)) throw UsageError("--out: " + f.Path + " exists (--replace overwrites it)");
  }
  // The page exports into a private folder beside the files; only whole files are moved to
  // their names, so a failed or stopped export leaves none of them half-written.
  WatchStopSignals();
  const fs::path out = fs::absolute(fs::path(o.Out), ec);
  std::string pattern = (out.parent_path() / ("." + out.filename().string() + ".quellin-" + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw Failure("cannot make a folder beside " + o.Out + ": " + std::strerror(errno));
  struct PrivateFolder {
    std::string Path;
    ~PrivateFolder() {
      std::error_code e;
      fs::remove_all(Path, e);
    }
  } folder{pattern};
  const fs::path inside = fs::path(folder.Path) / out.filename();
  ReportOptions privately = o;
  privately.Out = inside.string();
  session.Page->Export(o.Export, privately.Out, o.FileType, !o.Interleaved);
  ThrowIfStopped();
  const std::vector<ExportFile> written = ExportFiles(privately, info);
  std::vector<std::string> problems;
  for (const ExportFile& f : written) {
    const auto size = fs::file_size(f.Path, ec);
    if (ec) problems.push_back(fs::path(f.Path).filename().string() + " was not written");
    else if (static_cast<int64_t>(size) != f.Bytes)
      problems.push_back(fs::path(f.Path).filename().string() + " has " + std::to_string(size) + " bytes, not " +
                         std::to_string(f.Bytes));
  }
  if (!problems.empty()) {
    std::string all = problems.front();
    for (size_t i = 1; i < problems.size(); ++i) all += "; " + problems[i];
    throw Failure("the export is incomplete, nothing was written to --out: " + all);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const unsigned flags = o.Replace ? 0u : static_cast<unsigned>(RENAME_NOREPLACE);
    if (renameat2(AT_FDCWD, written[i].Path.c_str(), AT_FDCWD, files[i].Path.c_str(), flags) != 0)
      throw Failure("cannot move the export to " + files[i].Path + ": " + std::strerror(errno) +
                    (i > 0 ? " (the files before it are in place)" : ""));
  }
  std::printf("exported the %s:\n", o.Export == 0 ? "recorded inputs" : "stimulus");
  for (const ExportFile& f : files) std::printf("  %s, %lld bytes\n", f.Path.c_str(), static_cast<long long>(f.Bytes));
  return 0;
}

}  // namespace

int RunOffline(int argc, char** argv) {
  return RunCommand("offline", argc, argv, ParseOffline, OfflineHelp(), Offline);
}

int RunReport(int argc, char** argv) {
  return RunCommand("report", argc, argv, ParseReport, ReportHelp(), Report);
}

}  // namespace quellin::host
