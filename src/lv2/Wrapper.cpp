// The LV2 instance: the effect's host callback, run(), the control thread, state and the results
// folder.
//
// [SECTION] instantiation and the host callback
// [SECTION] run() on the audio thread
// [SECTION] the control thread: settings, runs, results
// [SECTION] state
#include "lv2/Wrapper.h"

#include "WavFile.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
ZREffect* LoadEffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
int32_t UnLoadEffect(ZREffect* effect);
}

namespace quellin::lv2 {

namespace {

namespace fs = std::filesystem;

// The host's integer scale of the plug-in's samples (16-bit: the host reports no 32-bit words).
constexpr double FullScale = 32768.0;
// Paths the plug-in keeps have room for 260 characters; the longest name it writes into a
// session folder is this one.
constexpr size_t PluginPathRoom = 260;
constexpr const char* LongestSessionName = "/input_ch1000007.f64";

std::atomic<int32_t> InstanceCount{0};

// The instance of the effect being made: the plug-in calls back before LoadEffect returns.
thread_local Wrapper* Loading = nullptr;

int32_t Callback(ZREffect* effect, int32_t opcode, intptr_t a, intptr_t b);

// The effect's wrapper: the instance keeps itself in the effect header's host value.
Wrapper* WrapperOf(ZREffect* effect) {
  if (!effect) return Loading;
  auto* w = reinterpret_cast<Wrapper*>(reinterpret_cast<EffectHeader*>(effect)->HostValue);
  return w ? w : Loading;
}

int32_t Callback(ZREffect* effect, int32_t opcode, intptr_t a, intptr_t b) {
  Wrapper* w = WrapperOf(effect);
  return w ? w->Answer(opcode, a, b) : 0;
}

const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

// A state key's last part: the field's name in lower case with '-' for anything else.
std::string Slug(const char* name) {
  std::string s;
  for (const char* c = name; *c; ++c) {
    const char ch = *c;
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) s += ch;
    else if (ch >= 'A' && ch <= 'Z') s += static_cast<char>(ch - 'A' + 'a');
    else if (!s.empty() && s.back() != '-') s += '-';
  }
  return s;
}

// A path as the host's state:mapPath gives it: abstract (for a saved state) or absolute (from
// one); unchanged without the feature.
std::string MapPath(const LV2_Feature* const* features, const std::string& path, bool toAbstract) {
  const auto* map = static_cast<const LV2_State_Map_Path*>(Feature(features, LV2_STATE__mapPath));
  if (!map) return path;
  char* mapped = toAbstract ? map->abstract_path(map->handle, path.c_str()) : map->absolute_path(map->handle, path.c_str());
  if (!mapped) return path;
  std::string result = mapped;
  if (const auto* release = static_cast<const LV2_State_Free_Path*>(Feature(features, LV2_STATE__freePath)))
    release->free_path(release->handle, mapped);
  else
    std::free(mapped);
  return result;
}

double LevelDb(double sumOfSquares, uint32_t frames) {
  if (frames == 0 || !(sumOfSquares > 0.0)) return -96.0;
  return std::clamp(10.0 * std::log10(sumOfSquares / frames), -96.0, 6.0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] instantiation and the host callback

Wrapper* Wrapper::Create(double rate, const LV2_Feature* const* features) {
  std::unique_ptr<Wrapper> w(new Wrapper());
  if (!w->Init(rate, features)) return nullptr;
  return w.release();
}

bool Wrapper::Init(double rate, const LV2_Feature* const* features) {
  Map = static_cast<LV2_URID_Map*>(const_cast<void*>(Feature(features, LV2_URID__map)));
  if (!Map) return false;
  auto map = [this](const char* uri) { return Map->map(Map->handle, uri); };
  U.AtomPath = map(LV2_ATOM__Path);
  U.AtomSequence = map(LV2_ATOM__Sequence);
  U.AtomObject = map(LV2_ATOM__Object);
  U.AtomUrid = map(LV2_ATOM__URID);
  U.AtomInt = map(LV2_ATOM__Int);
  U.AtomDouble = map(LV2_ATOM__Double);
  U.AtomVector = map(LV2_ATOM__Vector);
  U.AtomEventTransfer = map(LV2_ATOM__eventTransfer);
  U.PatchSet = map(LV2_PATCH__Set);
  U.PatchGet = map(LV2_PATCH__Get);
  U.PatchProperty = map(LV2_PATCH__property);
  U.PatchValue = map(LV2_PATCH__value);
  U.Results = map(ResultsUri);
  U.MaxBlockLength = map(LV2_BUF_SIZE__maxBlockLength);
  U.NominalBlockLength = map(LV2_BUF_SIZE__nominalBlockLength);
  for (const StateField& f : StateFields) StateKeys.push_back(map((std::string(StateUriPrefix) + Slug(f.Name)).c_str()));
  lv2_atom_forge_init(&Forge, Map);

  if (const auto* options = static_cast<const LV2_Options_Option*>(Feature(features, LV2_OPTIONS__options))) {
    for (const LV2_Options_Option* o = options; o->key; ++o) {
      if (o->type != U.AtomInt || o->size != sizeof(int32_t) || !o->value) continue;
      const int32_t v = *static_cast<const int32_t*>(o->value);
      if (o->key == U.MaxBlockLength && v > 0) MaxBlock = v;
      if (o->key == U.NominalBlockLength && v > 0) NominalBlock = v;
    }
  }
  MaxBlock = std::clamp(MaxBlock, 1, 1 << 16);
  SampleRate = static_cast<int32_t>(std::lround(std::clamp(rate, 0.0, 192000.0)));

  const std::vector<PortInfo>& ports = Ports();
  Buffers.assign(ports.size(), nullptr);
  LastSeen.resize(ports.size());
  Applied.resize(ports.size());
  Wanted = std::make_unique<std::atomic<float>[]>(ports.size());
  for (size_t i = 0; i < ports.size(); ++i) {
    LastSeen[i] = Applied[i] = static_cast<float>(ports[i].Default);
    Wanted[i].store(LastSeen[i]);
  }
  PlayPort = PortIndex(PortKind::Play);
  ProgressPort = PortIndex(PortKind::Progress);
  DonePort = PortIndex(PortKind::Done);
  LevelInPort = PortIndex(PortKind::InputLevel);
  LevelOutPort = PortIndex(PortKind::OutputLevel);
  LatencyPort = PortIndex(PortKind::Latency);
  ControlPort = PortIndex(PortKind::AtomIn);
  NotifyPort = PortIndex(PortKind::AtomOut);

  for (int32_t c = 0; c < kMaxChannels; ++c) {
    InputSamples[c].assign(static_cast<size_t>(MaxBlock), 0.0);
    InputRecords[c].Samples = InputSamples[c].data();
    InputRecords[c].Format = PinFloat64;
    InputPins[c] = &InputRecords[c];
  }
  OutputSamples.assign(static_cast<size_t>(MaxBlock), 0.0);
  OutputRecord.Samples = OutputSamples.data();
  OutputRecord.Format = PinFloat64;
  OutputPins[0] = &OutputRecord;

  Loading = this;
  Effect = LoadEffect(&Callback, reinterpret_cast<intptr_t>(this), 0);
  Loading = nullptr;
  if (!Effect) return false;
  Ops = reinterpret_cast<EffectHeader*>(Effect)->Operations;
  Ops->RegisterParameters(Effect);

  if (sem_init(&Wake, 0, 0) != 0) return false;
  WakeMade = true;
  Control = std::thread([this] { ControlLoop(); });
  return true;
}

Wrapper::~Wrapper() {
  if (Control.joinable()) {
    Quit.store(true);
    sem_post(&Wake);
    Control.join();
  }
  if (Effect) {
    std::lock_guard<std::mutex> g(OpsMutex);
    if (Running) StopRun();
    UnLoadEffect(Effect);
  }
  if (WakeMade) sem_destroy(&Wake);
}

int32_t Wrapper::Answer(int32_t opcode, intptr_t a, intptr_t b) {
  switch (opcode) {
    case HostSetInputPins:
      InputPinCount.store(static_cast<int32_t>(std::clamp<intptr_t>(a, 0, kMaxChannels)));
      return 1;
    case HostGetPinFormat:
    case HostGetPinTemplate:
      if (!b) return 0;
      reinterpret_cast<PinFormat*>(b)->Format = PinFloat64;
      reinterpret_cast<PinFormat*>(b)->BlockLength = MaxBlock;
      reinterpret_cast<PinFormat*>(b)->BlockLength2 = MaxBlock;
      return 1;
    case HostGetLatency: return 0;  // the round trip is the user's "Input+Output Latency" setting
    case HostGetStreamValue: return a == 0 ? (NominalBlock > 0 ? NominalBlock : MaxBlock) : SampleRate;
    case HostWriteState:
      if (a <= 0 || a > 8 || !b) return 0;
      StateOut.insert(StateOut.end(), reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(b) + a);
      return 1;
    case HostReadState:
      if (a <= 0 || a > 8 || !b || StateInPos + static_cast<size_t>(a) > StateIn.size()) return 0;
      std::memcpy(reinterpret_cast<void*>(b), StateIn.data() + StateInPos, static_cast<size_t>(a));
      StateInPos += static_cast<size_t>(a);
      return 1;
    case HostGetInstanceNumber: return InstanceCount.fetch_add(1) + 1;
    case HostGetSampleType: return 1;
    case HostGetInputPinCount: return InputPinCount.load();
    case HostGetOutputPinCount: return 1;
    case HostLockProcessing:
      Locked.fetch_add(1);
      while (InProcess.load() != 0) std::this_thread::yield();
      return 1;
    case HostUnlockProcessing:
      if (Locked.load() > 0) Locked.fetch_sub(1);
      return 1;
    case HostParameterChanged:
      // The run state is read by the control thread; a notification only wakes it early.
      if (a == ParamSaveDone && WakeMade) sem_post(&Wake);
      SettingToPorts(static_cast<int32_t>(a));
      return 1;
    default:
      // Parameters are this host's ports, fixed by the description: registration, removal and
      // updates of descriptors, pin formats and dialog brackets need nothing of it.
      return 1;
  }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] run() on the audio thread

void Wrapper::Connect(uint32_t port, void* data) {
  if (port < Buffers.size()) Buffers[port] = data;
}

void Wrapper::Run(uint32_t frames) {
  // The messages first: a results folder sent with Play is in the mailbox before Play is seen.
  ReadMessages();
  ReadControlPorts();
  for (double& s : LevelSum) s = 0.0;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min<uint32_t>(frames - done, static_cast<uint32_t>(MaxBlock));
    ProcessChunk(done, n);
    done += n;
  }
  WriteOutputs(frames);
}

void Wrapper::ReadControlPorts() {
  const std::vector<PortInfo>& ports = Ports();
  bool changed = false;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].Kind != PortKind::Setting && ports[i].Kind != PortKind::Play) continue;
    const float* v = static_cast<const float*>(Buffers[i]);
    if (!v || *v == LastSeen[i] || std::isnan(*v)) continue;
    // A stop and a new start given in two cycles may both come before the control step runs:
    // the fall is counted, so the step still ends the run before it starts the next.
    if (static_cast<int32_t>(i) == PlayPort && LastSeen[i] > 0.5f && *v <= 0.5f)
      PlayFalls.fetch_add(1, std::memory_order_release);
    LastSeen[i] = *v;
    Wanted[i].store(*v);
    changed = true;
  }
  if (changed) sem_post(&Wake);
}

void Wrapper::ReadMessages() {
  const auto* in = ControlPort >= 0 ? static_cast<const LV2_Atom_Sequence*>(Buffers[ControlPort]) : nullptr;
  auto* out = NotifyPort >= 0 ? static_cast<LV2_Atom_Sequence*>(Buffers[NotifyPort]) : nullptr;
  if (out) {
    // The host gives the room after the atom's header as its size.
    const uint32_t capacity = out->atom.size + static_cast<uint32_t>(sizeof(LV2_Atom));
    lv2_atom_forge_set_buffer(&Forge, reinterpret_cast<uint8_t*>(out), capacity);
    lv2_atom_forge_sequence_head(&Forge, &NotifyFrame, 0);
  }
  bool reply = AnnounceResults;
  AnnounceResults = false;
  // Events are read 8-byte aligned: a host whose buffer is not (jalv 1.6's is not) has its
  // sequence read from an aligned copy, as far as the copy's room goes.
  if (in && reinterpret_cast<uintptr_t>(in) % alignof(LV2_Atom_Event) != 0) {
    uint32_t size = 0;
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(in) + offsetof(LV2_Atom, size), sizeof size);
    const size_t bytes = std::min<size_t>(sizeof(LV2_Atom) + size, sizeof MessageCopy);
    std::memcpy(MessageCopy, in, bytes);
    auto* copy = reinterpret_cast<LV2_Atom_Sequence*>(MessageCopy);
    copy->atom.size = static_cast<uint32_t>(bytes - sizeof(LV2_Atom));
    in = copy;
  }
  if (in) {
    LV2_ATOM_SEQUENCE_FOREACH(in, ev) {
      if (ev->body.type != U.AtomObject) continue;
      const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
      const LV2_Atom* property = nullptr;
      const LV2_Atom* value = nullptr;
      lv2_atom_object_get(obj, U.PatchProperty, &property, U.PatchValue, &value, 0);
      const bool aboutResults = property && property->type == U.AtomUrid &&
                                reinterpret_cast<const LV2_Atom_URID*>(property)->body == U.Results;
      if (obj->body.otype == U.PatchGet && (!property || aboutResults)) {
        reply = true;
      } else if (obj->body.otype == U.PatchSet && aboutResults && value && value->type == U.AtomPath &&
                 value->size < PathRoom) {
        std::memcpy(RtResults, LV2_ATOM_BODY_CONST(value), value->size);
        RtResults[value->size] = '\0';
        MailboxPending = true;
        reply = true;
      }
    }
  }
  if (MailboxPending && MailboxFull.load(std::memory_order_acquire) == 0) {
    std::memcpy(Mailbox, RtResults, PathRoom);
    MailboxFull.store(1, std::memory_order_release);
    MailboxPending = false;
    sem_post(&Wake);
  }
  if (reply && out) ReplyResults();
  if (out) lv2_atom_forge_pop(&Forge, &NotifyFrame);
}

void Wrapper::ReplyResults() {
  lv2_atom_forge_frame_time(&Forge, 0);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&Forge, &frame, 0, U.PatchSet);
  lv2_atom_forge_key(&Forge, U.PatchProperty);
  lv2_atom_forge_urid(&Forge, U.Results);
  lv2_atom_forge_key(&Forge, U.PatchValue);
  lv2_atom_forge_path(&Forge, RtResults, static_cast<uint32_t>(std::strlen(RtResults)));
  lv2_atom_forge_pop(&Forge, &frame);
}

void Wrapper::ProcessChunk(uint32_t offset, uint32_t frames) {
  const int32_t n = static_cast<int32_t>(frames);
  for (int32_t c = 0; c < kMaxChannels; ++c) {
    const float* in = static_cast<const float*>(Buffers[static_cast<size_t>(c)]);
    double* d = InputSamples[c].data();
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double x = in ? in[offset + static_cast<uint32_t>(i)] : 0.0;
      sum += x * x;
      d[i] = x * FullScale;
    }
    LevelSum[c] += sum;
    InputRecords[c].BlockLength = InputRecords[c].BlockLength2 = n;
  }
  OutputRecord.BlockLength = OutputRecord.BlockLength2 = n;
  bool processed = false;
  if (Open.load() && Locked.load() == 0) {
    InProcess.store(1);
    if (Open.load() && Locked.load() == 0) {
      Ops->Process(Effect, InputPins, OutputPins, 0);
      processed = true;
    }
    InProcess.store(0);
  }
  if (processed) Frames.fetch_add(n, std::memory_order_relaxed);
  float* out = static_cast<float*>(Buffers[kMaxChannels]);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double y = processed ? OutputSamples[static_cast<size_t>(i)] / FullScale : 0.0;
    sum += y * y;
    if (out) out[offset + static_cast<uint32_t>(i)] = static_cast<float>(y);
  }
  LevelSum[kMaxChannels] += sum;
}

void Wrapper::WriteOutputs(uint32_t frames) {
  auto put = [this](int32_t port, float v) {
    if (port >= 0 && Buffers[static_cast<size_t>(port)]) *static_cast<float*>(Buffers[static_cast<size_t>(port)]) = v;
  };
  put(ProgressPort, ProgressValue.load(std::memory_order_relaxed));
  put(DonePort, DoneValue.load(std::memory_order_relaxed));
  put(LatencyPort, 0.0f);
  if (frames > 0) {
    for (int32_t c = 0; c < kMaxChannels; ++c) put(LevelInPort + c, static_cast<float>(LevelDb(LevelSum[c], frames)));
    put(LevelOutPort, static_cast<float>(LevelDb(LevelSum[kMaxChannels], frames)));
  }
}

void Wrapper::CloseGate() {
  Open.store(false);
  while (InProcess.load() != 0) std::this_thread::yield();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the control thread: settings, runs, results

void Wrapper::Operate(const std::function<void()>& op) {
  for (;;) {
    if (std::shared_ptr<UiLink> ui = CurrentUi(); ui && !ui->OnWindowThread() && ui->Run(op)) return;
    std::lock_guard<std::mutex> g(OpsMutex);
    // A window that opened while this waited for the lock runs the operations from now on: run
    // here, an operation that reaches the window would wait for the window thread, which waits
    // for this lock in its idle().
    if (std::shared_ptr<UiLink> ui = CurrentUi(); ui && !ui->OnWindowThread()) continue;
    op();
    return;
  }
}

void Wrapper::Activate() {
  Operate([this] { Active = true; });
  sem_post(&Wake);
}

void Wrapper::Deactivate() {
  Operate([this] {
    Active = false;
    if (Running) StopRun();
  });
}

void Wrapper::ControlLoop() {
  while (!Quit.load()) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 20 * 1000 * 1000;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_nsec -= 1000000000L;
      ++until.tv_sec;
    }
    while (sem_timedwait(&Wake, &until) != 0 && errno == EINTR) {
    }
    if (Quit.load()) break;
    Operate([this] { ControlStep(); });
  }
}

std::shared_ptr<UiLink> Wrapper::CurrentUi() {
  std::lock_guard<std::mutex> g(UiMutex);
  return Ui;
}

void Wrapper::SetUi(std::shared_ptr<UiLink> link) {
  std::lock_guard<std::mutex> g(UiMutex);
  Ui = std::move(link);
}

void Wrapper::SettingToPorts(int32_t id) {
  std::shared_ptr<UiLink> ui = CurrentUi();
  if (!ui || !Effect || !ui->OnWindowThread()) return;
  const std::vector<PortInfo>& ports = Ports();
  double values[kMaxChannels] = {};
  bool read = false;
  for (size_t i = 0; i < ports.size(); ++i) {
    const PortInfo& port = ports[i];
    if (port.Kind != PortKind::Setting || port.Parameter->Id != id) continue;
    const ParameterInfo& p = *port.Parameter;
    float value = 0.0f;
    if (p.Kind == ValueKind::Int32) {
      int32_t v = 0;
      Ops->GetParameter(Effect, id, &v);
      value = static_cast<float>(v);
    } else if (p.Kind == ValueKind::Double) {
      double v = 0;
      Ops->GetParameter(Effect, id, &v);
      value = static_cast<float>(v);
    } else if (p.Kind == ValueKind::ChannelDoubles || p.Kind == ValueKind::DoubleArray) {
      if (!read) Ops->GetParameter(Effect, id, values);
      read = true;
      value = static_cast<float>(values[std::clamp(port.Element, 0, kMaxChannels - 1)]);
    } else {
      continue;
    }
    if (value == Applied[i]) continue;
    // The plug-in holds the value already: the control step must not hand the host's old one
    // back before the host's port follows.
    Applied[i] = value;
    Wanted[i].store(value);
    ui->PortChanged(static_cast<uint32_t>(i), value);
  }
}

void Wrapper::ControlStep() {
  // Play is read before the mailbox: run() fills the mailbox before it stores Play, so a run
  // started here sees the folder sent with it.
  const uint32_t falls = PlayFalls.load(std::memory_order_acquire);
  const bool play = PlayPort >= 0 && Wanted[static_cast<size_t>(PlayPort)].load() > 0.5f;
  const bool stopped = falls != PlayFallsSeen;
  PlayFallsSeen = falls;
  if (MailboxFull.load(std::memory_order_acquire) != 0) {
    ResultsFolder.assign(Mailbox, strnlen(Mailbox, PathRoom));
    MailboxFull.store(0, std::memory_order_release);
  }
  ApplySettings(Running);
  if (stopped && Running) StopRun();
  if (play && !Running && Active) StartRun();
  if (!play && Running) StopRun();
  if (Running) PollRun();
}

// Hands every changed control input to its parameter, in port order (the mode and the channel
// count before what depends on them). While a run is on, only the settings that may change
// during a run are handed over; the others wait for the stop.
void Wrapper::ApplySettings(bool running) {
  const std::vector<PortInfo>& ports = Ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    const PortInfo& port = ports[i];
    if (port.Kind != PortKind::Setting) continue;
    const float wanted = Wanted[i].load();
    if (wanted == Applied[i]) continue;
    const ParameterInfo& p = *port.Parameter;
    if (running && !(p.Flags & Live)) continue;
    Applied[i] = wanted;
    switch (p.Kind) {
      case ValueKind::Int32: {
        int32_t v = static_cast<int32_t>(std::lround(wanted));
        Ops->SetParameter(Effect, p.Id, &v, 0);
        break;
      }
      case ValueKind::Double: {
        double v = wanted;
        Ops->SetParameter(Effect, p.Id, &v, 0);
        break;
      }
      case ValueKind::ChannelDoubles:
      case ValueKind::DoubleArray: {
        // The other values stay as the plug-in holds them.
        double values[kMaxChannels] = {};
        Ops->GetParameter(Effect, p.Id, values);
        values[std::clamp(port.Element, 0, kMaxChannels - 1)] = wanted;
        Ops->SetParameter(Effect, p.Id, values, 0);
        break;
      }
      case ValueKind::PinRecord:
      case ValueKind::Text: break;
    }
  }
}

void Wrapper::StartRun() {
  auto get = [this](int32_t id, auto value) {
    Ops->GetParameter(Effect, id, &value);
    return value;
  };
  RunMode = get(ParamMode, int32_t{0});
  // A results folder takes the session of a finished run: the plug-in writes it into a private
  // folder beside the run's own, published under the date and time once it is whole.
  PrivateFolder.clear();
  int32_t external = 0;
  if (!ResultsFolder.empty() && RunMode == ModeRealTime) {
    std::error_code ec;
    fs::create_directories(ResultsFolder, ec);
    std::string pattern = ResultsFolder + "/.quellin-run-XXXXXX";
    if (pattern.size() + std::strlen(LongestSessionName) <= PluginPathRoom && mkdtemp(pattern.data())) {
      PrivateFolder = pattern;
      external = 4;
      char stamp[32];
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
      RunStamp = stamp;
    }
  }
  Ops->SetParameter(Effect, ParamExternalSaveMode, &external, 0);
  if (external) Ops->SetParameter(Effect, ParamExternalSaveFolder, PrivateFolder.data(), 0);
  Published = external == 0;

  // What the run streams until its results are in: the recording, and a period for the last
  // estimate.
  const int32_t rate = get(ParamSampleRate, int32_t{0});
  const int32_t signal = get(ParamIdentificationSignal, int32_t{0});
  const int32_t period =
      signal == SignalMls ? (1 << std::clamp(get(ParamMlsOrder, int32_t{0}), 1, 30)) - 1 : get(ParamSweepLength, int32_t{0});
  RunFrames = RunRecordLength(MaxBlock, std::llround(get(ParamInitialSilence, 0.0) * rate), get(ParamIoLatency, int32_t{0}),
                              std::llround(get(ParamSignalLength, 0.0) * rate), signal,
                              get(ParamSweepRepetitions, int32_t{0}), get(ParamIrLength, int32_t{0})) +
              period;

  ProgressValue.store(0.0f);
  DoneValue.store(0.0f);
  Frames.store(0);
  Ops->StartProcessing(Effect);
  Running = true;
  Open.store(true);
}

void Wrapper::StopRun() {
  CloseGate();
  Ops->StopProcessing(Effect);
  Running = false;
  // A run stopped before its results were in leaves nothing in the results folder.
  if (!Published && !PrivateFolder.empty()) {
    std::error_code ec;
    fs::remove_all(PrivateFolder, ec);
  }
  Published = true;
}

void Wrapper::PollRun() {
  int32_t done = 0;
  Ops->GetParameter(Effect, ParamSaveDone, &done);
  DoneValue.store(done == 1 ? 1.0f : 0.0f);
  if (RunMode != ModeRealTime) return;
  const double streamed = static_cast<double>(Frames.load());
  const double progress = done == 1 ? 100.0 : RunFrames > 0 ? std::min(99.0, 100.0 * streamed / RunFrames) : 0.0;
  ProgressValue.store(static_cast<float>(progress));
  if (done == 1 && !Published) Publish();
}

// The private folder becomes "<results>/<date>_<time>" when it holds a whole session (its header,
// the played output, every recorded input and every response) and a WAV copy of every response.
void Wrapper::Publish() {
  Published = true;
  std::error_code ec;
  int32_t channels = 1, rate = 0;
  Ops->GetParameter(Effect, ParamInputChannel, &channels);
  Ops->GetParameter(Effect, ParamSampleRate, &rate);
  int inputs = 0;
  std::vector<std::string> responses;
  for (const auto& entry : fs::directory_iterator(PrivateFolder, ec)) {
    const std::string name = entry.path().filename().string();
    inputs += name.rfind("input_ch", 0) == 0;
    if (name.rfind("IR", 0) == 0) responses.push_back(name);
  }
  bool whole = fs::exists(PrivateFolder + "/info.ses", ec) && fs::exists(PrivateFolder + "/output.f64", ec) &&
               inputs == channels && static_cast<int32_t>(responses.size()) == channels;
  for (const std::string& name : responses) {
    std::ifstream in(PrivateFolder + "/" + name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> response(bytes.size() / sizeof(double));
    std::memcpy(response.data(), bytes.data(), response.size() * sizeof(double));
    std::string error;
    whole = whole && !response.empty() &&
            host::WriteWavResponse(PrivateFolder + "/" + host::WavResponseName(name), response, rate, FullScale, &error);
  }
  if (!whole) {
    fs::remove_all(PrivateFolder, ec);
    return;
  }
  std::string target = ResultsFolder + "/" + RunStamp;
  for (int k = 2; fs::exists(target, ec); ++k) target = ResultsFolder + "/" + RunStamp + "-" + std::to_string(k);
  fs::rename(PrivateFolder, target, ec);
  if (ec) fs::remove_all(PrivateFolder, ec);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] state

// The plug-in's saved state, read from the stream its SaveState writes by the state table.
SavedState Wrapper::CurrentState() {
  StateOut.clear();
  Ops->SaveState(Effect);
  SavedState s;
  size_t at = 0;
  ForEachStateItem(s, [&](const char*, void* value, std::size_t size) {
    if (at + size <= StateOut.size()) std::memcpy(value, StateOut.data() + at, size);
    at += size;
  });
  return s;
}

void Wrapper::LoadStateBytes(const std::vector<uint8_t>& bytes) {
  StateIn = bytes;
  StateInPos = 0;
  Ops->LoadState(Effect);
  StateIn.clear();
}

LV2_State_Status Wrapper::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                               const LV2_Feature* const* features) {
  LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
  Operate([&] { status = SaveHere(store, handle, features); });
  return status;
}

LV2_State_Status Wrapper::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                  const LV2_Feature* const* features) {
  LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
  Operate([&] { status = RestoreHere(retrieve, handle, features); });
  return status;
}

LV2_State_Status Wrapper::SaveHere(LV2_State_Store_Function store, LV2_State_Handle handle,
                                   const LV2_Feature* const* features) {
  SavedState s = CurrentState();
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  for (size_t k = 0; k < std::size(StateFields); ++k) {
    const StateField& f = StateFields[k];
    if (f.Type == StateField::Int32) {
      store(handle, StateKeys[k], &(s.*f.Int), sizeof(int32_t), U.AtomInt, flags);
    } else if (f.Type == StateField::Double) {
      store(handle, StateKeys[k], &(s.*f.Real), sizeof(double), U.AtomDouble, flags);
    } else {
      std::vector<uint8_t> vector(sizeof(LV2_Atom_Vector_Body) + sizeof(double) * s.InputGainDb.size());
      LV2_Atom_Vector_Body body{sizeof(double), U.AtomDouble};
      std::memcpy(vector.data(), &body, sizeof body);
      std::memcpy(vector.data() + sizeof body, s.InputGainDb.data(), sizeof(double) * s.InputGainDb.size());
      store(handle, StateKeys[k], vector.data(), static_cast<uint32_t>(vector.size()), U.AtomVector, flags);
    }
  }
  if (!ResultsFolder.empty()) {
    const std::string path = MapPath(features, ResultsFolder, true);
    store(handle, U.Results, path.c_str(), static_cast<uint32_t>(path.size() + 1), U.AtomPath, LV2_STATE_IS_POD);
  }
  return LV2_STATE_SUCCESS;
}

LV2_State_Status Wrapper::RestoreHere(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                      const LV2_Feature* const* features) {
  // Every field starts at the current value: one the state does not hold keeps it.
  SavedState s = CurrentState();
  bool held = false;
  for (size_t k = 0; k < std::size(StateFields); ++k) {
    const StateField& f = StateFields[k];
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, StateKeys[k], &size, &type, &flags);
    if (!value) continue;
    held = true;
    if (f.Type == StateField::Int32 && type == U.AtomInt && size == sizeof(int32_t)) {
      std::memcpy(&(s.*f.Int), value, sizeof(int32_t));
    } else if (f.Type == StateField::Double && type == U.AtomDouble && size == sizeof(double)) {
      std::memcpy(&(s.*f.Real), value, sizeof(double));
    } else if (f.Type == StateField::Gains && type == U.AtomVector && size >= sizeof(LV2_Atom_Vector_Body)) {
      LV2_Atom_Vector_Body body;
      std::memcpy(&body, value, sizeof body);
      const size_t count = (size - sizeof body) / sizeof(double);
      if (body.child_type != U.AtomDouble || body.child_size != sizeof(double) || count > kMaxChannels) continue;
      s.InputGainDb.resize(count);
      std::memcpy(s.InputGainDb.data(), static_cast<const uint8_t*>(value) + sizeof body, count * sizeof(double));
    }
  }
  std::vector<uint8_t> bytes;
  ForEachStateItem(s, [&](const char*, void* value, std::size_t size) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
  });
  // A state of none of the settings (a host's preset of port values) leaves the plug-in as it is:
  // loading its own values again would stop a run, which the host's play port then starts anew.
  if (held) {
    if (Running) StopRun();
    LoadStateBytes(bytes);
  }

  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* path = retrieve(handle, U.Results, &size, &type, &flags);
  if (path && type == U.AtomPath && size > 0) {
    const std::string stored(static_cast<const char*>(path), strnlen(static_cast<const char*>(path), size));
    ResultsFolder = MapPath(features, stored, false);
    // Restore never overlaps run(): the audio thread's copy is set here.
    std::snprintf(RtResults, PathRoom, "%s", ResultsFolder.c_str());
    AnnounceResults = true;
  }
  return LV2_STATE_SUCCESS;
}

}  // namespace quellin::lv2
