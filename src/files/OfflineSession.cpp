// The offline page's operations: loading a session, its report, the export of its recordings,
// the offline identification and the saving of its results.
#include "files/OfflineSession.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "dsp/FftPlanner.h"
#include "dsp/Offline.h"
#include "files/Dialogs.h"
#include "files/Paths.h"
#include "files/SampleFile.h"
#include "files/SaveThreads.h"
#include "files/SessionStore.h"
#include "system/FftWisdom.h"
#include "system/Parallel.h"

namespace {

// Limit in characters; buffers that need a terminating zero add one byte to it.
constexpr std::size_t ReportRoom = 1023;
// Control ids belong to a panel: 1002 here is a control of template 9, while the same number in
// the impulse-response dialog is the session box of template 101.
constexpr int ControlSeparateChannels = 1002;

// The report is built step by step: every piece is printed from a fixed format and appended to
// the text so far, which never grows beyond ReportRoom characters.
class ReportText {
 public:
  // The attribute counts the hidden object argument as 1, so the format is argument 2 and the
  // values start at 3. It lets the compiler check each call's values against its format.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char piece[ReportRoom + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a piece that does not fit and still terminates it, so appending it is well
    // defined; the total is cut separately below.
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    Text += piece;
    if (Text.size() > ReportRoom) Text.resize(ReportRoom);
  }
  std::string Text;
};

// A sample rate below 1 gives 0 seconds instead of a division by zero. 96000 samples at 48000 give
// 2.0.
double Seconds(int samples, int fs) { return fs >= 1 ? static_cast<double>(samples) / fs : 0.0; }

// The line depends on the path, the separate-files choice, the first index and the channel count,
// so it has to be rebuilt after a change to one of them.
void RebuildIrNameLine(OfflineSession& s) {
  s.IrNameLine =
      FormatImpulseResponseNames(s.IrPath, s.SeparateFiles, s.FirstIndex, s.Record.Channels);
}

// The page's IR dialog: the page's options and IR path, the "Save Session" box disabled; the name
// line is rebuilt whatever the user did.
bool OfflineIrDialog(PlugIn& p, OfflineSession& s, bool setPathOnly) {
  const bool confirmed =
      ShowSaveImpulseResponseDialog(p, s.IrOptions, s.IrPath, setPathOnly, false);
  // Needed even without a confirmation, because a confirmed empty name clears the path and still
  // returns false.
  RebuildIrNameLine(s);
  return confirmed;
}

// Saves the results and, when not every file was written, says so in the name line.
OfflineSaveResult SaveAndReport(const PlugIn& p, OfflineSession& s, IrSaveOutcome* outcome) {
  IrSaveOutcome local;
  // Falls back to a local outcome when the caller passes none, since the list of failed files is
  // needed here either way.
  IrSaveOutcome& o = outcome ? *outcome : local;
  const bool any = SaveOfflineImpulseResponses(p, s, &o);
  // A true result only says that at least one file was written, so the failed list has to be empty
  // too before the save counts as complete.
  if (any && o.Failed.empty()) return OfflineSaveResult::Saved;
  std::string failed;
  for (const auto& name : o.Failed) failed += (failed.empty() ? "" : ", ") + name;
  // The failed list is empty when no file was attempted, for instance when the path has no base
  // name; the path itself is named then. The message stays in the name line until the line is next
  // rebuilt.
  s.IrNameLine = SaveFailureText(failed.empty() ? s.IrPath : failed);
  return OfflineSaveResult::Failed;
}

}  // namespace

void InitOfflineSession(OfflineSession& s, const PlugIn& p) {
  SessionRecord& r = s.Record;
  // The settings as a session of this plug-in would store them, without a recording.
  r = SessionRecordOf(SettingsHeader(p.Settings, p.Derived, p.Host));
  r.MaxIrLength = r.IrLength;
  // The offline results get a name of their own beside the plug-in's IR file: a base name "room"
  // becomes "room_offline" with the same folder and extension.
  const PathParts parts = SplitPath(p.Save.Paths.Now().Ir);
  const std::string path = parts.Drive + parts.Directory + parts.BaseName + "_offline" + parts.Extension;
  // Cut to the same limit that the save dialog sets for a typed name, kPathRoom - 1 characters.
  s.IrPath = path.substr(0, kPathRoom - 1);
  s.Results.clear();
  s.ResultsPresent = false;
  s.IrNameLine = s.IrPath;
}

// Earlier results, the session line and the report are replaced only once the new session has
// loaded; a failure returns before they are touched. The old results have to go then, as they
// belong to the previous recording.
SessionLoadResult LoadSessionPath(OfflineSession& s, const std::string& path) {
  FileSource source(path);
  if (!source.Ok()) return SessionLoadResult::ReadFailed;
  const SessionLoadResult result = ReadSession(source, s.Record);
  if (result != SessionLoadResult::Loaded) return result;
  s.SessionLine = path;
  s.Results.clear();
  s.ResultsPresent = false;
  UpdateSessionReport(s);
  return result;
}

// The return value tells whether a file was chosen, not whether it loaded; that is in `result`. On
// cancel neither output is written.
bool LoadSessionFile(PlugIn& p, OfflineSession& s, SessionLoadResult* result, std::string* path) {
  const std::string name = AskSessionFileName(p, false, "Load Session");
  if (name.empty()) return false;
  const SessionLoadResult r = LoadSessionPath(s, name);
  if (result) *result = r;
  if (path) *path = name;
  return true;
}

// Only the part after the last slash is shown, so the message stays short for a deep path. A
// loaded session gives an empty text, which callers can take as nothing to report.
std::string LoadFailureText(SessionLoadResult result, const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const char* why = "";
  switch (result) {
    case SessionLoadResult::Loaded: return {};
    case SessionLoadResult::WrongKey: why = "not a session file"; break;
    case SessionLoadResult::BadHeader: why = "damaged: its settings are impossible"; break;
    case SessionLoadResult::BadSize: why = "damaged: its size does not match its header"; break;
    case SessionLoadResult::ReadFailed: why = "too short, or it cannot be read"; break;
  }
  return "Not loaded: " + name + "\n" + why;
}

void UpdateSessionReport(OfflineSession& s) {
  const SessionRecord& r = s.Record;
  const int fs = r.SampleRate;
  ReportText t;
  t.Add("Sample Rate = %d", fs);
  t.Add("\nInput Channel = %d", r.Channels);
  t.Add("\nStimulus Length = %d (%.3f s)", r.StimulusLength, Seconds(r.StimulusLength, fs));
  t.Add("\nIO Latency = %d (%.3f s)", r.IoLatency, Seconds(r.IoLatency, fs));
  t.Add("\nInitial Silence = %d (%.3f s)", r.InitialSilence, Seconds(r.InitialSilence, fs));
  t.Add("\nIR length = %d (%.3f s)", r.IrLength, Seconds(r.IrLength, fs));
  t.Add("\nRecording Total Time = %.3f s", Seconds(r.InputLength, fs));
  // Signal kinds without a case of their own add no stimulus section; the general lines above
  // still appear.
  switch (r.Signal) {
    case 0:
      t.Add("\nStimulus: MLS\nOrder = %d", r.MlsOrder);
      t.Add("\nlength = %d (%.3f s)", r.MlsLength, Seconds(r.MlsLength, fs));
      t.Add("\nrepetitions = %d", r.MlsRepetitions);
      break;
    case 1:
      t.Add(r.SweepLaw != 0 ? "\nStimulus: LOG-SWEEP" : "\nStimulus: LINEAR-SWEEP");
      // A sweep made in the frequency domain has no frequency limits in the report, only its fade;
      // the limits are printed for the time-domain kind.
      if (r.SweepDomain == 1) {
        t.Add("\ncreated in Frequecy domain");
        if (r.SweepFade == 1) t.Add("\twith Fade-In/Out");
      } else {
        t.Add("\ncreated in Time domain: [%.1f - %.1f]Hz", r.SweepLowFrequency,
              r.SweepHighFrequency);
      }
      t.Add("\nlength = %d (%.3f s)", r.SweepLength, Seconds(r.SweepLength, fs));
      break;
    case 4:
      t.Add("\n\nSILENCE Stimulus");
      break;
    default:
      break;
  }
  s.Report = t.Text;
  // The new session may have another channel count, which changes the last file name shown in the
  // name line.
  RebuildIrNameLine(s);
}

namespace {

// The factor that brings a session's samples into a raw integer word narrower than the scale
// they were recorded in (32-bit-scale samples into 16 or 8 bits, 16-bit ones into 8), as the
// WAV conversion shifts 32-bit samples into 16 bits; wider words and floats take the values as
// they are. Without it such a word would saturate nearly every sample.
double ExportScale(int fileType, int sessionSampleType) {
  // Sample type 2 counts as 32 bits and every other value as 16.
  const int sessionBits = sessionSampleType == 2 ? 32 : 16;
  // Zero marks the types that need no scaling here, which the next test sends back with a factor
  // of 1.
  const int wordBits = fileType == 2 ? 8 : fileType == 3 ? 16 : fileType == 4 ? 32 : 0;
  if (wordBits == 0 || wordBits >= sessionBits) return 1.0;
  // The exponent is negative at this point: 32-bit samples into a 16-bit word give 2^-16 =
  // 1/65536, and 16-bit samples into 8 bits give 2^-8 = 1/256, which brings 32767 down to just
  // under 128.
  return std::ldexp(1.0, wordBits - sessionBits);
}

}  // namespace

// Exports the recorded inputs when `which` is 0, else the output signal. True means that a name
// was confirmed and writing was attempted; whether each file was completed is only in `outcome`.
bool ExportSessionSignals(PlugIn& p, OfflineSession& s, int which, IrSaveOutcome* outcome) {
  plat::FileDialogRequest request;
  request.Kind = plat::FileDialogKind::Save;
  request.Title = "Export Session";
  request.Types = plat::ParseFileTypeList(SampleFileTypeList());
  request.TypeIndex = s.ExportFileType;
  request.Flags = PlugInDialogFlags;
  // The dialog works on a local copy, so that cancelling leaves the session's option as it was.
  bool separate = s.ExportSeparateChannels;
  if (which == 0) {
    request.Panel = PanelFromTemplate(9);
    request.OnOpen = [&separate](plat::FileDialogPanel& panel, int) {
      panel.Show(ControlSeparateChannels, true);
      panel.Enable(ControlSeparateChannels, true);
      panel.Check(ControlSeparateChannels, separate);
    };
    request.OnConfirm = [&separate](plat::FileDialogPanel& panel, const std::string&, int) {
      separate = panel.IsChecked(ControlSeparateChannels);
    };
  } else {
    // The output is a single signal, so there is nothing to separate: the dialog runs without a
    // panel and without the panel callbacks.
    request.Flags &= ~plat::FileDialogEnableTemplate;
  }
  // No current path is passed, so the dialog opens in the folder of the last one confirmed, if
  // that still exists.
  const plat::FileDialogResult result = RunModalFileDialog(p, std::move(request));
  if (!result.Confirmed) return false;
  if (which == 0) s.ExportSeparateChannels = separate;
  if (result.Name.empty()) return false;
  s.ExportFileType = result.TypeIndex;
  std::string name = result.Name;
  if (!HasExtension(name)) name += SampleFileTypeOf(s.ExportFileType).Extension;

  const SessionRecord& r = s.Record;
  std::vector<const double*> signals;
  std::size_t length = 0;
  if (which == 0) {
    // A channel without a stored input gets a null entry instead of being skipped, so the
    // positions of the others, and with them their file numbers, do not shift.
    for (int c = 0; c < r.Channels; ++c)
      signals.push_back(static_cast<std::size_t>(c) < r.Inputs.size() ? r.Inputs[c].data()
                                                                      : nullptr);
    length = static_cast<std::size_t>(std::max(r.InputLength, 0));
  } else {
    signals.push_back(r.Output.empty() ? nullptr : r.Output.data());
    length = r.Output.size();
  }
  // A single input is written under the plain name even with separate channels chosen.
  const bool perChannel = which == 0 && s.ExportSeparateChannels && signals.size() > 1;
  const PathParts parts = SplitPath(name);
  const std::size_t files = perChannel ? signals.size() : 1;
  for (std::size_t f = 0; f < files; ++f) {
    // Exported recordings are numbered from 0; the session's FirstIndex applies only to impulse
    // responses.
    const std::string file = perChannel ? ChannelFileName(parts, static_cast<int>(f)) : name;
    const double* const* channels = perChannel ? &signals[f] : signals.data();
    const int count = perChannel ? 1 : static_cast<int>(signals.size());
    // Converted by the scale the session was recorded in, not by the running host's.
    const bool ok = WriteSampleFile(s.Wav, file, s.ExportFileType, channels, count, length,
                                    ExportScale(s.ExportFileType, r.HostSampleType), r.SampleRate,
                                    r.HostSampleType);
    if (outcome) (ok ? outcome->Written : outcome->Failed).push_back(file);
  }
  return true;
}

// The result owns no samples: it points into r and into `inputs`, which the caller provides as
// storage for the pointer array. Both must outlive the result and stay unchanged while it is in
// use.
dsp::OfflineRecording OfflineRecordingOf(const SessionRecord& r, bool bandPass,
                                         std::vector<const double*>& inputs) {
  inputs.clear();
  for (const auto& in : r.Inputs) inputs.push_back(in.data());
  dsp::OfflineRecording rec;
  rec.Output = r.Output.empty() ? nullptr : r.Output.data();
  rec.OutputLength = static_cast<int>(r.Output.size());
  // If the stored inputs do not match the channel count, no inputs are passed and the length
  // becomes 0, so the pointer array cannot be indexed past its end.
  rec.Inputs = inputs.size() == static_cast<std::size_t>(r.Channels) ? inputs.data() : nullptr;
  rec.InputLength = rec.Inputs ? r.InputLength : 0;
  rec.Channels = r.Channels;
  // Assigns only the MeasurementSettings part of rec, in one step, so a field added to that type
  // is carried over without a change here.
  static_cast<dsp::MeasurementSettings&>(rec) = r;
  rec.SingleSweep = r.SingleSweep;
  rec.FilterIrByBandPass = bandPass;
  return rec;
}

bool RunOfflineIdentification(const PlugIn& p, OfflineSession& s,
                              const std::function<void(double)>& progress) {
  SessionRecord& r = s.Record;
  if (!r.Loaded) return false;
  std::vector<const double*> inputs;
  // The band-pass choice comes from the plug-in's current settings, not from the session, so the
  // same recording can be evaluated again with the other choice.
  const dsp::OfflineRecording rec = OfflineRecordingOf(r, p.Settings.FilterIrByBandPass != 0, inputs);
  // Old results are dropped before the computation starts. If it fails, ResultsPresent stays false
  // and the save functions refuse to write.
  s.Results.clear();
  s.ResultsPresent = false;
  if (!dsp::ComputeOfflineImpulseResponses(rec, s.Results, progress, s.Workers.Work()))
    return false;
  // Sizes evaluated on estimated plans are measured while the user looks at the result.
  if (!dsp::PendingOrders().empty()) sys::StartBackgroundMeasuring(sys::kBackgroundMeasureDelay);
  // The record receives its own copy, while s.Results stays in place as the source for saving.
  r.ImpulseResponses = s.Results;
  r.Computed = true;
  s.ResultsPresent = true;
  return true;
}

bool SaveOfflineImpulseResponses(const PlugIn& p, OfflineSession& s, IrSaveOutcome* outcome) {
  if (!s.ResultsPresent) return false;
  IrSaveRequest request;
  request.Path = s.IrPath;
  // As in PlugInIrSaveRequest, a response shorter than the IR length is passed as missing, because
  // the writer is told to take IrLength samples from each channel.
  for (const auto& ir : s.Results)
    request.Channels.push_back(ir.size() >= static_cast<std::size_t>(s.Record.IrLength)
                                   ? ir.data()
                                   : nullptr);
  request.Length = s.Record.IrLength;
  request.Normalise = s.IrOptions.Normalise != 0;
  request.SeparateFiles = s.SeparateFiles;
  request.FirstIndex = s.FirstIndex;
  // The file type is the one last chosen in the IR dialog, whereas the sample rate and sample type
  // below are those of the recording, which may differ from the running host's.
  request.FileType = p.Save.IrFileType;
  request.InverseFullScale = p.Derived.InverseFullScale;
  request.SampleRate = s.Record.SampleRate;
  request.HostSampleType = s.Record.HostSampleType;
  return SaveImpulseResponses(s.Wav, request, outcome);
}

// With autosave on, a click only sets the path, and the files are written after the next run by
// SaveOfflineResultsAfterRun. With autosave off, a confirmed name saves the present results at
// once.
OfflineSaveResult OfflineSaveIrClicked(PlugIn& p, OfflineSession& s, IrSaveOutcome* outcome) {
  if (!s.Record.Loaded) return OfflineSaveResult::NotSaved;
  const bool confirmed = OfflineIrDialog(p, s, s.Autosave);
  // The dialog is shown even when there are no results yet, so the path can be chosen before a
  // run.
  if (s.Autosave || !confirmed || !s.ResultsPresent) return OfflineSaveResult::NotSaved;
  return SaveAndReport(p, s, outcome);
}

OfflineSaveResult SaveOfflineResultsAfterRun(PlugIn& p, OfflineSession& s,
                                             IrSaveOutcome* outcome) {
  if (!s.ResultsPresent) return OfflineSaveResult::NotSaved;
  // Autosave writes to the path already set without asking. Otherwise the user is asked first;
  // declining keeps the results, so they can still be saved later with a click.
  if (!s.Autosave && !OfflineIrDialog(p, s, false)) return OfflineSaveResult::NotSaved;
  return SaveAndReport(p, s, outcome);
}
