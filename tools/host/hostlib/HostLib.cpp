// The host side of the plug-in interface: library loading, the callback and its records, the
// processing lock, and pin storage.
#include "hostlib/HostLib.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <initializer_list>
#include <string>

namespace hostlib {

// Plays the host for a plug-in in a shared library. PluginLibrary resolves the three entry points;
// an Instance loads one effect through them, forwards calls to the effect's table of operations
// and answers its callbacks from Config, recording them as they come. Every callback enters
// through one static function that finds its instance by effect pointer. Mutex guards the
// configuration, records and state stream, while LockMutex guards the processing lock that keeps
// Process and the plug-in's lock requests apart. The library must stay open until its instances
// are unloaded. PinSet supplies sample buffers and converts them to and from doubles.
std::string DefaultPluginPath() {
  std::error_code ec;
  // The link gives the executable's own path whatever the working directory is; if it cannot be
  // read, the current folder stands in.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::path(".") : exe.parent_path();
  const std::filesystem::path beside = folder / "libquellin.so";
  const std::filesystem::path installed = folder / ".." / "lib" / "libquellin.so";
  // The installed copy is taken only when none lies beside the executable. With neither present,
  // the path beside it is still returned, so the caller has a path to try.
  if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec))
    return installed.string();
  return beside.string();
}

// Both hooks are optional and shared by all instances. Process calls them on its own thread right
// around the plug-in's routine, with neither mutex held; a skipped block calls neither. Change
// them only while no Process call runs.
ProcessHook ProcessEnter = nullptr;
ProcessHook ProcessLeave = nullptr;
void* ProcessHookContext = nullptr;

// ---------------------------------------------------------------------------------------------
// Library

PluginLibrary::~PluginLibrary() { Close(); }

// Closes an earlier library first, so a failed Open leaves the object closed. The members are set
// only once all three symbols are found.
bool PluginLibrary::Open(const std::string& path, std::string* error) {
  Close();
  // RTLD_NOW makes an unresolved function fail here rather than in a later call; RTLD_LOCAL keeps
  // the plug-in's symbols out of the lookup of libraries loaded afterwards.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) {
      const char* e = dlerror();
      *error = e ? e : "cannot load the library";
    }
    return false;
  }
  auto defProps = reinterpret_cast<ZRKORBDefPropsFn>(dlsym(h, "ZRKORBDefProps"));
  auto load = reinterpret_cast<LoadEffectFn>(dlsym(h, "LoadEffect"));
  auto unload = reinterpret_cast<UnLoadEffectFn>(dlsym(h, "UnLoadEffect"));
  if (!defProps || !load || !unload) {
    if (error) *error = "the library lacks ZRKORBDefProps, LoadEffect or UnLoadEffect";
    // Handle is not set yet, so Close would not release this library.
    dlclose(h);
    return false;
  }
  Handle = h;
  DefProps = defProps;
  Load = load;
  Unload = unload;
  return true;
}

// A second call does nothing more, since Handle is null by then. Instance tests the function
// pointers cleared here before using them. The effect's code lives in the library, so unload
// instances before closing.
void PluginLibrary::Close() {
  if (Handle) dlclose(Handle);
  Handle = nullptr;
  DefProps = nullptr;
  Load = nullptr;
  Unload = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Routing of callbacks to instances

namespace {

// Held only for the registry access itself, not while an instance answers or the plug-in runs.
std::mutex RegistryMutex;
std::map<ZREffect*, Instance*>& Registry() {
  static std::map<ZREffect*, Instance*> registry;
  return registry;
}
// The instance whose LoadEffect runs on this thread: the plug-in calls back before the host
// knows the effect pointer.
thread_local Instance* LoadingInstance = nullptr;

}  // namespace

// The registry lock is released before Answer runs, so an instance must not be unloaded on one
// thread while a callback for it is under way on another. A callback that belongs to no instance
// gets 0.
int32_t Instance::Callback(ZREffect* effect, int32_t opcode, intptr_t a, intptr_t b) {
  Instance* target = nullptr;
  {
    std::lock_guard<std::mutex> g(RegistryMutex);
    auto it = Registry().find(effect);
    if (it != Registry().end()) target = it->second;
  }
  if (!target) target = LoadingInstance;
  if (!target) return 0;
  return target->Answer(opcode, a, b);
}

// ---------------------------------------------------------------------------------------------
// Instance

Instance::Instance(PluginLibrary& library, HostConfig config) : Config(config), Library(library) {}

Instance::~Instance() { Unload(); }

// Fails when an effect is already loaded or the library is not open. A null effect from the
// plug-in leaves the instance unloaded and unregistered.
bool Instance::Load(intptr_t hostValue, intptr_t parentWindow) {
  if (EffectPtr || !Library.Load) return false;
  // Restoring the earlier value, rather than null, lets one load nest inside another on the same
  // thread.
  Instance* previous = LoadingInstance;
  LoadingInstance = this;
  ZREffect* e = Library.Load(&Instance::Callback, hostValue, parentWindow);
  LoadingInstance = previous;
  if (!e) return false;
  {
    std::lock_guard<std::mutex> g(RegistryMutex);
    // From here on callbacks are routed from any thread; until now only those on the loading
    // thread were.
    Registry()[e] = this;
  }
  EffectPtr = e;
  return true;
}

// Returns the plug-in's own result, or 0 when nothing was loaded, so the destructor may follow an
// explicit call.
int32_t Instance::Unload() {
  if (!EffectPtr) return 0;
  // The registry entry goes only after this call, so callbacks made during unloading still reach
  // the instance.
  int32_t r = Library.Unload ? Library.Unload(EffectPtr) : 0;
  {
    std::lock_guard<std::mutex> g(RegistryMutex);
    Registry().erase(EffectPtr);
  }
  EffectPtr = nullptr;
  return r;
}

// The effect begins with a pointer to its table of operations, hence the two dereferences. An
// effect must be loaded: EffectPtr is not checked here or in the methods that forward through it.
const EffectOperations& Instance::Ops() const {
  return **reinterpret_cast<const EffectOperations* const*>(EffectPtr);
}

void Instance::GetEffectName(char buf[12]) { Ops().GetEffectName(EffectPtr, buf); }
void Instance::RegisterParameters() { Ops().RegisterParameters(EffectPtr); }
void Instance::StartProcessing() { Ops().StartProcessing(EffectPtr); }
void Instance::StopProcessing() { Ops().StopProcessing(EffectPtr); }

// Runs one block, or skips it and returns -1 while the plug-in holds the processing lock.
// InProcess is a single flag, so calls on one instance must not overlap.
int32_t Instance::Process(PinFormat** in, PinFormat** out) {
  {
    std::unique_lock<std::mutex> g(LockMutex);
    // The depth is tested and InProcess set under one hold of LockMutex. A lock request therefore
    // either is seen here or finds InProcess set and waits for this block to end.
    if (LockDepth.load() > 0) {
      g.unlock();
      Skipped.fetch_add(1);
      int32_t pins;
      {
        std::lock_guard<std::mutex> s(Mutex);
        pins = Config.OutputPins;
      }
      // A skipped block gives silence instead of stale samples: 1024 frames of 8 bytes clear 8192
      // bytes. `out` must hold as many pointers as Config.OutputPins, though single ones may be
      // null; an unknown format has word size 0 and clears nothing.
      for (int32_t i = 0; out && i < pins; ++i) {
        PinFormat* p = out[i];
        if (p && p->Samples && p->BlockLength > 0) {
          std::memset(p->Samples, 0,
                      static_cast<size_t>(p->BlockLength) * PinSet::WordSize(p->Format));
        }
      }
      return -1;
    }
    InProcess = true;
  }
  if (ProcessEnter) ProcessEnter(ProcessHookContext);
  // No mutex is held here, because the plug-in may call back into Answer, which takes them.
  int32_t r = Ops().Process(EffectPtr, in, out, 0);
  if (ProcessLeave) ProcessLeave(ProcessHookContext);
  {
    std::lock_guard<std::mutex> g(LockMutex);
    InProcess = false;
  }
  // Wakes lock requests that wait in Answer for this block to end.
  LockReleased.notify_all();
  return r;
}

void Instance::SetParameter(int32_t id, void* value) { Ops().SetParameter(EffectPtr, id, value, 0); }
int32_t Instance::GetParameter(int32_t id, void* out) { return Ops().GetParameter(EffectPtr, id, out); }
int32_t Instance::StepParameter(int32_t a, int32_t b, int32_t id, double* value) {
  return Ops().StepParameter(EffectPtr, a, b, id, value);
}
int32_t Instance::GetPinName(int32_t pin, int32_t direction, char* buf) {
  return Ops().GetPinName(EffectPtr, pin, direction, buf);
}
int32_t Instance::GetPinFormat(int32_t pin, int32_t direction, PinFormat* fmt) {
  return Ops().GetPinFormat(EffectPtr, pin, direction, fmt);
}
int32_t Instance::SetPinFormat(PinFormat* fmt) { return Ops().SetPinFormat(EffectPtr, 0, 0, fmt); }
intptr_t Instance::GetWindow() { return Ops().GetWindow(EffectPtr); }

// For kind 1 the new rate is stored before the plug-in is told, so a query it makes during the
// call already gets it. Mutex is released first because Answer takes it. Other kinds are only
// forwarded.
void Instance::SampleRateChanged(int32_t rate, int32_t kind) {
  {
    std::lock_guard<std::mutex> g(Mutex);
    if (kind == 1) Config.SampleRate = rate;
  }
  Ops().SampleRateChanged(EffectPtr, rate, kind);
}

// Works like SampleRateChanged; the stored length also goes into the pin formats that Answer hands
// out.
void Instance::BlockLengthChanged(int32_t length, int32_t kind) {
  {
    std::lock_guard<std::mutex> g(Mutex);
    if (kind == 1) Config.BlockLength = length;
  }
  Ops().BlockLengthChanged(EffectPtr, length, kind);
}

namespace {

const char* KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int32: return "a 4-byte integer";
    case ValueKind::Double: return "a double";
    case ValueKind::ChannelDoubles: return "a double per input channel";
    case ValueKind::DoubleArray: return "a fixed number of doubles";
    case ValueKind::PinRecord: return "a pin record";
    case ValueKind::Text: return "a text";
  }
  return "?";
}

// The table's row of `id` when it holds one of the kinds and allows the access; throws otherwise.
const ParameterInfo& Checked(int32_t id, std::initializer_list<ValueKind> kinds, uint8_t access) {
  const ParameterInfo* p = FindParameter(id);
  if (!p) throw WrongKind("parameter " + std::to_string(id) + " is not in the parameter table");
  bool match = false;
  for (ValueKind k : kinds) match = match || p->Kind == k;
  if (!match) {
    // The message names the first kind of the list as the expected one, so callers put the main
    // kind first.
    throw WrongKind("parameter " + std::to_string(id) + " (" + p->Name + ") holds " + KindName(p->Kind) +
                    ", not " + KindName(*kinds.begin()));
  }
  if ((p->Flags & access) != access) {
    throw WrongKind("parameter " + std::to_string(id) + " (" + p->Name + ") cannot be " +
                    (access == Readable ? "read" : "set"));
  }
  return *p;
}

}  // namespace

void Instance::SetInt(int32_t id, int32_t v) {
  Checked(id, {ValueKind::Int32}, Writable);
  SetParameter(id, &v);
}

void Instance::SetDouble(int32_t id, double v) {
  Checked(id, {ValueKind::Double}, Writable);
  SetParameter(id, &v);
}

// Takes the vector by value because SetParameter wants a writable address. Too few values throw,
// since the plug-in would read past the end; extra ones are accepted.
void Instance::SetDoubles(int32_t id, std::vector<double> v) {
  const ParameterInfo& p = Checked(id, {ValueKind::ChannelDoubles, ValueKind::DoubleArray}, Writable);
  // The size of a per-channel value depends on the channel count the plug-in holds now, so set
  // ParamInputChannel first. 64 bytes make 8 doubles.
  const size_t need = ValueBytes(p, p.Kind == ValueKind::ChannelDoubles ? GetInt(ParamInputChannel) : 1) / 8;
  if (v.size() < need) {
    throw WrongKind("parameter " + std::to_string(id) + " (" + p.Name + ") takes " + std::to_string(need) +
                    " doubles, not " + std::to_string(v.size()));
  }
  SetParameter(id, v.data());
}

void Instance::SetText(int32_t id, const std::string& text) {
  Checked(id, {ValueKind::Text}, Writable);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  SetParameter(id, buf.data());
}

int32_t Instance::GetInt(int32_t id) {
  Checked(id, {ValueKind::Int32}, Readable);
  // Stays 0 if the plug-in writes nothing, as the result of GetParameter is not looked at.
  int32_t v = 0;
  GetParameter(id, &v);
  return v;
}

double Instance::GetDouble(int32_t id) {
  Checked(id, {ValueKind::Double}, Readable);
  double v = 0.0;
  GetParameter(id, &v);
  return v;
}

std::vector<double> Instance::GetDoubles(int32_t id) {
  const ParameterInfo& p = Checked(id, {ValueKind::ChannelDoubles, ValueKind::DoubleArray}, Readable);
  const size_t count = ValueBytes(p, p.Kind == ValueKind::ChannelDoubles ? GetInt(ParamInputChannel) : 1) / 8;
  // Room for the most the plug-in may write, whatever the count it holds.
  std::vector<double> v(std::max<size_t>(count, p.Kind == ValueKind::ChannelDoubles ? kMaxChannels : 0), 0.0);
  GetParameter(id, v.data());
  // Drops the spare room again: with a count of 2, the caller gets 2 values out of a buffer for
  // kMaxChannels.
  v.resize(count);
  return v;
}

PinFormat Instance::GetPinRecord(int32_t id) {
  Checked(id, {ValueKind::PinRecord}, Readable);
  PinFormat f{};
  GetParameter(id, &f);
  return f;
}

// The plug-in writes its state through HostWriteState callbacks during the operation, and these
// append to StateStream. Mutex must be free meanwhile, hence the two separate holds. The stream
// also stays in the instance.
std::vector<uint8_t> Instance::SaveState() {
  {
    std::lock_guard<std::mutex> g(Mutex);
    StateStream.clear();
    StateReadPos = 0;
  }
  Ops().SaveState(EffectPtr);
  std::lock_guard<std::mutex> g(Mutex);
  return StateStream;
}

// Puts the bytes in place and rewinds, then the plug-in fetches them piece by piece through
// HostReadState.
void Instance::LoadState(const std::vector<uint8_t>& bytes) {
  {
    std::lock_guard<std::mutex> g(Mutex);
    StateStream = bytes;
    StateReadPos = 0;
  }
  Ops().LoadState(EffectPtr);
}

// Empties the lists of events only. The registered parameters, pin formats, state stream and
// counters such as Skipped and LockCalls keep their values.
void Instance::ClearLog() {
  std::lock_guard<std::mutex> g(Mutex);
  AddOrder.clear();
  RemoveOrder.clear();
  Calls.clear();
  Changed.clear();
  Updates.clear();
}

int32_t Instance::ChangedCount(int32_t id) const {
  std::lock_guard<std::mutex> g(Mutex);
  int32_t n = 0;
  for (int32_t c : Changed) n += (c == id);
  return n;
}

int32_t Instance::Answer(int32_t opcode, intptr_t a, intptr_t b) {
  // The processing lock is kept apart from the record lock: taking it waits for a running
  // Process call to end.
  if (opcode == HostLockProcessing) {
    {
      // Mutex is released before the wait below. Otherwise a running Process whose plug-in calls
      // back would block on it, and the wait would never end.
      std::lock_guard<std::mutex> g(Mutex);
      Calls.push_back({opcode, a, b});
    }
    std::unique_lock<std::mutex> g(LockMutex);
    // The plug-in must not ask for the lock from inside Process on the same thread: InProcess is
    // cleared only after that call returns.
    LockReleased.wait(g, [this] { return !InProcess; });
    // Locks nest: after two of them, Process skips blocks until the second unlock.
    LockDepth.fetch_add(1);
    LockCalls.fetch_add(1);
    return 1;
  }
  if (opcode == HostUnlockProcessing) {
    {
      std::lock_guard<std::mutex> g(Mutex);
      Calls.push_back({opcode, a, b});
    }
    std::lock_guard<std::mutex> g(LockMutex);
    // An unlock without a lock is counted instead of taking the depth below 0, where it would
    // cancel a later lock.
    if (LockDepth.load() > 0) {
      LockDepth.fetch_sub(1);
    } else {
      // LockMutex is held while Mutex is taken; code that needs both must keep this order.
      std::lock_guard<std::mutex> r(Mutex);
      ++UnbalancedUnlocks;
    }
    return 1;
  }

  // Held through the whole switch, so no case may call into the plug-in or a method that takes
  // Mutex. Unknown opcodes are recorded too.
  std::lock_guard<std::mutex> g(Mutex);
  Calls.push_back({opcode, a, b});
  switch (opcode) {
    case HostSetInputPins:
      Config.InputPins = static_cast<int32_t>(a);
      return 1;
    case HostSetOutputPins:
      Config.OutputPins = static_cast<int32_t>(a);
      return 1;
    case HostSetInputPinFormat:
    case HostSetOutputPinFormat: {
      if (!b) return 0;
      PinFormat f;
      // The record is copied, so the plug-in may reuse its own afterwards; the sample pointer in
      // it is copied as it stands.
      std::memcpy(&f, reinterpret_cast<const void*>(b), sizeof f);
      auto& map = opcode == HostSetInputPinFormat ? InputPinFormats : OutputPinFormats;
      map[static_cast<int32_t>(a)] = f;
      return 1;
    }
    case HostGetPinFormat:
    case HostGetPinTemplate: {
      if (!b) return 0;
      auto* f = reinterpret_cast<PinFormat*>(b);
      // Only the format and the two lengths are filled in; the other fields stay as the plug-in
      // left them.
      f->Format = opcode == HostGetPinFormat ? Config.PinFormatBits : Config.TemplateFormatBits;
      f->BlockLength = Config.BlockLength;
      f->BlockLength2 = Config.BlockLength;
      return 1;
    }
    case HostGetLatency:
      return a == 0 ? Config.InputLatency : Config.OutputLatency;
    case HostGetStreamValue:
      return a == 0 ? Config.BlockLength : Config.SampleRate;
    case HostWriteState: {
      // One piece holds at most 64 bytes. A larger or negative size stores nothing.
      if (a < 0 || a > 64 || !b) return 0;
      const auto* p = reinterpret_cast<const uint8_t*>(b);
      StateStream.insert(StateStream.end(), p, p + a);
      return 1;
    }
    case HostReadState: {
      if (a < 0 || a > 64 || !b) return 0;
      size_t n = static_cast<size_t>(a);
      // A piece is read whole or not at all, and a short read uses up the rest. With 10 bytes
      // stored, reading 8 and then 4 copies the first piece, moves the position to 10 and answers
      // 0.
      if (StateReadPos + n > StateStream.size()) {
        // The stream ends here: the plug-in's variable keeps its value.
        StateReadPos = StateStream.size();
        return 0;
      }
      std::memcpy(reinterpret_cast<void*>(b), StateStream.data() + StateReadPos, n);
      StateReadPos += n;
      return 1;
    }
    case HostGetInstanceNumber:
      return Config.InstanceNumber;
    case HostGetSampleType:
      return Config.SampleType;
    case HostGetProductName: {
      if (Config.ProductName.empty() || a <= 0 || !b) return 0;
      // `a` is the buffer size with the terminator: for a 20-character name and a size of 12, 11
      // characters are copied, a zero follows, and the answer is 11.
      const size_t n = std::min(Config.ProductName.size(), static_cast<size_t>(a) - 1);
      std::memcpy(reinterpret_cast<char*>(b), Config.ProductName.data(), n);
      reinterpret_cast<char*>(b)[n] = 0;
      return static_cast<int32_t>(n);
    }
    case HostAddParameter: {
      if (!b) return 0;
      const auto* d = reinterpret_cast<const ParameterDescriptor*>(b);
      RegisteredParameter r;
      // The descriptor remains the plug-in's memory, so this pointer is good only as long as the
      // plug-in keeps it. The fields below are copies.
      r.Descriptor = d;
      r.Id = d->Id;
      // The length is bounded by the field, which may be full with no terminator.
      r.Name.assign(d->Name, strnlen(d->Name, sizeof d->Name));
      r.Type = d->Type;
      r.Size = d->Size;
      r.Enabled = d->Enabled != 0;
      // Adding an id again replaces its entry, while AddOrder lists both calls.
      Parameters[d->Id] = r;
      AddOrder.push_back(d->Id);
      return 1;
    }
    case HostRemoveParameter:
      Parameters.erase(static_cast<int32_t>(a));
      RemoveOrder.push_back(static_cast<int32_t>(a));
      return 1;
    case HostParameterChanged:
      Changed.push_back(static_cast<int32_t>(a));
      return 1;
    case HostUpdateParameter: {
      if (!b) return 0;
      const auto* d = reinterpret_cast<const ParameterDescriptor*>(b);
      // Logged before the lookup, so an update for an unregistered id shows up here even though it
      // is answered with 0.
      Updates.push_back({static_cast<int32_t>(a), d->Id, d->Enabled != 0, d->Type, d->Size});
      auto it = Parameters.find(d->Id);
      if (it == Parameters.end()) return 0;
      // `a` is compared as a whole, not bit by bit: a value of 10 would be logged but change
      // neither group of fields.
      if (a == 2) it->second.Enabled = d->Enabled != 0;
      if (a == 8) {
        it->second.Type = d->Type;
        it->second.Size = d->Size;
      }
      return 1;
    }
    case HostModalDialog:
      if (a == 0) ++ModalOpen; else ++ModalClose;
      return 1;
    case HostGetInputPinCount:
      return Config.InputPins;
    case HostGetOutputPinCount:
      return Config.OutputPins;
    default:
      ++UnknownOpcodes;
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Pins

int32_t PinSet::FirstFormatBit(int32_t bits) {
  // The order decides when several bits are set: PinInt32 with PinFloat32 counts as PinInt32.
  // Sizes and conversions all rest on this choice.
  for (int32_t b : {PinFloat64, PinInt32, PinInt16, PinFloat32, PinFloat64B}) {
    if (bits & b) return b;
  }
  return 0;
}

int32_t PinSet::WordSize(int32_t bits) {
  switch (FirstFormatBit(bits)) {
    case PinFloat64: case PinFloat64B: return 8;
    case PinInt32: case PinFloat32: return 4;
    case PinInt16: return 2;
    default: return 0;
  }
}

PinSet::PinSet(int32_t pins, int32_t formatBits, int32_t blockLength)
    : Format(formatBits), Length(blockLength > 0 ? blockLength : 0) {
  if (pins < 0) pins = 0;
  size_t bytes = static_cast<size_t>(Length) * WordSize(Format);
  Storage.resize(pins);
  Records.resize(pins);
  // At least one entry, so the pointer array has an address even without pins.
  Pointers.resize(pins > 0 ? pins : 1, nullptr);
  for (int32_t i = 0; i < pins; ++i) {
    // At least one byte, so a connected pin has a non-null sample pointer even at length 0 or with
    // an unknown format.
    Storage[i].assign(bytes > 0 ? bytes : 1, 0);
    PinFormat& r = Records[i];
    std::memset(&r, 0, sizeof r);
    r.Samples = Storage[i].data();
    r.Format = Format;
    r.BlockLength = Length;
    r.BlockLength2 = Length;
    Pointers[i] = &Records[i];
  }
}

namespace {

// Cuts the fraction off towards zero, then clamps, because casting a value out of range is
// undefined. For 16 bits, -3.9 gives -3 and 40000.7 gives 32767. NaN passes both comparisons, so
// it is caught first.
template <class T>
T Saturate(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v < lo) return static_cast<T>(lo);
  if (v > hi) return static_cast<T>(hi);
  return static_cast<T>(v);
}

}  // namespace

// Takes Length values in the units of the pin's format, without scaling: an integer pin needs
// 1000.0 to hold 1000. An unknown format leaves the storage unchanged. Writing goes to Storage, so
// it works on a disconnected pin too.
void PinSet::Write(int32_t pin, const double* values) {
  uint8_t* p = Storage[pin].data();
  const int32_t kind = FirstFormatBit(Format);
  for (int32_t k = 0; k < Length; ++k) {
    double v = values[k];
    if (kind == PinFloat64 || kind == PinFloat64B) {
      std::memcpy(p + 8 * k, &v, 8);
    } else if (kind == PinInt32) {
      int32_t x = Saturate<int32_t>(v, -2147483648.0, 2147483647.0);
      std::memcpy(p + 4 * k, &x, 4);
    } else if (kind == PinInt16) {
      int16_t x = Saturate<int16_t>(v, -32768.0, 32767.0);
      std::memcpy(p + 2 * k, &x, 2);
    } else if (kind == PinFloat32) {
      float x = static_cast<float>(v);
      std::memcpy(p + 4 * k, &x, 4);
    }
  }
}

// The counterpart of Write: integers come back as plain numbers, not fractions of full scale, and
// an unknown format reads as zeros.
void PinSet::Read(int32_t pin, double* values) const {
  const uint8_t* p = Storage[pin].data();
  const int32_t kind = FirstFormatBit(Format);
  for (int32_t k = 0; k < Length; ++k) {
    if (kind == PinFloat64 || kind == PinFloat64B) {
      std::memcpy(&values[k], p + 8 * k, 8);
    } else if (kind == PinInt32) {
      int32_t x;
      std::memcpy(&x, p + 4 * k, 4);
      values[k] = x;
    } else if (kind == PinInt16) {
      int16_t x;
      std::memcpy(&x, p + 2 * k, 2);
      values[k] = x;
    } else if (kind == PinFloat32) {
      float x;
      std::memcpy(&x, p + 4 * k, 4);
      values[k] = x;
    } else {
      values[k] = 0.0;
    }
  }
}

// Only the pointer the plug-in sees changes. The storage keeps its samples, which are there again
// after reconnecting.
void PinSet::SetConnected(int32_t pin, bool connected) {
  Records[pin].Samples = connected ? Storage[pin].data() : nullptr;
}

}  // namespace hostlib
