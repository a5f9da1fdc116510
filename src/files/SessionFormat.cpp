// Session header writer and the checked session loader.
#include "files/SessionFormat.h"

#include "dsp/Estimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Translates between a settings struct and the fixed byte layout at the head of a session, and
// rebuilds a record from such bytes. PutSessionHeader and DecodeHeader mirror each other, so a
// field added or moved in one must move in the other, along with the offsets behind it.
// ReadSession takes bytes strictly in order from a ByteSource: it tests the key, decodes and
// range-checks the header, compares the size this implies with the bytes at hand, and only then
// allocates and reads the samples.
bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Offsets count from the start of the key, so the first field sits at 16 and the last, four bytes
// at 112, ends at 116. `p` must point to SessionHeaderBytes readable bytes.
SessionHeader DecodeHeader(const uint8_t* p) {
  SessionHeader h;
  h.HostSampleType = LoadI32(p + 16);
  h.SampleRate = LoadI32(p + 20);
  h.InputChannels = LoadI32(p + 24);
  h.Signal = LoadI32(p + 28);
  h.InitialSilence = LoadI32(p + 32);
  h.StimulusLength = LoadI32(p + 36);
  h.IrLength = LoadI32(p + 40);
  h.IoLatency = LoadI32(p + 44);
  h.BlockLength = LoadI32(p + 48);
  h.AverageFactor = LoadF64(p + 52);
  h.MlsOrder = LoadI32(p + 60);
  h.MlsRepetitions = LoadI32(p + 64);
  h.MlsLength = LoadI32(p + 68);
  h.SweepLength = LoadI32(p + 72);
  h.SweepRepetitions = LoadI32(p + 76);
  h.SweepDomain = LoadI32(p + 80);
  h.SweepLaw = LoadI32(p + 84);
  h.SweepLowFrequency = LoadF64(p + 88);
  h.SweepHighFrequency = LoadF64(p + 96);
  h.SweepFade = LoadI32(p + 104);
  h.InputLength = LoadI32(p + 108);
  h.OutputLength = LoadI32(p + 112);
  return h;
}

// Every value a session written by the plug-in can hold; anything else marks a damaged file.
bool HeaderIsPossible(const SessionHeader& h) {
  const bool flags = (h.SweepDomain == 0 || h.SweepDomain == 1) &&
                     (h.SweepLaw == 0 || h.SweepLaw == 1) && (h.SweepFade == 0 || h.SweepFade == 1);
  // The order is tested before the shift, which keeps the shift in range. The length must then fit
  // the order exactly: order 5 needs 31, order 20 needs 1048575. The MLS and sweep fields must
  // both hold, whichever signal the header names.
  const bool mls = h.MlsOrder >= 5 && h.MlsOrder <= 20 &&
                   h.MlsLength == (int32_t(1) << h.MlsOrder) - 1 &&
                   (h.MlsRepetitions == 1 || h.MlsRepetitions == 3);
  const bool sweep = IsPowerOfTwo(h.SweepLength) && h.SweepLength >= 32 &&
                     h.SweepLength <= 1048576 && h.SweepRepetitions >= 0 &&
                     h.SweepRepetitions <= 20;
  // Negative counts have to stop here: SessionFileBytes treats them as 0, and ReadSession later
  // casts them to std::size_t for its allocations.
  return h.InputChannels >= 1 && h.InputChannels <= SessionMaxChannels && h.SampleRate >= 0 &&
         h.InitialSilence >= 0 && h.StimulusLength >= 0 && h.IrLength >= 0 && h.IoLatency >= 0 &&
         h.BlockLength >= 0 && h.InputLength >= 0 && h.OutputLength >= 0 &&
         std::isfinite(h.AverageFactor) && std::isfinite(h.SweepLowFrequency) &&
         std::isfinite(h.SweepHighFrequency) && flags && mls && sweep;
}

bool ReadDoubles(ByteSource& source, std::vector<double>& out, int32_t count) {
  out.resize(static_cast<std::size_t>(count));
  // An empty block succeeds without touching the source.
  if (count == 0) return true;
  if constexpr (std::endian::native == std::endian::little) {
    // On a little-endian machine memory and file share one byte order, so the samples land
    // directly in the vector; otherwise they pass through a byte copy and are decoded eight bytes
    // at a time.
    return source.Read(out.data(), out.size() * sizeof(double));
  } else {
    std::vector<uint8_t> bytes(out.size() * sizeof(double));
    if (!source.Read(bytes.data(), bytes.size())) return false;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = LoadF64(bytes.data() + 8 * i);
    return true;
  }
}

}  // namespace

void PutSessionHeader(LeBuffer& out, const char* key, const SessionHeader& h) {
  uint8_t k[SessionKeyBytes] = {};
  // At most 15 characters are copied into the zeroed array, so the last byte stays NUL.
  // SessionFolderKey, with 15 letters, just fits.
  std::memcpy(k, key, std::min(std::strlen(key), SessionKeyBytes - 1));
  out.Raw(k, sizeof k);
  out.I32(h.HostSampleType);
  out.I32(h.SampleRate);
  out.I32(h.InputChannels);
  out.I32(h.Signal);
  out.I32(h.InitialSilence);
  out.I32(h.StimulusLength);
  out.I32(h.IrLength);
  out.I32(h.IoLatency);
  out.I32(h.BlockLength);
  out.F64(h.AverageFactor);
  out.I32(h.MlsOrder);
  out.I32(h.MlsRepetitions);
  out.I32(h.MlsLength);
  out.I32(h.SweepLength);
  out.I32(h.SweepRepetitions);
  out.I32(h.SweepDomain);
  out.I32(h.SweepLaw);
  out.F64(h.SweepLowFrequency);
  out.F64(h.SweepHighFrequency);
  out.I32(h.SweepFade);
  out.I32(h.InputLength);
  out.I32(h.OutputLength);
}

uint64_t SessionFileBytes(const SessionHeader& h) {
  // Negative counts become 0 before the cast, which would otherwise turn them into huge unsigned
  // values.
  const uint64_t c = static_cast<uint64_t>(std::max(h.InputChannels, 0));
  // For 2 channels, 1000 samples in, 1000 out and an IR length of 100 this gives 2000 + 1000 + 200
  // + 2 + 1 = 3203 doubles, so 116 + 25624 = 25740 bytes.
  const uint64_t words = c * static_cast<uint64_t>(std::max(h.InputLength, 0)) +
                         static_cast<uint64_t>(std::max(h.OutputLength, 0)) +
                         c * static_cast<uint64_t>(std::max(h.IrLength, 0)) + c + 1;
  return SessionHeaderBytes + 8 * words;
}

SessionRecord SessionRecordOf(const SessionHeader& h) {
  SessionRecord r;
  // Assigns the shared settings base only, which also replaces the record's default IR length with
  // the header's.
  static_cast<dsp::MeasurementSettings&>(r) = h;
  r.MaxRepetitions = h.SweepRepetitions;
  return r;
}

int SessionMaxIrLength(int stimulusKind, int sweepLength, int mlsLength) {
  // An MLS length of 16383 gives 16384 / 2 = 8192; a sweep of 1048576 gives 524288, cut to 65536.
  // The 64-bit sum keeps the + 1 from overflowing.
  const int64_t n = stimulusKind == 1 ? sweepLength : int64_t(mlsLength) + 1;
  return static_cast<int>(std::clamp<int64_t>(n / 2, 0, 65536));
}

bool MemorySource::Read(void* dest, std::size_t size) {
  // Compared with what is left, not as Pos + size, which could wrap around. Pos never passes Size,
  // so the subtraction cannot either.
  if (size > Size - Pos) return false;
  if (size != 0) std::memcpy(dest, Data + Pos, size);
  Pos += size;
  return true;
}

FileSource::FileSource(const std::string& path) {
  File = std::fopen(path.c_str(), "rb");
  if (!File) return;
  // The size is found by seeking to the end, then the stream returns to the start to agree with
  // Pos = 0. If a step fails, the file is closed and File set to null, which is what Ok() reports.
  if (std::fseek(File, 0, SEEK_END) == 0) {
    const long end = std::ftell(File);
    if (end >= 0 && std::fseek(File, 0, SEEK_SET) == 0) {
      Size = static_cast<uint64_t>(end);
      return;
    }
  }
  std::fclose(File);
  File = nullptr;
}

FileSource::~FileSource() {
  if (File) std::fclose(File);
}

bool FileSource::Read(void* dest, std::size_t size) {
  if (!File || size > Size - Pos) return false;
  // Pos stays put after a short read although the stream may have moved, so a caller must stop at
  // the first failure, as ReadSession does.
  if (size != 0 && std::fread(dest, 1, size, File) != size) return false;
  Pos += size;
  return true;
}

SessionLoadResult ReadSession(ByteSource& source, SessionRecord& record) {
  uint8_t head[SessionHeaderBytes];
  // Taken before the first read, because Remaining() shrinks with each one and the size check
  // needs the whole length.
  const uint64_t total = source.Remaining();
  if (total < SessionKeyBytes || !source.Read(head, SessionKeyBytes))
    return SessionLoadResult::WrongKey;
  // The key compares as NUL-terminated text: the eleven letters followed by a NUL.
  if (std::memcmp(head, SessionFileKey, sizeof SessionFileKey) != 0)
    return SessionLoadResult::WrongKey;
  // A file with the right key but fewer than 116 bytes ends here as ReadFailed, before its size
  // can be judged.
  if (!source.Read(head + SessionKeyBytes, SessionHeaderBytes - SessionKeyBytes))
    return SessionLoadResult::ReadFailed;
  const SessionHeader h = DecodeHeader(head);
  if (!HeaderIsPossible(h)) return SessionLoadResult::BadHeader;
  // Equality also refuses surplus bytes at the end. Passing it means the signal lengths allocated
  // below are backed by bytes the source reported.
  if (SessionFileBytes(h) != total) return SessionLoadResult::BadSize;

  // Filled apart from the caller's record, which changes only in the move at the end, so every
  // early return leaves it alone.
  SessionRecord next = SessionRecordOf(h);
  next.Channels = h.InputChannels;
  next.InputLength = h.InputLength;
  next.OutputLength = h.OutputLength;
  // Sessions recorded before a single sweep's recording went on after it end with the stimulus
  // and are evaluated as before, as one period of a periodic sweep.
  next.SingleSweep = dsp::IsSingleSweep(h.Signal, h.SweepRepetitions) &&
                     int64_t{h.InputLength} > int64_t{h.InitialSilence} + h.IoLatency + h.StimulusLength;
  // Must be set before IrLength, whose upper limit it is.
  next.MaxIrLength = SessionMaxIrLength(h.Signal, h.SweepLength, h.MlsLength);
  // The evaluation writes IR-length samples out of a transform of half that many at most.
  next.IrLength = std::clamp(h.IrLength, 16, std::max(16, next.MaxIrLength));

  // With no recorded input, Inputs stays empty instead of holding one empty array per channel.
  if (h.InputLength > 0) {
    next.Inputs.resize(static_cast<std::size_t>(h.InputChannels));
    for (auto& input : next.Inputs)
      if (!ReadDoubles(source, input, h.InputLength)) return SessionLoadResult::ReadFailed;
  }
  if (h.OutputLength > 0 && !ReadDoubles(source, next.Output, h.OutputLength))
    return SessionLoadResult::ReadFailed;
  // The stored impulse responses, calibration offsets and full scale are not used again.
  next.ImpulseResponses.assign(static_cast<std::size_t>(h.InputChannels),
                               std::vector<double>(static_cast<std::size_t>(next.IrLength), 0.0));
  next.Loaded = true;
  // The responses are only zeros so far, so they must not pass for a result.
  next.Computed = false;
  record = std::move(next);
  return SessionLoadResult::Loaded;
}
