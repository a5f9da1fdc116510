// The host side of the plug-in interface: loads a plug-in library by path, creates instances,
// answers every callback opcode from a per-instance configuration and records what the plug-in
// asked for (parameters, state bytes, pin formats, dialog brackets, notifications).
//
// Tests, the stand-in host and the validator all talk to the plug-in through this library only,
// so what they see is what a real host would see.
#pragma once

#include "host/Abi.h"
#include "host/Contract.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostlib {

// A parameter asked for or given as a kind of value it does not have.
struct WrongKind : std::logic_error {
  using std::logic_error::logic_error;
};

// Hooks called on the audio thread right before and right after the plug-in's own Process call
// (not around a skipped block), for tools that watch what the processing routine does. Null by
// default; set them before processing starts.
using ProcessHook = void (*)(void* ctx);
extern ProcessHook ProcessEnter;
extern ProcessHook ProcessLeave;
extern void* ProcessHookContext;

// Where a host program finds the plug-in when it is given none: libquellin.so beside the
// program, or in ../lib of an installed tree (program in bin, libraries in lib).
std::string DefaultPluginPath();

// The three exports of a loaded plug-in library.
class PluginLibrary {
public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // dlopen()s the library and looks up the three exports. On failure returns false and puts the
  // reason into *error (when not null); the object then stays closed.
  bool Open(const std::string& path, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return Handle != nullptr; }

  ZRKORBDefPropsFn DefProps = nullptr;
  LoadEffectFn Load = nullptr;
  UnLoadEffectFn Unload = nullptr;

private:
  void* Handle = nullptr;
};

// What the host answers to the plug-in's questions. Change it before Load() for the values the
// plug-in reads at construction, or later to simulate the host changing them (then announce the
// change through SampleRateChanged/BlockLengthChanged).
struct HostConfig {
  int32_t BlockLength = 1024;
  int32_t SampleRate = 48000;
  int32_t InputLatency = 0;
  int32_t OutputLatency = 0;
  int32_t SampleType = 1;       // 2: 32-bit integer samples (the plug-in then uses 2^31 - 256)
  int32_t InstanceNumber = 1;
  std::string ProductName = "quellin-host";  // what opcode 133 reports; empty: none
  int32_t InputPins = 1;        // changed by opcode 2
  int32_t OutputPins = 1;
  int32_t PinFormatBits = PinFloat64;  // what opcode 8 reports as the current pin format
  int32_t TemplateFormatBits = PinFloat64;  // what opcode 9 fills into the pin template
};

// A descriptor the plug-in registered, as the host keeps it: the plug-in's own record (valid as
// long as the instance) and the host's copy of the fields that opcode 30 updates.
struct RegisteredParameter {
  const ParameterDescriptor* Descriptor = nullptr;
  int32_t Id = -1;
  std::string Name;
  int32_t Type = 0;
  int32_t Size = 0;
  bool Enabled = true;
};

// One opcode-30 update as the plug-in sent it.
struct ParameterUpdate {
  int32_t Mask;  // 2: enabled byte, 8: type and size
  int32_t Id;
  bool Enabled;
  int32_t Type;
  int32_t Size;
};

// One callback as the plug-in made it (for tests of order).
struct CallbackRecord {
  int32_t Opcode;
  intptr_t A;
  intptr_t B;
};

class Instance {
public:
  explicit Instance(PluginLibrary& library, HostConfig config = HostConfig());
  ~Instance();  // unloads
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Creates the effect through LoadEffect; false when the plug-in returned null.
  bool Load(intptr_t hostValue = 0, intptr_t parentWindow = 0);
  // UnLoadEffect; the returned value of the export, or 0 when nothing was loaded.
  int32_t Unload();
  ZREffect* Effect() const { return EffectPtr; }
  const EffectOperations& Ops() const;

  // The operations, called as a host calls them (window thread unless said otherwise).
  void GetEffectName(char buf[12]);
  void RegisterParameters();
  void StartProcessing();
  void StopProcessing();
  // Audio thread: takes the processing lock with a try-lock; when the plug-in holds it, the call
  // is skipped, every output pin's samples are cleared and -1 is returned (never a plug-in value).
  int32_t Process(PinFormat** in, PinFormat** out);
  void SetParameter(int32_t id, void* value);
  int32_t GetParameter(int32_t id, void* out);
  int32_t StepParameter(int32_t a, int32_t b, int32_t id, double* value);
  int32_t GetPinName(int32_t pin, int32_t direction, char* buf);
  int32_t GetPinFormat(int32_t pin, int32_t direction, PinFormat* fmt);
  int32_t SetPinFormat(PinFormat* fmt);
  intptr_t GetWindow();
  void SampleRateChanged(int32_t rate, int32_t kind = 1);  // also updates Config.SampleRate
  void BlockLengthChanged(int32_t length, int32_t kind = 1);  // also updates Config.BlockLength

  // Typed parameter helpers. Each checks the id's kind in the contract's parameter table and
  // throws WrongKind for an id of another kind (or one the plug-in cannot read or take), so a
  // value never goes through a buffer of another size.
  void SetInt(int32_t id, int32_t v);
  void SetDouble(int32_t id, double v);
  // A double per input channel (at least the current channel count) or the id's fixed number.
  void SetDoubles(int32_t id, std::vector<double> v);
  void SetText(int32_t id, const std::string& text);
  int32_t GetInt(int32_t id);
  double GetDouble(int32_t id);
  // One double per input channel, or the id's fixed number of doubles.
  std::vector<double> GetDoubles(int32_t id);
  PinFormat GetPinRecord(int32_t id);

  // Saved state: SaveState() clears the stream, runs the operation and returns the bytes written
  // through opcode 13. LoadState() replays the given bytes through opcode 14; a read beyond the end
  // leaves the plug-in's variable untouched.
  std::vector<uint8_t> SaveState();
  void LoadState(const std::vector<uint8_t>& bytes);

  // What the host knows. Reading these while another thread calls back: take Lock().
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(Mutex); }
  HostConfig Config;
  std::map<int32_t, RegisteredParameter> Parameters;  // registered descriptors by id
  std::vector<int32_t> AddOrder;       // ids in the order of opcode 27, since ClearLog()
  std::vector<int32_t> RemoveOrder;    // ids in the order of opcode 28, since ClearLog()
  std::vector<CallbackRecord> Calls;   // every callback, since ClearLog()
  std::vector<int32_t> Changed;        // ids of opcode 29, since ClearLog()
  std::vector<ParameterUpdate> Updates;  // opcode 30, since ClearLog()
  std::map<int32_t, PinFormat> InputPinFormats;   // last record of opcode 6 per pin
  std::map<int32_t, PinFormat> OutputPinFormats;  // last record of opcode 7 per pin
  std::vector<uint8_t> StateStream;
  size_t StateReadPos = 0;
  int32_t ModalOpen = 0;    // opcode 128 with 0
  int32_t ModalClose = 0;   // opcode 128 with 1
  int32_t UnbalancedUnlocks = 0;  // opcode 132 without a lock held
  int32_t UnknownOpcodes = 0;

  void ClearLog();
  // Counts of notifications for one id (thread-safe).
  int32_t ChangedCount(int32_t id) const;
  int32_t LockCount() const { return LockCalls.load(); }
  bool ProcessingLocked() const { return LockDepth.load() > 0; }
  int32_t SkippedBlocks() const { return Skipped.load(); }

  // The callback as the plug-in sees it; routes to the instance of the effect.
  static int32_t Callback(ZREffect* effect, int32_t opcode, intptr_t a, intptr_t b);

private:
  int32_t Answer(int32_t opcode, intptr_t a, intptr_t b);

  PluginLibrary& Library;
  ZREffect* EffectPtr = nullptr;
  mutable std::mutex Mutex;          // everything the callback records
  // The processing lock: Process runs only while the plug-in holds no lock (opcodes 131/132,
  // which may nest), and opcode 131 waits for a running Process call to end.
  std::mutex LockMutex;
  std::condition_variable LockReleased;
  bool InProcess = false;
  std::atomic<int32_t> LockDepth{0};
  std::atomic<int32_t> LockCalls{0};
  std::atomic<int32_t> Skipped{0};
};

// Sample storage for a set of pins in one pin format: builds the PinFormat records and the
// pointer arrays that Process takes, and converts to and from doubles in the host's scale.
class PinSet {
public:
  PinSet(int32_t pins, int32_t formatBits, int32_t blockLength);
  PinFormat** Pins() { return Pointers.data(); }
  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  int32_t BlockLength() const { return Length; }
  // Sets pin i's samples from doubles (integer words saturate, truncated toward zero).
  void Write(int32_t pin, const double* values);
  // Reads pin i's samples as doubles.
  void Read(int32_t pin, double* values) const;
  // Disconnects (null sample address) or reconnects a pin.
  void SetConnected(int32_t pin, bool connected);
  void* Samples(int32_t pin) { return Storage[pin].data(); }
  // The format bit that decides the sample word (the first of 0x02, 0x04, 0x08, 0x20, 0x40 that
  // is set, the plug-in's order), or 0; and the word size in bytes for it.
  static int32_t FirstFormatBit(int32_t formatBits);
  static int32_t WordSize(int32_t formatBits);

private:
  int32_t Format;
  int32_t Length;
  std::vector<std::vector<uint8_t>> Storage;
  std::vector<PinFormat> Records;
  std::vector<PinFormat*> Pointers;
};

}  // namespace hostlib
