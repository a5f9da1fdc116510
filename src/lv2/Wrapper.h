// The LV2 plug-in: one more host of the plug-in. An instance loads one effect through LoadEffect
// and answers its host callback; it knows the plug-in only through the operations table, as the
// stand-in host does.
//
// Threads. run() is the host's audio thread: it converts the pins, calls the processing routine
// through a gate (closed while the plug-in holds the processing lock or a run starts or stops),
// copies the control ports into atomics and posts a semaphore. Everything else the plug-in does
// (setters, starting and stopping runs, reading the run state, publishing results) happens on
// the instance's own control thread, made at instantiation and joined at cleanup, or on the
// host's threads of the instantiation class (state, activation), one at a time under one mutex.
#pragma once

#include "host/Abi.h"
#include "host/Contract.h"
#include "lv2/Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellin::lv2 {

class Wrapper;

// The plug-in's window while a UI shows it (Ui.cpp). Every operation on the plug-in then runs on
// the window thread, the host's UI thread inside idle(), because the window shows what the
// operations change; the control thread hands its work over and waits.
class UiLink {
 public:
  virtual ~UiLink() = default;
  // Runs an operation on the plug-in on the window thread and waits; false when the window is
  // gone (the operation did not run).
  virtual bool Run(const std::function<void()>& op) = 0;
  // A setting changed on the plug-in's side: the host's port takes the new value (on the window
  // thread only, where the UI's write function may be called).
  virtual void PortChanged(uint32_t port, float value) = 0;
  // Whether the calling thread is the window thread (where the plug-in's settings change while
  // the window is open).
  virtual bool OnWindowThread() const = 0;
};

class Wrapper {
 public:
  // Null when a required feature is missing or the plug-in makes no instance.
  static Wrapper* Create(double rate, const LV2_Feature* const* features);
  ~Wrapper();
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;

  void Connect(uint32_t port, void* data);
  void Activate();
  void Run(uint32_t frames);
  void Deactivate();
  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           const LV2_Feature* const* features);

  // The host callback of the effect.
  int32_t Answer(int32_t opcode, intptr_t a, intptr_t b);

  // For the UI (Ui.cpp). The effect the window shows; the mutex every operation on it holds
  // (the UI holds it while it pumps the window system); the link while a window shows (null
  // closes it).
  ZREffect* EffectOf() const { return Effect; }
  std::mutex& Operations() { return OpsMutex; }
  void SetUi(std::shared_ptr<UiLink> link);

 private:
  Wrapper() = default;
  bool Init(double rate, const LV2_Feature* const* features);

  // Audio thread.
  void ProcessChunk(uint32_t offset, uint32_t frames);
  void ReadControlPorts();
  void ReadMessages();
  void WriteOutputs(uint32_t frames);
  void ReplyResults();

  // Control thread and the host's non-real-time calls, under OpsMutex.
  void ControlLoop();
  void ApplySettings(bool running);
  void StartRun();
  void StopRun();
  void PollRun();
  void Publish();
  SavedState CurrentState();
  void LoadStateBytes(const std::vector<uint8_t>& bytes);
  LV2_State_Status SaveHere(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
  LV2_State_Status RestoreHere(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                               const LV2_Feature* const* features);
  // Every operation on the plug-in from the host's threads and the control thread: on the window
  // thread while a window is open (it shows what the operation changes), here under the
  // operations mutex otherwise.
  void Operate(const std::function<void()>& op);
  void ControlStep();
  void Call(void (*op)(ZREffect*));

  // The gate between run() and the operations that must not overlap a processing call.
  void CloseGate();

  ZREffect* Effect = nullptr;
  const EffectOperations* Ops = nullptr;
  int32_t SampleRate = 0;
  int32_t MaxBlock = 4096;
  int32_t NominalBlock = 0;

  // Ports.
  std::vector<void*> Buffers;
  std::vector<float> LastSeen;                 // run(): the value each control input had
  std::unique_ptr<std::atomic<float>[]> Wanted;  // run() -> control thread
  std::vector<float> Applied;                  // control thread: the value last handed over
  std::atomic<uint32_t> PlayFalls{0};          // run(): how often Play went from on to off
  uint32_t PlayFallsSeen = 0;                  // control thread: the falls it has acted on
  int32_t PlayPort = -1, ProgressPort = -1, DonePort = -1, LevelInPort = -1, LevelOutPort = -1,
          LatencyPort = -1, ControlPort = -1, NotifyPort = -1;

  // Pins, made for MaxBlock samples at instantiation.
  std::vector<double> InputSamples[kMaxChannels];
  std::vector<double> OutputSamples;
  PinFormat InputRecords[kMaxChannels]{};
  PinFormat OutputRecord{};
  PinFormat* InputPins[kMaxChannels]{};
  PinFormat* OutputPins[1]{};
  double LevelSum[kMaxChannels + 1]{};

  // Gate: run() calls the routine only while Open and no lock is held; InProcess marks a call.
  std::atomic<bool> Open{false};
  std::atomic<int32_t> Locked{0};
  std::atomic<int32_t> InProcess{0};
  std::atomic<int32_t> InputPinCount{1};

  // Run state shown on the control outputs.
  std::atomic<float> ProgressValue{0.0f};
  std::atomic<float> DoneValue{0.0f};
  std::atomic<int64_t> Frames{0};
  int64_t RunFrames = 0;  // control thread: what a run streams until its results are in
  bool Running = false;
  bool Active = false;
  bool Published = true;
  int32_t RunMode = 0;

  // The results folder: the audio thread's own copy (from patch:Set, and from restore, which
  // never overlaps run()), and a one-slot mailbox to the control thread.
  static constexpr size_t PathRoom = 4096;
  char RtResults[PathRoom] = {};
  char Mailbox[PathRoom] = {};
  std::atomic<int32_t> MailboxFull{0};
  bool MailboxPending = false;
  bool AnnounceResults = true;
  std::string ResultsFolder;  // control thread
  std::string PrivateFolder, RunStamp;

  // State capture: the bytes of SaveState, and the bytes LoadState reads.
  std::vector<uint8_t> StateOut, StateIn;
  size_t StateInPos = 0;

  struct Uris {
    LV2_URID AtomPath, AtomSequence, AtomObject, AtomUrid, AtomInt, AtomDouble, AtomVector, AtomEventTransfer;
    LV2_URID PatchSet, PatchGet, PatchProperty, PatchValue, Results;
    LV2_URID MaxBlockLength, NominalBlockLength;
  } U{};
  std::vector<LV2_URID> StateKeys;  // one per field of the contract's state table
  LV2_URID_Map* Map = nullptr;
  LV2_Atom_Forge Forge{};
  LV2_Atom_Forge_Frame NotifyFrame{};  // the notify port's sequence, open during run()
  alignas(8) uint8_t MessageCopy[8192] = {};  // the control port's sequence, when not aligned

  std::mutex OpsMutex;
  std::mutex UiMutex;  // guards Ui itself, never held while the link runs
  std::shared_ptr<UiLink> Ui;
  std::shared_ptr<UiLink> CurrentUi();
  // A setter told the host that parameter `id` changed: the ports that show it follow.
  void SettingToPorts(int32_t id);
  std::thread Control;
  sem_t Wake{};
  bool WakeMade = false;
  std::atomic<bool> Quit{false};
};

}  // namespace quellin::lv2
