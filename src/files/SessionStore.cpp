// Session file, session folder and the session save dialog.
#include "files/SessionStore.h"

#include <algorithm>
#include <mutex>

#include "files/ByteIo.h"
#include "files/Dialogs.h"
#include "files/Paths.h"
#include "plugin/PlugIn.h"

namespace {

// Doubles in chunks, so that a long recording needs no second copy in memory.
bool WriteDoubles(OutFile& file, const double* v, std::size_t count) {
  constexpr std::size_t Chunk = 8192;
  LeBuffer buffer;
  for (std::size_t start = 0; start < count; start += Chunk) {
    // The last chunk takes the remainder: 20000 values go out as 8192, 8192 and 3616. A count of 0
    // skips the loop and succeeds without using `v`.
    const std::size_t n = std::min(Chunk, count - start);
    if constexpr (std::endian::native == std::endian::little) {
      if (!file.Write(v + start, n * sizeof(double))) return false;
    } else {
      buffer.Clear();
      PutDoubles(buffer, v + start, n);
      if (!file.Write(buffer)) return false;
    }
  }
  return true;
}

bool WriteDoublesFile(const std::string& path, const double* v, std::size_t count) {
  OutFile file;
  if (!file.Open(path)) return false;
  // Close is tried only after a complete write, and its result counts too: a failure in either one
  // discards the file. An empty array still makes a file, with no bytes in it.
  if (!WriteDoubles(file, v, count) || !file.Close()) {
    file.Discard();
    return false;
  }
  return true;
}

int ChannelCount(const PlugIn& plugin) {
  // Callers index the channel buffers up to this count, so a setting of 0 is treated as one
  // channel and a large one is capped.
  return std::clamp<int>(plugin.Settings.InputChannels, 1, kMaxInputChannels);
}

}  // namespace

// The explicit length keeps the embedded NULs, at which a plain conversion from the literal would
// stop. It is 20 + 1 + 5 + 1 characters plus the literal's own terminator, so the list ends in two
// NULs.
std::string SessionFileTypeList() { return std::string("Session File (*.ses)\0*.ses\0", 28); }

SessionHeader SettingsHeader(const PlugInSettings& s, const DerivedValues& d,
                             const HostValues& host) {
  SessionHeader h;
  static_cast<dsp::MeasurementSettings&>(h) = MeasurementOf(s, d, host);
  return h;
}

SessionHeader PlugInSessionHeader(PlugIn& p) {
  SessionHeader h = SettingsHeader(p.Settings, p.Derived, p.Host);
  h.InputChannels = ChannelCount(p);
  PinFormat format{};
  p.CallHost(HostGetPinFormat, 0, reinterpret_cast<intptr_t>(&format));
  h.BlockLength = format.BlockLength;
  // Channel 0 stands for all channels here; WriteSessionFileTo compares the others with it before
  // it opens the file.
  h.InputLength = static_cast<int32_t>(p.Buffers.Channels[0].Recording.size());
  h.OutputLength = static_cast<int32_t>(p.Buffers.OutputRecording.size());
  return h;
}

bool WriteSessionFileTo(PlugIn& p, const std::string& path) {
  const SessionHeader h = PlugInSessionHeader(p);
  const int channels = h.InputChannels;
  // Every channel of the header must have been recorded over the same length.
  for (int c = 0; c < channels; ++c)
    if (p.Buffers.Channels[c].Recording.size() != static_cast<std::size_t>(h.InputLength)) return false;

  OutFile file;
  if (!file.Open(path)) return false;
  LeBuffer head;
  PutSessionHeader(head, SessionFileKey, h);
  // From here `ok` makes each later block depend on the earlier ones. The order of header, inputs,
  // output, responses, offsets and full scale is the layout ReadSession and SessionFileBytes count
  // on.
  bool ok = file.Write(head);
  for (int c = 0; ok && c < channels && h.InputLength > 0; ++c)
    ok = WriteDoubles(file, p.Buffers.Channels[c].Recording.data(), p.Buffers.Channels[c].Recording.size());
  if (ok && h.OutputLength > 0)
    ok = WriteDoubles(file, p.Buffers.OutputRecording.data(), p.Buffers.OutputRecording.size());
  // The impulse responses, IR length each: a response of another length (none made yet, or the
  // IR length changed after the run) is written cut or zero-filled to keep the layout.
  const std::size_t irLength = static_cast<std::size_t>(std::max(h.IrLength, 0));
  std::vector<double> ir;
  for (int c = 0; ok && c < channels; ++c) {
    const auto& source = p.Buffers.Channels[c].ImpulseResponse;
    // Refilled with zeros for each channel, so no tail of the previous response remains. With an
    // IR length of 8192 and a response of 4096, the second half is written as zeros.
    ir.assign(irLength, 0.0);
    std::copy_n(source.begin(), std::min(irLength, source.size()), ir.begin());
    ok = WriteDoubles(file, ir.data(), ir.size());
  }
  LeBuffer tail;
  // The SPL offsets of the channels' calibration strips.
  for (int c = 0; c < channels; ++c) tail.F64(p.Buffers.Channels[c].SplOffsetDb);
  // With the offsets this makes the C + 1 closing doubles in SessionFileBytes.
  tail.F64(p.Derived.FullScale);
  ok = ok && file.Write(tail);
  if (!ok || !file.Close()) {
    file.Discard();
    return false;
  }
  return true;
}

bool WriteSessionFile(PlugIn& p) { return WriteSessionFileTo(p, p.Save.Paths.Now().Session); }

bool WriteSessionFolder(PlugIn& p) { return WriteSessionFolderTo(p, p.Save.Paths.Now().ExternalFolder); }

bool WriteSessionFolderTo(PlugIn& p, const std::string& folder) {
  if (folder.empty()) return false;
  const SessionHeader h = PlugInSessionHeader(p);

  // A failure here does not end the function: the signal files are still attempted, and the
  // results are combined in the return value.
  bool info = false;
  {
    OutFile file;
    if (file.Open(folder + "/info.ses")) {
      LeBuffer head;
      PutSessionHeader(head, SessionFolderKey, h);
      info = file.Write(head) && file.Close();
      if (!info) file.Discard();
    }
  }
  const bool output =
      WriteDoublesFile(folder + "/output.f64", p.Buffers.OutputRecording.data(), p.Buffers.OutputRecording.size());
  bool anyInput = false;
  for (int c = 0; c < h.InputChannels; ++c) {
    const auto& rec = p.Buffers.Channels[c].Recording;
    // File numbers start at FirstIndex: with 1 and two channels the names are input_ch1.f64 and
    // input_ch2.f64.
    const std::string name = folder + "/input_ch" + std::to_string(c + p.Save.FirstIndex) + ".f64";
    // The write stands left of the ||, so every channel is attempted. The other way round, the
    // first success would skip the rest.
    anyInput = WriteDoublesFile(name, rec.data(), rec.size()) || anyInput;
  }
  return info && output && anyInput;
}

std::string AskSessionFileName(PlugIn& p, bool save, const char* title) {
  plat::FileDialogRequest request;
  request.Kind = save ? plat::FileDialogKind::Save : plat::FileDialogKind::Open;
  request.Title = title;
  request.Types = plat::ParseFileTypeList(SessionFileTypeList());
  request.TypeIndex = 1;
  request.Flags = PlugInDialogFlags;
  request.Panel = PanelFromTemplate(118);
  const plat::FileDialogResult result = RunModalFileDialog(p, std::move(request), p.Save.Paths.Now().Session);
  if (!result.Confirmed || result.Name.empty()) return {};
  std::string name = result.Name;
  // Applies to opening as well as saving: "take" becomes "take.ses", while a name with an
  // extension is kept.
  if (!HasExtension(name)) name += ".ses";
  return name;
}

bool ShowSaveSessionDialog(PlugIn& p, std::string& path, bool setPathOnly) {
  // setPathOnly changes nothing but the title; writing the file is left to the caller in both
  // cases.
  const std::string name =
      AskSessionFileName(p, true, setPathOnly ? "Set Path Session" : "Save Session");
  if (name.empty()) return false;
  // Refused rather than cut, as for the impulse-response path.
  if (name.size() >= kPathRoom) return false;
  // Nothing is changed before both refusals are passed, so a false return leaves the caller's path
  // and the stored one as they were.
  path = name;
  p.Save.Paths.SetSession(name);
  p.ShowSaveLines(nullptr, name.c_str());
  return true;
}
