// The port list, made once from the parameter table.
#include "lv2/Ports.h"

namespace quellin::lv2 {

namespace {

// The default a port shows: the table's fixed default, or what the plug-in's own default comes
// to at DescriptionRate with a host that reports no latency.
double DescribedDefault(const ParameterInfo& p, DefaultRule rule, double fixed) {
  // The rate rules give 48000 and 24000. Derived reads the sweep's own table entries rather than
  // p: a length of 96000 samples played twice would give 96000 * 2 / 48000 = 4 seconds.
  switch (rule) {
    case DefaultRule::Fixed: return fixed;
    case DefaultRule::HostRate: return DescriptionRate;
    case DefaultRule::HalfRate: return DescriptionRate / 2.0;
    case DefaultRule::HostLatency: return 0.0;
    case DefaultRule::Derived:
      // The stimulus of the default sweep, in seconds.
      return ParameterTable[ParamSweepLength].Default * ParameterTable[ParamSweepRepetitions].Default /
             DescriptionRate;
  }
  (void)p;
  return fixed;
}

// The settings a generic host interface shows as controls: every value a host reads and sets but
// the pin format (the wrapper's own) and the read-only run state (a control output).
bool IsControl(const ParameterInfo& p) {
  // The comparison with ReadWrite asks for all of its bits, so a parameter that can only be read
  // or only be set gets no control.
  return p.DescriptorType != 0 && (p.Flags & ReadWrite) == ReadWrite && p.Kind != ValueKind::PinRecord &&
         p.Kind != ValueKind::Text;
}

PortInfo Setting(const ParameterInfo& p, int32_t element, std::string symbol, std::string name, double def) {
  PortInfo port;
  port.Kind = PortKind::Setting;
  port.Symbol = std::move(symbol);
  port.Name = std::move(name);
  // The port keeps a pointer into the table, so p must be a table entry and not a temporary copy.
  port.Parameter = &p;
  port.Element = element;
  port.Min = p.Min;
  port.Max = p.Max;
  port.Default = def;
  port.Unit = p.Unit;
  // Toggled comes from the descriptor type and Integer from the value's kind, so a port can have
  // both.
  port.Toggled = p.DescriptorType == ParamSwitch;
  port.Enumeration = p.OptionCount > 0;
  port.Integer = p.Kind == ValueKind::Int32;
  port.Comment = std::string("\"") + p.Name + "\"";
  return port;
}

// For ports that no table entry stands behind: Parameter stays null and Element 0.
PortInfo Plain(PortKind kind, std::string symbol, std::string name, double lo, double hi, double def,
               ValueUnit unit = ValueUnit::None) {
  PortInfo port;
  port.Kind = kind;
  port.Symbol = std::move(symbol);
  port.Name = std::move(name);
  port.Min = lo;
  port.Max = hi;
  port.Default = def;
  port.Unit = unit;
  return port;
}

// The order of the pushes is the port index. The audio inputs must come first and the output right
// after them, because the wrapper's ProcessChunk takes input c from buffer c and the output from
// buffer kMaxChannels without a lookup.
std::vector<PortInfo> Make() {
  std::vector<PortInfo> ports;
  for (int32_t i = 1; i <= kMaxChannels; ++i)
    ports.push_back(Plain(PortKind::AudioIn, "in_" + std::to_string(i), "Input " + std::to_string(i), 0, 0, 0));
  ports.push_back(Plain(PortKind::AudioOut, "out", "Output", 0, 0, 0));

  // Settings keep the table's order, and ApplySettings hands changes over in port order, so the
  // table also decides which setting reaches the plug-in first.
  for (const ParameterInfo& p : ParameterTable) {
    if (!IsControl(p)) continue;
    // One element entry serves all channels. Its symbol and label get a number from 1, while
    // Element counts from 0: channel 0 has the symbol ending in "_1".
    if (p.Kind == ValueKind::ChannelDoubles) {
      const ElementInfo& e = p.Elements[0];
      for (int32_t c = 0; c < kMaxChannels; ++c) {
        const std::string n = std::to_string(c + 1);
        ports.push_back(Setting(p, c, std::string(e.Symbol) + "_" + n, std::string(e.Label) + " " + n,
                                DescribedDefault(p, e.DefaultFrom, e.Default)));
      }
    } else if (p.Kind == ValueKind::DoubleArray) {
      // Here each value has an entry of its own, with its own symbol, label and default.
      for (int32_t k = 0; k < p.ElementCount; ++k) {
        const ElementInfo& e = p.Elements[k];
        ports.push_back(Setting(p, k, e.Symbol, e.Label, DescribedDefault(p, e.DefaultFrom, e.Default)));
      }
    } else {
      ports.push_back(Setting(p, 0, p.Symbol, p.Label, DescribedDefault(p, p.DefaultFrom, p.Default)));
    }
  }

  PortInfo play = Plain(PortKind::Play, "play", "Play", 0, 1, 0);
  play.Toggled = true;
  play.Integer = true;
  play.Comment = "1 starts a run of the current mode, 0 stops it";
  ports.push_back(play);

  ports.push_back(Plain(PortKind::Progress, "progress", "Progress", 0, 100, 0));
  PortInfo done = Plain(PortKind::Done, "done", "Done", 0, 1, 0);
  done.Toggled = true;
  done.Integer = true;
  done.Comment = std::string("\"") + ParameterTable[ParamSaveDone].Name + "\"";
  ports.push_back(done);
  // These must stay next to each other in channel order: the wrapper looks up only the first and
  // adds the channel number to its index.
  for (int32_t i = 1; i <= kMaxChannels; ++i) {
    PortInfo level = Plain(PortKind::InputLevel, "level_in_" + std::to_string(i), "Input Level " + std::to_string(i),
                           -96, 6, -96, ValueUnit::Decibel);
    level.Element = i - 1;
    ports.push_back(level);
  }
  ports.push_back(Plain(PortKind::OutputLevel, "level_out", "Output Level", -96, 6, -96, ValueUnit::Decibel));
  PortInfo latency = Plain(PortKind::Latency, "latency", "Latency", 0, 0, 0, ValueUnit::Samples);
  latency.Integer = true;
  ports.push_back(latency);

  ports.push_back(Plain(PortKind::AtomIn, "control", "Control", 0, 0, 0));
  ports.push_back(Plain(PortKind::AtomOut, "notify", "Notify", 0, 0, 0));
  return ports;
}

}  // namespace

// Built on the first call and never changed, so references to it stay valid. Wrapper::Init makes
// that call while the instance is created, so run() finds the list ready.
const std::vector<PortInfo>& Ports() {
  static const std::vector<PortInfo> ports = Make();
  return ports;
}

// The parameter id counts only for Setting; other kinds return their first port whatever id is
// given.
int32_t PortIndex(PortKind kind, int32_t parameterId) {
  const std::vector<PortInfo>& ports = Ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].Kind != kind) continue;
    if (kind == PortKind::Setting && (!ports[i].Parameter || ports[i].Parameter->Id != parameterId)) continue;
    return static_cast<int32_t>(i);
  }
  // Callers must test for -1 before they use the result as an index.
  return -1;
}

}  // namespace quellin::lv2
