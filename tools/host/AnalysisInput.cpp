// Reading the responses `analyze` works on.
#include "AnalysisInput.h"

#include "drivers/PinWords.h"

#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quellin::host {

namespace {

namespace fs = std::filesystem;

// Turns a path into an AnalysisSource. ReadAnalysisSource picks one reader by what the path is,
// and that reader checks its input, fills the responses, rate, channel names and description, and
// returns false with a one-line reason in error at the first problem. The two session readers
// share the header check and the scaling, and also keep the recording for later use. Readers
// append channel names, so the source must come in fresh; after a failure it may be partly filled.
std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for the negative values a
  // plain char can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True for an empty vector, so callers check the length themselves.
bool AllFinite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool ReadWav(const std::string& path, AnalysisSource* s, std::string* error) {
  // libsndfile wants the info zeroed before it opens a file for reading.
  SF_INFO info{};
  // sf_close is the deleter, so every return below closes the file; it is not called when the open
  // failed.
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) {
    *error = path + " is no sound file that can be read: " + sf_strerror(nullptr);
    return false;
  }
  // Checked before the buffer is sized from these numbers: the largest file let through, 8
  // channels of 16777216 frames, already takes 1 GiB as doubles.
  if (info.channels < 1 || info.channels > 8 || info.frames < 2 || info.frames > (int64_t{1} << 24)) {
    *error = path + " has " + std::to_string(info.channels) + " channels of " + std::to_string(info.frames) +
             " frames; 1 to 8 channels of 2 to 16777216 frames are analysed";
    return false;
  }
  std::vector<double> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  // Counts frames, not single samples. libsndfile scales integer formats to ±1.0 by default, so no
  // division by a full scale follows as it does in the other readers.
  if (sf_readf_double(file.get(), frames.data(), info.frames) != info.frames) {
    *error = path + " is shorter than its header says";
    return false;
  }
  if (!AllFinite(frames)) {
    *error = path + " holds a sample that is not a finite number";
    return false;
  }
  s->SampleRate = info.samplerate;
  s->Responses.assign(static_cast<size_t>(info.channels), std::vector<double>(static_cast<size_t>(info.frames)));
  // Samples are interleaved by channel: with 2 channels, sample 5 goes to channel index 1 (5 % 2),
  // frame 2 (5 / 2).
  for (size_t i = 0; i < frames.size(); ++i)
    s->Responses[i % static_cast<size_t>(info.channels)][i / static_cast<size_t>(info.channels)] = frames[i];
  for (int c = 0; c < info.channels; ++c) s->ChannelNames.push_back(std::to_string(c + 1));
  s->Description = "WAV file " + path;
  return true;
}

// A raw file has no header, so the rate must come from the caller and the samples are taken as one
// channel.
bool ReadRaw(const std::string& path, int rate, double fullScale, AnalysisSource* s, std::string* error) {
  if (rate < 1) {
    *error = path + " is a raw file: give its rate with --rate";
    return false;
  }
  std::vector<double> v;
  if (!ReadDoubles(path, &v, error)) {
    *error = path + ": " + *error;
    return false;
  }
  if (v.size() < 2 || !AllFinite(v)) {
    *error = path + " holds " + (v.size() < 2 ? "fewer than two samples" : "a sample that is not a finite number");
    return false;
  }
  // With a fullScale of 32768, a sample of 16384 becomes 0.5.
  for (double& x : v) x /= fullScale;
  s->SampleRate = rate;
  s->Responses.push_back(std::move(v));
  s->ChannelNames.push_back("1");
  s->Description = "raw file " + path;
  return true;
}

// The header's promises a session must keep before its signals are used.
bool CheckSessionHeader(const std::string& path, const SessionInfo& info, std::string* error) {
  // The lengths are cast to size_t later, where a negative one would turn into a huge count. Input
  // and output may be 0 long, but a response needs two samples.
  if (info.SampleRate < 1 || info.Channels < 1 || info.Channels > 8 || info.IrLength < 2 || info.InputLength < 0 ||
      info.OutputLength < 0) {
    *error = path + " is not a session this analysis can use (rate " + std::to_string(info.SampleRate) + " Hz, " +
             std::to_string(info.Channels) + " channels, IR length " + std::to_string(info.IrLength) + ")";
    return false;
  }
  return true;
}

// Needs FullScale set first and must run once per source, as a second call would divide again.
// Inputs and Output are left in host scale.
void ScaleResponses(AnalysisSource* s) {
  for (auto& r : s->Responses)
    for (double& x : r) x /= s->FullScale;
}

// The responses are required and must match the header's length; the recorded inputs and the
// output are optional, and a missing or wrongly sized one does not fail the read.
bool ReadSessionFolder(const std::string& folder, AnalysisSource* s, std::string* error) {
  if (!ReadSessionInfo(folder + "/info.ses", &s->Info, error)) {
    *error = folder + " is no session folder: " + *error;
    return false;
  }
  const SessionInfo& info = s->Info;
  if (!CheckSessionHeader(folder + "/info.ses", info, error)) return false;
  // The folder's own numbering goes into the file names and channel names: if first is 3, channel
  // index 0 is named "3".
  const int first = FirstInputIndex(folder);
  s->FullScale = hostdrivers::FullScaleForSampleType(info.HostSampleType);
  for (int c = 0; c < info.Channels; ++c) {
    std::vector<double> ir;
    const std::string name = IrFileName(c, info.Channels, first);
    if (!ReadDoubles(folder + "/" + name, &ir, error)) return false;
    if (ir.size() != static_cast<size_t>(info.IrLength) || !AllFinite(ir)) {
      *error = folder + "/" + name + " does not hold the " + std::to_string(info.IrLength) + " samples info.ses promises";
      return false;
    }
    s->Responses.push_back(std::move(ir));
    s->ChannelNames.push_back(std::to_string(c + first));
    std::vector<double> input;
    if (ReadDoubles(folder + "/" + InputFileName(c, first), &input, error) &&
        input.size() == static_cast<size_t>(info.InputLength))
      s->Inputs.push_back(std::move(input));
  }
  std::vector<double> output;
  if (ReadDoubles(folder + "/output.f64", &output, error) && output.size() == static_cast<size_t>(info.OutputLength))
    s->Output = std::move(output);
  // Inputs are matched to responses by index, so it is all or none. If the first of two inputs
  // were missing, the second would otherwise sit at index 0, beside the wrong response.
  if (s->Inputs.size() != s->Responses.size()) s->Inputs.clear();
  // Drops the reason a skipped optional file may have left, since the read as a whole succeeds.
  error->clear();
  ScaleResponses(s);
  s->IsSession = true;
  s->SampleRate = info.SampleRate;
  s->Description = "session folder " + folder;
  return true;
}

// Reads the signals in their fixed order: inputs, output, responses, then a tail of one double per
// channel plus one. Unlike in the folder form, anything cut short fails the read.
bool ReadSessionFile(const std::string& path, AnalysisSource* s, std::string* error) {
  if (!ReadSessionFileHeader(path, &s->Info, error)) {
    *error = path + " is no session file that can be read: " + *error;
    return false;
  }
  const SessionInfo& info = s->Info;
  if (!CheckSessionHeader(path, info, error)) return false;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(SessionInfoBytes));
  auto read = [&](size_t count, std::vector<double>* v) {
    v->resize(count);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(v->data()), static_cast<std::streamsize>(8 * count)));
  };
  const size_t ni = static_cast<size_t>(info.InputLength), no = static_cast<size_t>(info.OutputLength);
  s->Inputs.resize(static_cast<size_t>(info.Channels));
  bool ok = true;
  // Once a read has failed, ok short-circuits this and all later reads, so one check after the
  // tail covers them.
  for (auto& input : s->Inputs) ok = ok && read(ni, &input);
  ok = ok && read(no, &s->Output);
  s->Responses.resize(static_cast<size_t>(info.Channels));
  for (auto& ir : s->Responses) ok = ok && read(static_cast<size_t>(info.IrLength), &ir);
  std::vector<double> tail;
  ok = ok && read(static_cast<size_t>(info.Channels) + 1, &tail);
  if (!ok) {
    *error = path + " ends before the signals its header promises";
    return false;
  }
  for (const auto& ir : s->Responses)
    if (!AllFinite(ir)) {
      *error = path + " holds a response sample that is not a finite number";
      return false;
    }
  // The last tail value is the full scale. Zero, negative, NaN or infinite values fall back to the
  // scale of the host sample type.
  s->FullScale = tail.back() > 0.0 && std::isfinite(tail.back()) ? tail.back()
                                                                  : hostdrivers::FullScaleForSampleType(info.HostSampleType);
  // With no recorded input the vectors exist but are empty; clearing them makes an empty Inputs
  // mean "no recording", as in the folder form.
  if (ni == 0) s->Inputs.clear();
  ScaleResponses(s);
  for (int c = 0; c < info.Channels; ++c) s->ChannelNames.push_back(std::to_string(c + 1));
  s->IsSession = true;
  s->SampleRate = info.SampleRate;
  s->Description = "session file " + path;
  return true;
}

}  // namespace

bool ReadAnalysisSource(const std::string& path, int rate, double fullScale, AnalysisSource* s, std::string* error) {
  std::error_code ec;
  // Tested before the extension, so a folder whose name ends in .wav is still read as a session.
  // The error_code overloads report failure as false instead of throwing.
  if (fs::is_directory(path, ec)) return ReadSessionFolder(path, s, error);
  if (!fs::is_regular_file(path, ec)) {
    *error = "cannot read " + path + ": no such file";
    return false;
  }
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".wav") return ReadWav(path, s, error);
  if (ext == ".f64") return ReadRaw(path, rate, fullScale, s, error);
  if (ext == ".ses") return ReadSessionFile(path, s, error);
  *error = path + " ends in none of .wav, .f64, .ses (and is no session folder)";
  return false;
}

}  // namespace quellin::host
