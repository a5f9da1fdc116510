// The LV2 plug-in's ports, in index order, made from the host contract's parameter table: the
// audio pins, one control input per value of each scalar setting (one per input channel for the
// gains, one per limit for the sweep limits), Play, the control outputs that show a run, and the
// atom ports of the results folder. The bundle's description and the wrapper both walk this list,
// so a port's index, symbol, range and default are written down once.
#pragma once

#include "host/Contract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quellin::lv2 {

// The plug-in's URI and the URIs of its own properties.
inline constexpr const char* PluginUri = "urn:quellin:plugin";
inline constexpr const char* UiUri = "urn:quellin:plugin#ui";
inline constexpr const char* ResultsUri = "urn:quellin:plugin#results";
inline constexpr const char* StateUriPrefix = "urn:quellin:plugin#state-";
inline constexpr const char* BinaryName = "quellin_lv2.so";

enum class PortKind {
  AudioIn,
  AudioOut,
  Setting,    // a control input that sets one value of a parameter
  Play,       // a control input: 1 runs, 0 stops
  Progress,   // control outputs, written by every run() call
  Done,
  InputLevel,
  OutputLevel,
  Latency,
  AtomIn,     // patch:Set / patch:Get of the results folder
  AtomOut,    // the replies
};

struct PortInfo {
  PortKind Kind;
  std::string Symbol;
  std::string Name;
  const ParameterInfo* Parameter = nullptr;  // Setting: the parameter it sets
  int32_t Element = 0;                       // Setting: the value's index (channel, limit); Input levels: channel
  double Min = 0, Max = 0, Default = 0;
  bool Integer = false, Toggled = false, Enumeration = false;
  ValueUnit Unit = ValueUnit::None;
  std::string Comment;
};

// The rate at which the defaults that follow the host's rate are written into the description;
// a port left at its default leaves the plug-in's own value, which follows the real rate.
inline constexpr int32_t DescriptionRate = 48000;

// Every port in index order.
const std::vector<PortInfo>& Ports();

// The index of the first port of a kind (of a Setting: of the parameter's first value), or -1.
int32_t PortIndex(PortKind kind, int32_t parameterId = -1);

}  // namespace quellin::lv2
