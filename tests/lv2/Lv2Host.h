// A small LV2 host over liblilv for the tests: finds the bundle through LV2_PATH, instantiates the
// plug-in by its URI with the URID, options and state features, connects every port to a buffer
// of its own, sets control inputs by symbol, sends the results folder as a patch:Set, and runs it
// with the real-time checker armed around every run() call.
#pragma once

#include "Results.h"
#include "RtCheck.h"
#include "WavFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lv2test {

inline constexpr const char* Uri = "urn:quellin:plugin";

// URIs to numbers and back, for every instance of the process.
class UridMap {
 public:
  static UridMap& Get() {
    static UridMap map;
    return map;
  }
  LV2_URID Map(const char* uri) {
    std::lock_guard<std::mutex> g(Mutex);
    auto it = Ids.find(uri);
    if (it != Ids.end()) return it->second;
    Uris.emplace_back(uri);
    const LV2_URID id = static_cast<LV2_URID>(Uris.size());
    Ids.emplace(uri, id);
    return id;
  }
  const char* Unmap(LV2_URID id) {
    std::lock_guard<std::mutex> g(Mutex);
    return id >= 1 && id <= Uris.size() ? Uris[id - 1].c_str() : nullptr;
  }
  LV2_URID_Map MapFeature{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); }};
  LV2_URID_Unmap UnmapFeature{this,
                              [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->Unmap(id); }};

 private:
  std::mutex Mutex;
  std::map<std::string, LV2_URID> Ids;
  std::vector<std::string> Uris;
};

// The world with the build tree's bundle on its path.
class World {
 public:
  World() {
    setenv("LV2_PATH", QUELLIN_LV2_DIR ":/usr/lib/lv2", 1);
    W = lilv_world_new();
    lilv_world_load_all(W);
    LilvNode* uri = lilv_new_uri(W, Uri);
    P = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(W), uri);
    lilv_node_free(uri);
  }
  ~World() { lilv_world_free(W); }
  LilvWorld* Lilv() const { return W; }
  const LilvPlugin* Plugin() const { return P; }

 private:
  LilvWorld* W = nullptr;
  const LilvPlugin* P = nullptr;
};

class Instance {
 public:
  static constexpr size_t AtomBytes = 8192;

  Instance(World& world, double rate, int32_t maxBlock) : W(world), MaxBlock(maxBlock) {
    UridMap& m = UridMap::Get();
    AtomInt = m.Map(LV2_ATOM__Int);
    Options[0] = {LV2_OPTIONS_INSTANCE, 0, m.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), AtomInt, &MaxBlock};
    Options[1] = {LV2_OPTIONS_INSTANCE, 0, m.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), AtomInt,
                  &MaxBlock};
    Options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    FeatureList = {{LV2_URID__map, &m.MapFeature}, {LV2_URID__unmap, &m.UnmapFeature},
                   {LV2_OPTIONS__options, Options}, {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    for (auto& f : FeatureList) Features.push_back(&f);
    Features.push_back(nullptr);
    Inst = lilv_plugin_instantiate(world.Plugin(), rate, Features.data());
    if (!Inst) throw std::runtime_error("the plug-in did not instantiate");
    const uint32_t ports = lilv_plugin_get_num_ports(world.Plugin());
    Controls.assign(ports, 0.0f);
    Audio.resize(ports);
    Atoms.resize(ports);
    LilvNode* audio = lilv_new_uri(world.Lilv(), LV2_CORE__AudioPort);
    LilvNode* atom = lilv_new_uri(world.Lilv(), LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world.Lilv(), LV2_CORE__InputPort);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(world.Plugin(), nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(world.Plugin(), i);
      Symbols[lilv_node_as_string(lilv_port_get_symbol(world.Plugin(), port))] = i;
      if (lilv_port_is_a(world.Plugin(), port, audio)) {
        Audio[i].assign(static_cast<size_t>(maxBlock), 0.0f);
        lilv_instance_connect_port(Inst, i, Audio[i].data());
      } else if (lilv_port_is_a(world.Plugin(), port, atom)) {
        Atoms[i].assign(AtomBytes / sizeof(uint64_t), 0);
        if (lilv_port_is_a(world.Plugin(), port, input)) ControlIn = i;
        else NotifyOut = i;
        lilv_instance_connect_port(Inst, i, Atoms[i].data());
      } else {
        Controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        lilv_instance_connect_port(Inst, i, &Controls[i]);
      }
    }
    lilv_node_free(audio);
    lilv_node_free(atom);
    lilv_node_free(input);
    ResetAtoms();
    lilv_instance_activate(Inst);
  }
  ~Instance() {
    if (Inst) {
      lilv_instance_deactivate(Inst);
      lilv_instance_free(Inst);
    }
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  uint32_t Port(const std::string& symbol) const {
    auto it = Symbols.find(symbol);
    if (it == Symbols.end()) throw std::runtime_error("no port " + symbol);
    return it->second;
  }
  void Set(const std::string& symbol, float v) { Controls[Port(symbol)] = v; }
  void SetPort(uint32_t port, float v) {
    if (port < Controls.size()) Controls[port] = v;
  }
  float Get(const std::string& symbol) const { return Controls[Port(symbol)]; }
  float* In(int channel) { return Audio[static_cast<size_t>(channel)].data(); }
  float* Out() { return Audio[Port("out")].data(); }

  // A patch:Set of the results folder, delivered with the next run() call.
  void SendResults(const std::string& folder) {
    UridMap& m = UridMap::Get();
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &m.MapFeature);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(Atoms[ControlIn].data()), AtomBytes);
    LV2_Atom_Forge_Frame seq, obj;
    lv2_atom_forge_sequence_head(&forge, &seq, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &obj, 0, m.Map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, m.Map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, m.Map("urn:quellin:plugin#results"));
    lv2_atom_forge_key(&forge, m.Map(LV2_PATCH__value));
    lv2_atom_forge_path(&forge, folder.c_str(), static_cast<uint32_t>(folder.size()));
    lv2_atom_forge_pop(&forge, &obj);
    lv2_atom_forge_pop(&forge, &seq);
    Pending = true;
  }

  // The results folder the plug-in announced on its notify port, or empty.
  std::string AnnouncedResults() const { return Announced; }

  // One run() call of n frames with the checker armed; the audio buffers hold the inputs.
  void Run(uint32_t n) {
    {
      rtcheck::Scope armed;
      lilv_instance_run(Inst, n);
    }
    ReadNotifications();
    ResetAtoms();
  }

  LilvInstance* Lilv() const { return Inst; }
  const std::vector<const LV2_Feature*>& FeatureArray() const { return Features; }
  World& TheWorld() const { return W; }

 private:
  void ResetAtoms() {
    UridMap& m = UridMap::Get();
    if (!Pending) {
      auto* in = reinterpret_cast<LV2_Atom_Sequence*>(Atoms[ControlIn].data());
      in->atom.type = m.Map(LV2_ATOM__Sequence);
      in->atom.size = sizeof(LV2_Atom_Sequence_Body);
      in->body.unit = 0;
      in->body.pad = 0;
    }
    Pending = false;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(Atoms[NotifyOut].data());
    out->atom.type = m.Map(LV2_ATOM__Chunk);
    out->atom.size = AtomBytes - sizeof(LV2_Atom);
  }
  void ReadNotifications() {
    UridMap& m = UridMap::Get();
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(Atoms[NotifyOut].data());
    if (seq->atom.type != m.Map(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type != m.Map(LV2_ATOM__Object)) continue;
      const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
      const LV2_Atom* value = nullptr;
      lv2_atom_object_get(obj, m.Map(LV2_PATCH__value), &value, 0);
      if (obj->body.otype == m.Map(LV2_PATCH__Set) && value && value->type == m.Map(LV2_ATOM__Path))
        Announced.assign(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
    }
  }

  World& W;
  int32_t MaxBlock;
  LV2_URID AtomInt;
  LV2_Options_Option Options[3];
  std::vector<LV2_Feature> FeatureList;
  std::vector<const LV2_Feature*> Features;
  LilvInstance* Inst = nullptr;
  std::vector<float> Controls;
  std::vector<std::vector<float>> Audio;
  std::vector<std::vector<uint64_t>> Atoms;
  std::map<std::string, uint32_t> Symbols;
  uint32_t ControlIn = 0, NotifyOut = 0;
  bool Pending = false;
  std::string Announced;
};

// lilv's port value hooks: read from and write to a test instance by symbol.
inline const void* PortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* p = static_cast<lv2test::Instance*>(user);
  static thread_local float value;
  value = p->Get(symbol);
  *size = sizeof(float);
  *type = lv2test::UridMap::Get().Map(LV2_ATOM__Float);
  return &value;
}

inline void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* p = static_cast<lv2test::Instance*>(user);
  if (size == sizeof(float) && type == lv2test::UridMap::Get().Map(LV2_ATOM__Float))
    p->Set(symbol, *static_cast<const float*>(value));
}

// Runs silent blocks for a while, so that the instance's control thread takes the ports in.
inline void Settle(lv2test::Instance& p) {
  for (int i = 0; i < 20; ++i) {
    p.Run(256);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline LilvState* Snapshot(lv2test::Instance& p, const std::string& dir) {
  lv2test::UridMap& m = lv2test::UridMap::Get();
  // No copy or link folder: a path outside the state's folders stays the absolute path it is.
  return lilv_state_new_from_instance(p.TheWorld().Plugin(), p.Lilv(), &m.MapFeature, (dir + "/scratch").c_str(),
                                      nullptr, nullptr, (dir + "/save").c_str(),
                                      &PortValue, &p, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                      p.FeatureArray().data());
}


// A published run: beside every response its WAV copy, which holds the response with 1.0 at full
// scale (32768); the copies are then set aside and the session is checked as the stand-in host
// checks its own (the plug-in's files, each of the size its header promises, and nothing else).
inline quellin::host::FolderReport CheckPublished(const std::string& folder, const quellin::host::Expectation& e) {
  std::vector<std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("IR", 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".f64") continue;
    std::vector<double> response;
    std::string error;
    EXPECT_TRUE(quellin::host::ReadDoubles(entry.path().string(), &response, &error)) << error;
    const std::string wav = folder + "/" + quellin::host::WavResponseName(name);
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << "no WAV copy " << wav;
    if (!file) continue;
    std::vector<double> samples(static_cast<size_t>(info.frames));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.samplerate, e.SampleRate);
    EXPECT_EQ(samples.size(), response.size());
    double worst = 0.0;
    for (size_t i = 0; i < std::min(samples.size(), response.size()); ++i)
      worst = std::max(worst, std::fabs(samples[i] - response[i] / 32768.0));
    EXPECT_LT(worst, 1e-6) << wav;
    copies.push_back(wav);
  }
  for (const std::string& wav : copies) std::filesystem::remove(wav);
  return quellin::host::CheckSessionFolder(folder, e);
}

}  // namespace lv2test
