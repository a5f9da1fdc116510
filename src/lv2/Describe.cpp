// Writes the bundle's description from the port list: manifest.ttl and quellin.ttl in the folder
// given as the only argument. Run at build time, so the description cannot drift from the host
// contract's parameter table.
#include "lv2/Ports.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

using namespace quellin::lv2;

// Turtle reads bare digits as an integer, so text with no point or exponent gets ".0": 48000
// becomes "48000.0" and -96 becomes "-96.0", while 0.5 stays as it is. Seventeen significant
// digits are enough for a double to be read back unchanged.
std::string Number(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  std::string text = s.str();
  if (text.find_first_of(".eE") == std::string::npos && text.find("inf") == std::string::npos &&
      text.find("nan") == std::string::npos)
    text += ".0";
  return text;
}

// A text as a Turtle string literal.
std::string Literal(const std::string& text) {
  // A quote or backslash gets a backslash in front. The comment of a setting port holds its name
  // in quotes, so "Gain" with its quotes comes out as "\"Gain\"". Other characters are copied as
  // they stand, so a text must be a single line.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Null means that the port has no unit, and WritePort then leaves the units:unit line out.
const char* UnitOf(ValueUnit unit) {
  switch (unit) {
    case ValueUnit::Decibel: return "units:db";
    case ValueUnit::Hertz: return "units:hz";
    case ValueUnit::Seconds: return "units:s";
    case ValueUnit::Samples: return "units:frame";
    case ValueUnit::None: break;
  }
  return nullptr;
}

// Writes one port as a bracketed node without the separator after it, which main adds. The index
// must be the port's position in Ports(), because the wrapper files the host's buffers under the
// same number.
void WritePort(std::ostream& o, size_t index, const PortInfo& p) {
  o << "    [\n";
  switch (p.Kind) {
    case PortKind::AudioIn: o << "      a lv2:InputPort , lv2:AudioPort ;\n"; break;
    case PortKind::AudioOut: o << "      a lv2:OutputPort , lv2:AudioPort ;\n"; break;
    case PortKind::Setting:
    case PortKind::Play: o << "      a lv2:InputPort , lv2:ControlPort ;\n"; break;
    case PortKind::AtomIn:
      // The designation marks this as the port for the host's messages to the plug-in, and the
      // minimum size asks for a buffer of at least 8192 bytes.
      o << "      a lv2:InputPort , atom:AtomPort ;\n"
        << "      atom:bufferType atom:Sequence ;\n"
        << "      atom:supports patch:Message ;\n"
        << "      lv2:designation lv2:control ;\n"
        << "      rsz:minimumSize 8192 ;\n";
      break;
    case PortKind::AtomOut:
      o << "      a lv2:OutputPort , atom:AtomPort ;\n"
        << "      atom:bufferType atom:Sequence ;\n"
        << "      atom:supports patch:Message ;\n"
        << "      lv2:designation lv2:control ;\n"
        << "      rsz:minimumSize 8192 ;\n";
      break;
    // Progress, Done, the levels and Latency all land here. A new port kind without a case of its
    // own would also be described as a control output.
    default: o << "      a lv2:OutputPort , lv2:ControlPort ;\n"; break;
  }
  o << "      lv2:index " << index << " ;\n"
    << "      lv2:symbol " << Literal(p.Symbol) << " ;\n"
    << "      lv2:name " << Literal(p.Name) << " ;\n";
  // The integer property is stated here, which is why the property block further down passes over
  // Latency.
  if (p.Kind == PortKind::Latency) {
    o << "      lv2:designation lv2:latency ;\n"
      << "      lv2:portProperty lv2:reportsLatency , lv2:integer ;\n";
  }
  // Only control ports carry a range and a default; the zeros that audio and atom ports hold in
  // those fields are not written.
  const bool control = p.Kind != PortKind::AudioIn && p.Kind != PortKind::AudioOut && p.Kind != PortKind::AtomIn &&
                       p.Kind != PortKind::AtomOut;
  if (control) {
    o << "      lv2:minimum " << Number(p.Min) << " ;\n"
      << "      lv2:maximum " << Number(p.Max) << " ;\n"
      << "      lv2:default " << Number(p.Default) << " ;\n";
    if (p.Kind != PortKind::Latency) {
      std::string props;
      // Toggled wins over integer: a switch stored as an Int32 has both flags set, yet is
      // described as lv2:toggled alone.
      if (p.Toggled) props += "lv2:toggled";
      else if (p.Integer) props += "lv2:integer";
      if (p.Enumeration) props += " , lv2:enumeration";
      if (!props.empty()) o << "      lv2:portProperty " << props << " ;\n";
    }
    if (const char* unit = UnitOf(p.Unit)) o << "      units:unit " << unit << " ;\n";
    // Parameter is read without a null check because only Setting() in the port list sets
    // Enumeration, and it sets Parameter too.
    if (p.Enumeration) {
      for (int32_t k = 0; k < p.Parameter->OptionCount; ++k) {
        const OptionLabel& label = p.Parameter->Options[k];
        o << "      lv2:scalePoint [ rdfs:label " << Literal(label.Text) << " ; rdf:value " << Number(label.Value)
          << " ] ;\n";
      }
    }
  }
  if (!p.Comment.empty()) o << "      rdfs:comment " << Literal(p.Comment) << " ;\n";
  o << "    ]";
}

// A file that cannot be opened leaves the stream in a failed state, so the write does nothing and
// the result is false. The flush comes before the check so that an error on writing out buffered
// text still counts; the destructor would drop it silently.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// Every prefix used in quellin.ttl must be declared here, including those of the window's part,
// which is appended to the same file. The manifest is a separate file and declares its own.
const char* const Prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when a file cannot be written, 0 when both are. The
// folder must exist already, since opening a file does not create it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::ostringstream manifest;
  // A host reads the manifest first and follows rdfs:seeAlso to the full description, so the name
  // given there must match the file written at the end of main.
  manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
           << "<" << PluginUri << ">\n"
           << "    a lv2:Plugin ;\n"
           << "    lv2:binary <" << BinaryName << "> ;\n"
           << "    rdfs:seeAlso <quellin.ttl> .\n";

  std::ostringstream d;
  // The text ends in the middle of a statement, at lv2:port, and the port loop completes it. The
  // window is therefore gathered in its own stream and joined on afterwards.
  d << Prefixes << "\n"
    << "<" << ResultsUri << ">\n"
    << "    a lv2:Parameter ;\n"
    << "    rdfs:label \"Results Folder\" ;\n"
    << "    rdfs:comment \"Every finished run is saved into a new folder, named by its date and time, inside this one\" ;\n"
    << "    rdfs:range atom:Path .\n\n"
    << "<" << PluginUri << ">\n"
    << "    a lv2:Plugin , lv2:AnalyserPlugin ;\n"
    << "    doap:name \"Quellin\" ;\n"
    << "    rdfs:comment \"Impulse-response measurement: plays a sine sweep or an MLS on its output, records up to "
       "eight inputs and computes the impulse response of every path\" ;\n"
    << "    lv2:requiredFeature urid:map ;\n"
    << "    lv2:optionalFeature lv2:isLive , opts:options , bufsz:boundedBlockLength , state:mapPath ;\n"
    << "    opts:supportedOption bufsz:nominalBlockLength , bufsz:maxBlockLength ;\n"
    << "    lv2:extensionData state:interface ;\n"
    << "    patch:writable <" << ResultsUri << "> ;\n"
    << "    ui:ui <" << UiUri << "> ;\n"
    << "    lv2:port\n";
  // The plug-in's own window, embedded in the host's: it works on the running instance.
  std::ostringstream window;
  // Instance-access and data-access are written as full URIs because Prefixes has no entry for
  // them. Both are required, as is the parent: the window's Instantiate returns null when one of
  // the three is absent.
  window << "<" << UiUri << ">\n"
         << "    a ui:X11UI ;\n"
         << "    ui:binary <" << BinaryName << "> ;\n"
         << "    lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> , "
            "<http://lv2plug.in/ns/ext/data-access> ;\n"
         << "    lv2:optionalFeature ui:resize , ui:noUserResize ;\n"
         << "    lv2:extensionData ui:idleInterface , ui:showInterface .\n\n";
  const auto& ports = Ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    WritePort(d, i, ports[i]);
    // Commas separate the ports, and the full stop after the last closes the plug-in's whole
    // statement: three ports end in " ,", " ," and " .".
    d << (i + 1 < ports.size() ? " ,\n" : " .\n");
  }
  // The manifest goes first; if it fails, quellin.ttl is not attempted.
  if (!WriteFile(folder + "/manifest.ttl", manifest.str()) || !WriteFile(folder + "/quellin.ttl", d.str() + "\n" + window.str())) {
    std::fprintf(stderr, "cannot write the description into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
