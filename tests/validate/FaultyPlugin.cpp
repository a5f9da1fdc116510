// A small stand-in plug-in for the validator's own tests. It honours the exports and the
// operations table, keeps every parameter value it is given (reading back what was set, 0
// otherwise, and "Identification State: Done" as 1 so no check waits for a run), and misbehaves
// inside its processing routine as the environment variable QUELLIN_FIXTURE_FAULTS asks: a
// comma-separated list of alloc, lock, sleep, nan, crash (dies on its 100th call), slow (every
// 64th call works for a millisecond unless "Mute" is on, as a plug-in whose own work is long).
// Without faults it writes a quiet noise.
#include "host/Abi.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

struct Fixture {
  EffectHeader Header;
  bool Alloc = false, Lock = false, Sleep = false, Nan = false, Crash = false, Slow = false;
  std::map<int32_t, uint64_t> Values;  // the value's bytes, by id
  std::mutex Mutex;
  uint32_t Noise = 1;
  uint64_t Calls = 0;
};

Fixture* Of(ZREffect* e) { return reinterpret_cast<Fixture*>(e); }

// Through volatile pointers, so the calls happen as written.
void* (*volatile gMalloc)(size_t) = std::malloc;
void (*volatile gFree)(void*) = std::free;
int (*volatile gUsleep)(useconds_t) = usleep;

int32_t Process(ZREffect* e, PinFormat** in, PinFormat** out, intptr_t) {
  Fixture* f = Of(e);
  (void)in;
  if (f->Crash && f->Calls == 100) std::raise(SIGSEGV);
  // Faults on every 64th call: enough to be seen, few enough to keep the run fast.
  if (f->Calls++ % 64 == 0) {
    if (f->Alloc) gFree(gMalloc(64));
    if (f->Lock) {
      f->Mutex.lock();
      f->Mutex.unlock();
    }
    if (f->Sleep) gUsleep(0);
    const auto mute = f->Values.find(1);  // id 1: "Mute" (find: nothing is allocated here)
    if (f->Slow && (mute == f->Values.end() || mute->second == 0)) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
  }
  PinFormat* o = out ? out[0] : nullptr;
  if (!o || !o->Samples) return 1;
  for (int32_t i = 0; i < o->BlockLength; ++i) {
    f->Noise = f->Noise * 1664525u + 1013904223u;
    double v = f->Nan && i == 0 ? std::nan("") : static_cast<double>(f->Noise >> 20) - 2048.0;
    if (o->Format & PinFloat64) static_cast<double*>(o->Samples)[i] = v;
    else if (o->Format & PinInt32) static_cast<int32_t*>(o->Samples)[i] = f->Nan ? 0 : static_cast<int32_t>(v);
    else if (o->Format & PinInt16) static_cast<int16_t*>(o->Samples)[i] = f->Nan ? 0 : static_cast<int16_t>(v);
    else if (o->Format & PinFloat32) static_cast<float*>(o->Samples)[i] = static_cast<float>(v);
    else if (o->Format & PinFloat64B) static_cast<double*>(o->Samples)[i] = v;
  }
  return 1;
}

void* Destroy(ZREffect* e, int32_t flags) {
  if (flags & 1) delete Of(e);
  return e;
}
void Name(ZREffect*, char* buf) { std::strncpy(buf, "Quellin", 12); }
void Nothing(ZREffect*) {}
int32_t PinName(ZREffect*, int32_t, int32_t, char*) { return 1; }
int32_t Count(ZREffect* e) { return Of(e)->Header.Callback(e, HostGetInputPinCount, 0, 0); }
int32_t Pins(ZREffect* e, int32_t, intptr_t) { return Count(e); }
// Bytes of a value by id: doubles (and the first double of the two arrays), no value for the
// pin record and the text, 32-bit ints otherwise.
size_t ValueSize(int32_t id) {
  switch (id) {
    case 4: case 5: case 7: case 11: case 14: case 18: case 21: return 8;
    case 0: case 52: return 0;
    default: return 4;
  }
}
void Set(ZREffect* e, int32_t id, void* value, intptr_t) {
  if (!value) return;
  uint64_t v = 0;
  std::memcpy(&v, value, ValueSize(id));
  Of(e)->Values[id] = v;
}
int32_t Get(ZREffect* e, int32_t id, void* out) {
  if (id < 0 || id > 24) return 0;
  auto it = Of(e)->Values.find(id);
  uint64_t v = it != Of(e)->Values.end() ? it->second : 0;
  if (id == 23) v = 1;
  std::memcpy(out, &v, ValueSize(id));
  return 1;
}
int32_t PinFormatOf(ZREffect*, int32_t, int32_t, PinFormat*) { return 0; }
intptr_t Window(ZREffect*) { return 0; }
int32_t Op14(ZREffect*, intptr_t) { return 0; }
int32_t Op15(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
int32_t Op16(ZREffect*, intptr_t, intptr_t) { return 1; }
void Changed(ZREffect*, int32_t, int32_t) {}
void Op21(ZREffect*, intptr_t, intptr_t, intptr_t) {}
int32_t SetPin(ZREffect*, int32_t, int32_t, PinFormat*) { return 0; }
int32_t Op23(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
             intptr_t, intptr_t, intptr_t, intptr_t) {
  return 0;
}
int32_t Step(ZREffect*, int32_t, int32_t, int32_t, double*) { return 0; }
// Registers one switch, "Mute", so that a host sees a parameter.
void Register(ZREffect* e) {
  static ParameterDescriptor mute = [] {
    ParameterDescriptor d{};
    std::strncpy(d.Name, "Mute", sizeof d.Name);
    d.Enabled = 1;
    d.Type = 9;
    d.Size = 4;
    d.Id = 1;
    return d;
  }();
  Of(e)->Header.Callback(e, HostAddParameter, 0, reinterpret_cast<intptr_t>(&mute));
}

const EffectOperations kOps = {Destroy, Name,   Nothing, Process, Nothing, PinName, Count,
                               Count,   Pins,   Pins,    Set,     Get,     PinFormatOf, Window,
                               Op14,    Op15,   Op16,    Nothing, Nothing, Changed, Changed,
                               Op21,    SetPin, Op23,    Step,    Register};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void ZRKORBDefProps(char name[12], int32_t* value, void*) {
  std::strncpy(name, "Quellin", 12);
  *value = 75;
}

__attribute__((visibility("default"))) ZREffect* LoadEffect(HostCallback cb, intptr_t, intptr_t) {
  auto* f = new Fixture();
  f->Header.Operations = &kOps;
  f->Header.Callback = cb;
  const char* faults = std::getenv("QUELLIN_FIXTURE_FAULTS");
  const std::string list = std::string(",") + (faults ? faults : "") + ",";
  f->Alloc = list.find(",alloc,") != std::string::npos;
  f->Lock = list.find(",lock,") != std::string::npos;
  f->Sleep = list.find(",sleep,") != std::string::npos;
  f->Nan = list.find(",nan,") != std::string::npos;
  f->Crash = list.find(",crash,") != std::string::npos;
  f->Slow = list.find(",slow,") != std::string::npos;
  return reinterpret_cast<ZREffect*>(f);
}

__attribute__((visibility("default"))) int32_t UnLoadEffect(ZREffect* e) {
  if (e) Destroy(e, 1);
  return 1;
}

}  // extern "C"
