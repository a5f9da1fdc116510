// Impulse-response files, their display line and their save dialog.
#include "files/ImpulseResponseFiles.h"

#include <algorithm>
#include <mutex>

#include "files/Dialogs.h"
#include "files/Paths.h"
#include "files/SampleFile.h"
#include "files/WavClass.h"
#include "plugin/PlugIn.h"

namespace {

// Impulse-response dialog panel controls.
constexpr int ControlNormalise = 1001;
constexpr int ControlSaveSession = 1002;

}  // namespace

// The number of names decides the layout in SaveImpulseResponses: several names mean one channel
// per file, a single name means all channels together in that file, and an empty list means
// nothing is written. Numbering starts at firstIndex, so three channels from 2 get the indices 2,
// 3 and 4.
std::vector<std::string> ImpulseResponseFileNames(const std::string& path, bool separateFiles,
                                                  int firstIndex, int channelCount) {
  std::vector<std::string> names;
  const PathParts parts = SplitPath(path);
  if (parts.BaseName.empty() || channelCount < 1) return names;
  if (separateFiles && channelCount > 1) {
    for (int i = 0; i < channelCount; ++i) names.push_back(ChannelFileName(parts, firstIndex + i));
  } else {
    names.push_back(path);
  }
  return names;
}

bool SaveImpulseResponses(WavClass& wav, const IrSaveRequest& r, IrSaveOutcome* outcome) {
  const int count = static_cast<int>(r.Channels.size());
  const std::vector<std::string> names =
      ImpulseResponseFileNames(r.Path, r.SeparateFiles, r.FirstIndex, count);
  // Taken from the names rather than from r.SeparateFiles, so a single channel keeps the plain
  // path even when separate files were requested.
  const bool perChannel = names.size() > 1;
  const double scale = r.Normalise ? r.InverseFullScale : 1.0;
  // A negative length becomes 0 here; cast directly it would wrap to a huge unsigned count.
  const std::size_t length = r.Length > 0 ? static_cast<std::size_t>(r.Length) : 0;
  bool any = false;
  for (std::size_t f = 0; f < names.size(); ++f) {
    // With one file per channel there are as many names as channels, so f is also a valid channel
    // index, and the address of that entry serves as a pointer array of length one.
    const double* const* channels = perChannel ? &r.Channels[f] : r.Channels.data();
    const int channelsInFile = perChannel ? 1 : count;
    const bool ok = WriteSampleFile(wav, names[f], r.FileType, channels, channelsInFile, length,
                                    scale, r.SampleRate, r.HostSampleType);
    // A failed file does not stop the loop, so the result is true even for a partly failed save. A
    // caller that needs every file has to look at outcome->Failed as well.
    any = any || ok;
    if (outcome) (ok ? outcome->Written : outcome->Failed).push_back(names[f]);
  }
  return any;
}

std::string FormatImpulseResponseNames(const std::string& path, bool separateFiles, int firstIndex,
                                       int channelCount) {
  const PathParts parts = SplitPath(path);
  if (parts.BaseName.empty()) return std::string();
  // Has to follow the same condition and numbering as ImpulseResponseFileNames, or the line would
  // show names that are not written. With firstIndex 2 and three channels the last index is 2 + 3
  // - 1 = 4.
  if (!separateFiles || channelCount <= 1) return path;
  return ChannelFileName(parts, firstIndex) + " ... " + parts.BaseName + "_ch" +
         std::to_string(firstIndex + channelCount - 1) + parts.Extension;
}

// The callbacks hold a reference to the caller's options, which works because the dialog is modal
// and ends before this function returns.
bool ShowSaveImpulseResponseDialog(PlugIn& plugin, SaveImpulseResponseOptions& options,
                                   std::string& path, bool setPathOnly, bool sessionBoxEnabled) {
  options.SessionBoxEnabled = sessionBoxEnabled ? 1 : 0;
  plat::FileDialogRequest request;
  request.Kind = plat::FileDialogKind::Save;
  request.Title = setPathOnly ? "Set Path IR" : "Save Impulse Response";
  request.Types = plat::ParseFileTypeList(SampleFileTypeList());
  request.TypeIndex = plugin.Save.IrFileType;
  request.Flags = PlugInDialogFlags;
  request.Panel = PanelFromTemplate(101);
  request.OnOpen = [&options](plat::FileDialogPanel& panel, int type) {
    panel.Check(ControlNormalise, options.Normalise != 0);
    // The box is unavailable for the 16-bit WAV type. The same rule is repeated in OnTypeChange,
    // since the user can switch type while the dialog is open.
    panel.Enable(ControlNormalise, type != SampleFileWav16);
    // A disabled session box is shown unchecked whatever options.SaveSession holds.
    panel.Check(ControlSaveSession, options.SessionBoxEnabled && options.SaveSession);
    panel.Enable(ControlSaveSession, options.SessionBoxEnabled != 0);
  };
  request.OnTypeChange = [](plat::FileDialogPanel& panel, int type) {
    panel.Enable(ControlNormalise, type != SampleFileWav16);
  };
  request.OnConfirm = [&options](plat::FileDialogPanel& panel, const std::string&, int) {
    options.Normalise = panel.IsChecked(ControlNormalise) ? 1 : 0;
    // The stored choice is updated only from an enabled box; otherwise the forced unchecked state
    // of a disabled one would overwrite it.
    if (panel.IsEnabled(ControlSaveSession))
      options.SaveSession = panel.IsChecked(ControlSaveSession) ? 1 : 0;
  };
  const plat::FileDialogResult result = RunModalFileDialog(plugin, std::move(request), path);
  if (!result.Confirmed) return false;
  // Confirming an empty name is how the user removes the path. The result is still false, so
  // callers do not go on to save.
  if (result.Name.empty()) {
    path.clear();
    return false;
  }
  std::string name = result.Name;
  // The extension is added before the length test below, so that it counts towards the room as
  // well.
  if (!HasExtension(name)) name += SampleFileTypeOf(result.TypeIndex).Extension;
  // A name longer than the path's room is refused rather than cut: a cut name could name another
  // file, even in another folder.
  if (name.size() >= kPathRoom) return false;
  // The offline page saves with this same type, so a choice made in either place applies to both.
  plugin.Save.IrFileType = result.TypeIndex;
  path = name;
  return true;
}

// The request borrows pointers into the plug-in's impulse-response buffers and copies no samples.
// It has to be used before those buffers are resized or rewritten.
IrSaveRequest PlugInIrSaveRequest(const PlugIn& plugin, const std::string& path, bool normalise,
                                  bool separateFiles, int firstIndex) {
  IrSaveRequest r;
  r.Path = path;
  // The clamp keeps the loop inside the channel records. A count of 0 gives a request without
  // channels, for which no file is named or written.
  const int count = std::clamp<int>(plugin.Settings.InputChannels, 0, kMaxInputChannels);
  for (int c = 0; c < count; ++c) {
    const auto& ir = plugin.Buffers.Channels[c].ImpulseResponse;
    // A response shorter than the IR length (none made yet, or the length changed since the
    // run) counts as missing rather than being read past its end.
    r.Channels.push_back(!ir.empty() && ir.size() >= static_cast<std::size_t>(plugin.Settings.IrLength)
                             ? ir.data()
                             : nullptr);
  }
  r.Length = plugin.Settings.IrLength;
  r.Normalise = normalise;
  r.SeparateFiles = separateFiles;
  r.FirstIndex = firstIndex;
  r.FileType = plugin.Save.IrFileType;
  r.InverseFullScale = plugin.Derived.InverseFullScale;
  r.SampleRate = plugin.Settings.SampleRate;
  r.HostSampleType = plugin.Host.HostSampleType;
  return r;
}
