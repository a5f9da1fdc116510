// Checking a session folder from outside the plug-in, and comparing responses.
#include "Results.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quellin::host {

namespace {

// Builds the value from single bytes, lowest first, so the result does not depend on the host's
// byte order or on the alignment of p. The bytes 01 02 00 00 give 1 + 2 * 256 = 513. The caller
// must have checked that four bytes are there.
int32_t Int32At(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// The same byte-by-byte assembly for eight bytes. memcpy then carries the bit pattern into a
// double, because reading the integer through a double pointer would break the aliasing rules.
double DoubleAt(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The size of a plain file, or -1 when there is none.
int64_t PlainFileSize(const std::string& path) {
  // lstat does not follow links, so a symbolic link counts as no plain file even when it names
  // one.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

namespace {

// Reads the 22 fields at fixed offsets after the 16-byte key: 19 integers of 4 bytes and 3 doubles
// of 8 make 16 + 76 + 24 = 116 bytes, which is SessionInfoBytes. Nothing is checked here, so the
// caller must have made sure of that many bytes. A changed field moves the offset of each one
// after it.
void ParseSessionHeader(const uint8_t* p, SessionInfo* info) {
  SessionInfo& s = *info;
  s.HostSampleType = Int32At(p + 16);
  s.SampleRate = Int32At(p + 20);
  s.Channels = Int32At(p + 24);
  s.Signal = Int32At(p + 28);
  s.InitialSilence = Int32At(p + 32);
  s.StimulusLength = Int32At(p + 36);
  s.IrLength = Int32At(p + 40);
  s.IoLatency = Int32At(p + 44);
  s.BlockLength = Int32At(p + 48);
  // This double starts at 52, which is not a multiple of 8: the header is packed, so it cannot be
  // read by laying a struct over it.
  s.AverageFactor = DoubleAt(p + 52);
  s.MlsOrder = Int32At(p + 60);
  s.MlsRepetitions = Int32At(p + 64);
  s.MlsLength = Int32At(p + 68);
  s.SweepLength = Int32At(p + 72);
  s.SweepRepetitions = Int32At(p + 76);
  s.SweepDomain = Int32At(p + 80);
  s.SweepLaw = Int32At(p + 84);
  s.SweepLow = DoubleAt(p + 88);
  s.SweepHigh = DoubleAt(p + 96);
  s.SweepFade = Int32At(p + 104);
  s.InputLength = Int32At(p + 108);
  s.OutputLength = Int32At(p + 112);
}

// Reads a file that starts with a session header under the given key.
bool ReadKeyedHeader(const std::string& path, const char (&key)[16], std::vector<uint8_t>* bytes, SessionInfo* info,
                     std::string* error) {
  if (!ReadAll(path, bytes)) {
    *error = "missing";
    return false;
  }
  // The length must be tested before the key comparison and the parsing, which both read the
  // buffer without a bound of their own.
  if (bytes->size() < SessionInfoBytes) {
    *error = std::to_string(bytes->size()) + " bytes, shorter than a session header";
    return false;
  }
  // All 16 bytes are compared, with the zeros that fill up the shorter key. Byte 11 is a zero in
  // "QUELLIN_SES" and an underscore in "QUELLIN_SES_NUM", so neither kind of file passes for the
  // other.
  if (std::memcmp(bytes->data(), key, 16) != 0) {
    *error = std::string("it does not start with the key ") + key;
    return false;
  }
  ParseSessionHeader(bytes->data(), info);
  return true;
}

}  // namespace

bool ReadSessionInfo(const std::string& path, SessionInfo* info, std::string* error) {
  static const char key[16] = "QUELLIN_SES_NUM";
  std::vector<uint8_t> b;
  if (!ReadKeyedHeader(path, key, &b, info, error)) return false;
  // ReadKeyedHeader accepts a longer file, since a session file goes on after its header; info.ses
  // must end there. info is already filled in when this fails.
  if (b.size() != SessionInfoBytes) {
    *error = std::to_string(b.size()) + " bytes instead of " + std::to_string(SessionInfoBytes);
    return false;
  }
  return true;
}

bool ReadSessionFileHeader(const std::string& path, SessionInfo* info, std::string* error) {
  static const char key[16] = "QUELLIN_SES";
  std::vector<uint8_t> b;
  if (!ReadKeyedHeader(path, key, &b, info, error)) return false;
  const SessionInfo& s = *info;
  // The 8-byte values after the header: one input record per channel, one output record, one
  // response per channel, and Channels + 1 further values. With 2 channels, records of 1000 and
  // responses of 500 that is 2000 + 1000 + 1000 + 3 = 4003 values, so the file must have 116 +
  // 32024 = 32140 bytes.
  const int64_t values = int64_t{s.Channels} * std::max(s.InputLength, 0) + std::max(s.OutputLength, 0) +
                         int64_t{s.Channels} * s.IrLength + s.Channels + 1;
  const int64_t bytes = static_cast<int64_t>(SessionInfoBytes) + 8 * values;
  if (s.Channels < 1 || s.Channels > 8) {
    *error = "a channel count of " + std::to_string(s.Channels) + ", outside 1 to 8";
    return false;
  }
  // Negative counts are refused before the size comparison, so that the reason names the bad count
  // and not a size worked out from it.
  if (s.IrLength < 0 || s.InputLength < 0 || s.OutputLength < 0) {
    *error = "a negative count (IR length " + std::to_string(s.IrLength) + ", record lengths " +
             std::to_string(s.InputLength) + " and " + std::to_string(s.OutputLength) + ")";
    return false;
  }
  if (static_cast<int64_t>(b.size()) != bytes) {
    *error = std::to_string(b.size()) + " bytes where its counts give " + std::to_string(bytes);
    return false;
  }
  // Values no recording can have: the file is damaged or not a session.
  if (s.SampleRate < 1) {
    *error = "a sample rate of " + std::to_string(s.SampleRate) + " Hz";
    return false;
  }
  if (s.Signal != 0 && s.Signal != 1 && s.Signal != 4) {
    *error = "a stimulus code of " + std::to_string(s.Signal) + " (an MLS, a sweep or silence is recorded)";
    return false;
  }
  if (s.IoLatency < 0 || s.IoLatency > s.InputLength || s.InitialSilence < 0) {
    *error = "an IO latency of " + std::to_string(s.IoLatency) + " and an initial silence of " +
             std::to_string(s.InitialSilence) + " samples in a recording of " + std::to_string(s.InputLength);
    return false;
  }
  return true;
}

bool ReadDoubles(const std::string& path, std::vector<double>* values, std::string* error) {
  std::vector<uint8_t> b;
  if (!ReadAll(path, &b)) {
    *error = "missing";
    return false;
  }
  // An empty file passes and gives an empty vector; a file cut off inside a value does not.
  if (b.size() % 8 != 0) {
    *error = std::to_string(b.size()) + " bytes, not a whole number of 8-byte values";
    return false;
  }
  values->resize(b.size() / 8);
  for (size_t i = 0; i < values->size(); ++i) (*values)[i] = DoubleAt(b.data() + 8 * i);
  return true;
}

std::string InputFileName(int channel, int firstIndex) {
  return "input_ch" + std::to_string(channel + firstIndex) + ".f64";
}

std::string IrFileName(int channel, int channels, int firstIndex) {
  return channels == 1 ? "IR.f64" : "IR_ch" + std::to_string(channel + firstIndex) + ".f64";
}

// Collects problems instead of stopping at the first, so that one run shows everything that is
// wrong. The header comes first because the sizes of the recording files follow from it; the
// folder is listed last, when `expected` holds each name asked for.
FolderReport CheckSessionFolder(const std::string& folder, const Expectation& e) {
  FolderReport r;
  // The session file's name is a path already; the other names are relative to the folder.
  auto path = [&](const std::string& name) { return name == e.SessionFile ? name : folder + "/" + name; };
  std::vector<std::string> expected;
  // A file counts only when it is there, a plain file, and has the size it must have.
  auto fresh = [&](const std::string& name, int64_t bytes) {
    // The name is noted before the checks, so a file of the wrong size is reported once and not a
    // second time as a stranger in the folder.
    expected.push_back(name);
    const int64_t size = PlainFileSize(path(name));
    if (size < 0) {
      r.Problems.push_back(name + ": not written");
      return false;
    }
    // A negative size means that the right one is not known, and then being there is enough.
    if (bytes >= 0 && size != bytes) {
      r.Problems.push_back(name + ": " + std::to_string(size) + " bytes instead of " + std::to_string(bytes));
      return false;
    }
    r.Written.push_back(name);
    return true;
  };

  std::string error;
  const bool inFile = !e.SessionFile.empty();
  const std::string info = inFile ? e.SessionFile : "info.ses";
  // A session file's length depends on its own counts, so it is left to ReadSessionFileHeader;
  // info.ses has one fixed size.
  bool infoOk = fresh(info, inFile ? -1 : static_cast<int64_t>(SessionInfoBytes));
  if (infoOk && !(inFile ? ReadSessionFileHeader(info, &r.Info, &error) : ReadSessionInfo(path(info), &r.Info, &error))) {
    r.Problems.push_back(info + ": " + error);
    // fresh() has just added this name as the last entry; a file whose header is bad must not stay
    // among the written ones.
    r.Written.pop_back();
    infoOk = false;
  }
  if (infoOk) {
    const SessionInfo& s = r.Info;
    // A mismatch is only reported. infoOk stays true, so the files are still measured against what
    // the header says.
    auto mismatch = [&](const char* what, int64_t got, int64_t want) {
      if (got != want)
        r.Problems.push_back(info + ": " + what + " is " + std::to_string(got) + ", expected " + std::to_string(want));
    };
    mismatch("the channel count", s.Channels, e.Channels);
    mismatch("the sample rate", s.SampleRate, e.SampleRate);
    mismatch("the IR length", s.IrLength, e.IrLength);
    mismatch("the IO latency", s.IoLatency, e.IoLatency);
    mismatch("the block length", s.BlockLength, e.BlockLength);
    mismatch("the signal", s.Signal, e.Signal);
    // The record length is worked out again from the header's own fields, so a header whose counts
    // do not fit together is found even when each file has the size it gives.
    const int64_t record = RunRecordLength(s.BlockLength, s.InitialSilence, s.IoLatency, s.StimulusLength, s.Signal,
                                           s.SweepRepetitions, s.IrLength);
    mismatch("the input length", s.InputLength, record);
    mismatch("the output length", s.OutputLength, record);
  }
  const int64_t recordBytes = infoOk ? int64_t{8} * r.Info.InputLength : -1;
  // With a session file the recordings are inside it, and only the impulse responses are looked
  // for in the folder.
  if (!inFile) {
    fresh("output.f64", infoOk ? int64_t{8} * r.Info.OutputLength : -1);
    for (int c = 0; c < e.Channels; ++c) fresh(InputFileName(c, e.FirstIndex), recordBytes);
  }
  for (int c = 0; c < e.Channels; ++c) {
    const std::string name = IrFileName(c, e.Channels, e.FirstIndex);
    r.IrFiles.push_back(name);
    std::vector<double> ir;
    if (fresh(name, int64_t{8} * e.IrLength)) {
      if (!ReadDoubles(path(name), &ir, &error)) r.Problems.push_back(name + ": " + error);
    }
    // Added even when the file was missing or unreadable, as an empty vector, so that Irs and
    // IrFiles keep one entry per channel at the same index.
    r.Irs.push_back(std::move(ir));
  }
  // Anything else is not part of this session: the folder is fresh, so the plug-in put it there
  // under a name it should not have used. (The host adds its own files, such as the WAV copies,
  // only after this check.)
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end())
      r.Problems.push_back(name + ": not part of the session");
  }
  if (ec) r.Problems.push_back("cannot list the folder: " + ec.message());
  r.Ok = r.Problems.empty();
  return r;
}

int FirstInputIndex(const std::string& folder) {
  int best = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    int index = 0;
    // Room for the seven characters that %7s can store and the closing zero.
    char tail[8] = {};
    // The input files, or the responses of several channels where the session is a file of its own.
    const bool input = std::sscanf(name.c_str(), "input_ch%d.%7s", &index, tail) == 2;
    if (!input && std::sscanf(name.c_str(), "IR_ch%d.%7s", &index, tail) != 2) continue;
    if (std::strcmp(tail, "f64") != 0) continue;
    // Building the name again from the number rejects spellings that sscanf lets through:
    // input_ch07.f64 reads as 7, but its proper name is input_ch7.f64. The channel count of 2 only
    // selects the numbered form of the IR name.
    if (name != (input ? InputFileName(index, 0) : IrFileName(index, 2, 0))) continue;
    if (best < 0 || index < best) best = index;
  }
  return best < 0 ? 0 : best;
}

namespace {

// Largest magnitude of `count` little-endian doubles from `offset` of a file; -1 when unreadable.
double FilePeak(const std::string& path, int64_t offset, int64_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1.0;
  in.seekg(offset);
  std::vector<uint8_t> chunk(8 * 8192);
  double peak = 0.0;
  for (int64_t done = 0; done < count;) {
    // Reads at most 8192 values (64 KiB) at a time, so memory does not grow with the recording:
    // 20000 values are read as 8192, 8192 and 3616.
    const int64_t n = std::min<int64_t>(count - done, 8192);
    if (!in.read(reinterpret_cast<char*>(chunk.data()), 8 * n)) return -1.0;
    // The running peak is the first argument of std::max, so a NaN compares false and leaves it as
    // it was.
    for (int64_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(DoubleAt(chunk.data() + 8 * i)));
    done += n;
  }
  return peak;
}

}  // namespace

std::vector<double> RecordedInputPeaks(const std::string& folder, const Expectation& e, const FolderReport& r) {
  std::vector<double> peaks;
  const int64_t ni = r.Info.InputLength;
  for (int c = 0; c < e.Channels; ++c) {
    // In a session file the input records follow the header one after another: with 1000 samples
    // each, channel 1 starts at byte 116 + 8000 = 8116. A record that cannot be read gives -1 in
    // its channel's place.
    if (!e.SessionFile.empty())
      peaks.push_back(FilePeak(e.SessionFile, static_cast<int64_t>(SessionInfoBytes) + 8 * ni * c, ni));
    else
      peaks.push_back(FilePeak(folder + "/" + InputFileName(c, e.FirstIndex), 0, ni));
  }
  return peaks;
}

const char* StimulusName(int signal) {
  switch (signal) {
    case 0: return "MLS";
    case 1: return "sweep";
    case 4: return "silence";
    default: return "unknown stimulus";
  }
}

std::string JudgeResponse(const std::vector<double>& response) {
  size_t notFinite = 0, nonZero = 0;
  for (double v : response) {
    notFinite += !std::isfinite(v);
    // A NaN also differs from 0.0 and is counted here, which is why the values that are not finite
    // are judged first.
    nonZero += v != 0.0;
  }
  if (notFinite > 0)
    return "its impulse response is not finite (" + std::to_string(notFinite) + " of " +
           std::to_string(response.size()) + " samples are NaN or infinite)";
  if (nonZero == 0) return "its impulse response is all zero (nothing of the stimulus came back)";
  return {};
}

Peak FindPeak(const std::vector<double>& response) {
  Peak p;
  // The comparison is strict, so the earliest of equal magnitudes wins, and the value keeps its
  // sign: 0.1, -0.5, 0.5 gives -0.5 at index 1. An empty or all-zero response leaves value 0 at
  // index 0.
  for (size_t i = 0; i < response.size(); ++i)
    if (std::fabs(response[i]) > std::fabs(p.Value)) {
      p.Value = response[i];
      p.Index = static_cast<int64_t>(i);
    }
  return p;
}

std::string ResponseSummary(int channel, const std::string& file, const std::vector<double>& response,
                            double scale, double sampleRate) {
  const Peak peak = FindPeak(response);
  char line[512];
  std::snprintf(line, sizeof line, "  channel %d: %s, %zu samples, peak %.6g (%.4g of the scale) at sample %lld (%.3f ms)",
                channel, file.c_str(), response.size(), peak.Value, scale > 0.0 ? peak.Value / scale : 0.0,
                static_cast<long long>(peak.Index),
                sampleRate > 0.0 ? 1000.0 * static_cast<double>(peak.Index) / sampleRate : 0.0);
  return line;
}

double ResponseErrorDb(const std::vector<double>& measured, double scale, const std::vector<double>& truth,
                       int64_t shift) {
  double error = 0.0, energy = 0.0;
  // A scale of 0 makes the measured side count as silence instead of dividing by zero.
  const double inverse = scale != 0.0 ? 1.0 / scale : 0.0;
  for (size_t i = 0; i < measured.size(); ++i) {
    // With a shift of 10, measured[10] is compared with truth[0]; where the truth has no sample it
    // counts as 0.
    const int64_t k = static_cast<int64_t>(i) - shift;
    const double t = k >= 0 && k < static_cast<int64_t>(truth.size()) ? truth[static_cast<size_t>(k)] : 0.0;
    const double d = measured[i] * inverse - t;
    error += d * d;
    energy += t * t;
  }
  // Without energy in the truth the ratio has no meaning: any error is then infinitely bad, none
  // is a perfect match. The next test keeps log10 away from 0.
  if (energy <= 0.0) return error > 0.0 ? INFINITY : -INFINITY;
  if (error <= 0.0) return -INFINITY;
  // These are energies, hence the factor 10: an error with a hundredth of the truth's energy gives
  // -20 dB.
  return 10.0 * std::log10(error / energy);
}

RoomError ResponseErrorOverRoom(const std::vector<double>& measured, double scale, const std::vector<double>& truth,
                                int64_t shift) {
  RoomError e;
  e.OverResponse = ResponseErrorDb(measured, scale, truth, shift);
  const int64_t length = static_cast<int64_t>(measured.size());
  // One past the room's last sample on the response's time axis. A room of 900 taps shifted by 200
  // ends at 1100; against a response of 1000 samples, its last 100 taps are not covered.
  const int64_t roomEnd = shift + static_cast<int64_t>(truth.size());
  e.RoomLonger = roomEnd > length || shift < 0;
  if (!e.RoomLonger) {
    e.OverRoom = e.OverResponse;
    return e;
  }
  // The response over its length, then the room's samples it does not reach, as missing.
  double error = 0.0, energy = 0.0;
  const double inverse = scale != 0.0 ? 1.0 / scale : 0.0;
  // Runs over both spans together. A negative shift puts the room's start before the response's
  // sample 0, so i starts below zero there and k still starts at 0.
  for (int64_t i = std::min<int64_t>(0, shift); i < std::max(length, roomEnd); ++i) {
    const int64_t k = i - shift;
    const double t = k >= 0 && k < static_cast<int64_t>(truth.size()) ? truth[static_cast<size_t>(k)] : 0.0;
    const double m = i >= 0 && i < length ? measured[static_cast<size_t>(i)] * inverse : 0.0;
    error += (m - t) * (m - t);
    energy += t * t;
  }
  if (energy <= 0.0) e.OverRoom = error > 0.0 ? INFINITY : -INFINITY;
  else if (error <= 0.0) e.OverRoom = -INFINITY;
  else e.OverRoom = 10.0 * std::log10(error / energy);
  return e;
}

std::string RoomErrorText(const RoomError& e, size_t roomLength, size_t responseLength) {
  char text[256];
  if (e.RoomLonger)
    std::snprintf(text, sizeof text,
                  "error %.1f dB against the room (the room is %zu samples, the response %zu: %.1f dB over the room, "
                  "%.1f dB over the response's length)",
                  e.OverRoom, roomLength, responseLength, e.OverRoom, e.OverResponse);
  else
    std::snprintf(text, sizeof text, "error %.1f dB against the room", e.OverRoom);
  return text;
}

std::string IrLengthLimitNote(int limited, int signal, int sweepLength, int mlsLength) {
  char because[160];
  if (limited >= 65536)
    std::snprintf(because, sizeof because, "65536 samples is the longest response the plug-in gives");
  else if (signal == 1)
    std::snprintf(because, sizeof because,
                  "one repetition of the sweep is %d samples, and a response is at most half of one", sweepLength);
  else if (signal == 0)
    std::snprintf(because, sizeof because,
                  "one MLS period is %d samples, and a response is at most half of one (rounded up)", mlsLength);
  else
    std::snprintf(because, sizeof because, "the period of the stimulus chosen before the silence allows no more");
  return "note: IR length limited to " + std::to_string(limited) + " samples because " + because + "\n";
}

double ResponseScale(int signal, double fullScale, double outputGainDb) {
  // An MLS played at amplitude 0 gives an all-zero response: nothing to compare.
  if (signal == 0 && outputGainDb < MuteBelowDb) return 0.0;
  return fullScale;
}

}  // namespace quellin::host
