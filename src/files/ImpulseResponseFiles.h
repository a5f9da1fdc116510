// Saving a set of impulse responses: one file for all channels (interleaved) or one file per
// channel, in any sample-file type, optionally normalised to full scale; the line that shows
// where they go; and the save dialog with its "Normalize IR" and "Save Session" boxes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PlugIn;
class WavClass;

struct IrSaveRequest {
  std::string Path;
  std::vector<const double*> Channels;  // one impulse response per channel (null: missing)
  int Length = 0;                       // samples per response
  bool Normalise = false;               // scale by InverseFullScale (raw types only)
  bool SeparateFiles = true;
  int FirstIndex = 0;                   // number of the first channel's file
  int FileType = 6;                     // sample-file type 1 to 6
  double InverseFullScale = 1.0 / 32768.0;
  int SampleRate = 48000;
  int HostSampleType = 1;
};

// What a save did, for the line that reports a failure.
struct IrSaveOutcome {
  std::vector<std::string> Written;  // files completed
  std::vector<std::string> Failed;   // files that could not be written completely
};

// The names of the files of a save: one per channel with "_ch<index>" when separate files are
// requested and there is more than one channel, else the path itself; none when the path has no
// base name.
std::vector<std::string> ImpulseResponseFileNames(const std::string& path, bool separateFiles,
                                                  int firstIndex, int channelCount);

// Writes the files; true when at least one file was written completely.
bool SaveImpulseResponses(WavClass& wav, const IrSaveRequest& request,
                          IrSaveOutcome* outcome = nullptr);

// The display line: the path, or "<first file> ... <base>_ch<last><ext>" for a separate save of
// several channels; empty when the path has no base name.
std::string FormatImpulseResponseNames(const std::string& path, bool separateFiles, int firstIndex,
                                       int channelCount);

// Normalise, save session and whether the "Save Session" box is enabled.
struct SaveImpulseResponseOptions {
  int Normalise = 0;
  int SaveSession = 1;
  int SessionBoxEnabled = 0;
};

// The IR save dialog ("Set Path IR" when setPathOnly, else "Save Impulse Response"), preselected
// at the plug-in's IrFileType. On a confirmed non-empty name: the name (with the chosen type's
// extension when none was typed) goes to `path`, the caller's copy, the type to IrFileType, and
// the result is true. A confirmed empty name clears the path and gives false; cancel, or a name
// that does not fit in a path's room (kPathRoom - 1 characters), changes nothing and gives false.
// The plug-in's own IR path is the caller's to set.
bool ShowSaveImpulseResponseDialog(PlugIn& plugin, SaveImpulseResponseOptions& options,
                                   std::string& path, bool setPathOnly, bool sessionBoxEnabled);

// The request for the plug-in's own impulse responses (its channel records, IrLength, IrFileType,
// InverseFullScale, SampleRate, HostSampleType) with the given path and options.
IrSaveRequest PlugInIrSaveRequest(const PlugIn& plugin, const std::string& path, bool normalise,
                                  bool separateFiles, int firstIndex);
