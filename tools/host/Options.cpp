// Parsing of quellin-host's command lines. Options take "--name value" or "--name=value".
#include "Options.h"

#include <cctype>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace quellin::host {

// Both limits are allowed values. strtol skips leading blanks, but anything after the digits is
// refused: "12x" stops at the x, and "0x10" stops there too because the base is 10.
int ParseInt(const std::string& option, const std::string& text, long lo, long hi) {
  // strtol reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would look like an overflow here.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test: strtol converts nothing, end stays on the terminator, and
  // the result would pass as 0.
  if (text.empty() || *end != '\0' || errno == ERANGE)
    throw UsageError(option + " takes a whole number, not '" + text + "'");
  if (v < lo || v > hi)
    throw UsageError(option + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " + text);
  // The cast loses nothing as long as the caller's lo and hi fit an int, since v lies between them
  // by now.
  return static_cast<int>(v);
}

// Takes whatever strtod takes, exponents included, provided the whole text is used up. strtod also
// reads "inf" and "nan", which the isfinite test refuses, so callers can compare the result with
// their limits without thinking of NaN.
double ParseDouble(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    throw UsageError(option + " takes a number, not '" + text + "'");
  return v;
}

// The comparison is exact: "On", "1" and "true" are refused.
bool ParseOnOff(const std::string& option, const std::string& text) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw UsageError(option + " takes on or off, not '" + text + "'");
}

namespace {

// Noise in dB of full scale: above 0 dB it would drown any stimulus the plug-in can play.
double ParseNoiseDbfs(const std::string& option, const std::string& text) {
  // There is no lower limit: -60 and 0 pass, 0.5 does not. The result is finite because
  // ParseDouble refuses infinities, which the JACK check at the end of ParseMeasureFor relies on.
  const double v = ParseDouble(option, text);
  if (v > 0.0) throw UsageError(option + " must be at most 0 dB of full scale, not " + text);
  return v;
}

// Cuts at the first comma and leaves both halves unchecked, so ",5" gives an empty first half and
// "1,2,3" gives "1" and "2,3". The caller parses each half as a number, and that is where an empty
// half is refused.
std::pair<std::string, std::string> SplitPair(const std::string& option, const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) throw UsageError(option + " takes two values separated by a comma, not '" + text + "'");
  return {text.substr(0, comma), text.substr(comma + 1)};
}

// --room-decay T or F1:T1,F2:T2,...: reverberation times of the built-in room, one for every band
// or per octave band (Hz, ascending).
std::vector<std::pair<double, double>> ParseRoomDecay(const std::string& option, const std::string& text) {
  std::vector<std::pair<double, double>> bands;
  // Shared by both forms of the option, so a single time and a band's time obey the same limits,
  // 0.05 and 20 s included.
  auto seconds = [&](const std::string& t) {
    const double v = ParseDouble(option, t);
    if (v < 0.05 || v > 20.0) throw UsageError(option + ": a reverberation time lies between 0.05 and 20 s, not " + t);
    return v;
  };
  // Without a colon the text is one time, stored under 0 Hz. The band form demands frequencies
  // above 0, so this entry cannot be confused with a band.
  if (text.find(':') == std::string::npos) return {{0.0, seconds(text)}};
  std::string rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    // On the last item comma is npos, and substr then takes all that is left. "125:1.6,500:1.1"
    // gives the item "125:1.6" in the first round and "500:1.1" in the second. A trailing comma
    // leaves an empty item, which fails for want of a colon.
    const std::string item = rest.substr(0, comma);
    const auto colon = item.find(':');
    if (colon == std::string::npos)
      throw UsageError(option + " takes T or HZ:T,HZ:T,... (for example 125:1.6,500:1.1), not '" + text + "'");
    const double hz = ParseDouble(option, item.substr(0, colon));
    // Each frequency must exceed the one before it, so a repeated band is refused as well as a
    // descending one, and the result is sorted without a sort.
    if (hz <= 0.0 || (!bands.empty() && hz <= bands.back().first))
      throw UsageError(option + ": the bands' frequencies must be above 0 and ascending, in '" + text + "'");
    bands.push_back({hz, seconds(item.substr(colon + 1))});
    if (comma == std::string::npos) break;
    rest = rest.substr(comma + 1);
  }
  return bands;
}

// A small table-driven parser: flags take no value, the others exactly one.
class Parser {
 public:
  using Handler = std::function<void(const std::string& name, const std::string& value)>;
  // Registering a name a second time replaces its first handler. A name registered both here and
  // through Value acts as a flag, because Run looks among the flags first.
  void Flag(const std::string& name, std::function<void()> f) { Flags_[name] = std::move(f); }
  void Value(const std::string& name, Handler f) { Values_[name] = std::move(f); }

  // Calls each handler as soon as its option is read, in command-line order. A repeated option
  // therefore overwrites where the handler assigns, and collects where it appends, as --connect-in
  // does. Scanning goes on after --help, so a bad option behind it still throws. argv[0] is
  // skipped; it holds the command's name or the session file that TakeSessionFile moved there.
  // Checks between options belong after this call, when all of them are known.
  void Run(const std::string& command, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "-h") arg = "--help";
      // rfind with position 0 can match at the start alone, so this is a prefix test. The value of
      // an option given as two arguments does not come here, because the step below consumes it.
      if (arg.rfind("--", 0) != 0)
        throw UsageError(command + ": unexpected argument '" + arg + "' (options start with --)");
      std::string name = arg, value;
      bool inlineValue = false;
      // The cut is at the first equals sign and later ones stay in the value: "--out=a=b" gives
      // the name "--out" and the value "a=b". "--out=" gives an empty value that still counts as
      // given, and the handler decides whether to accept it.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inlineValue = true;
      }
      if (auto f = Flags_.find(name); f != Flags_.end()) {
        if (inlineValue) throw UsageError(name + " takes no value");
        f->second();
        continue;
      }
      auto v = Values_.find(name);
      if (v == Values_.end()) throw UsageError("unknown option " + name + " (see quellin-host " + command + " --help)");
      if (!inlineValue) {
        if (i + 1 >= argc) throw UsageError(name + " needs a value");
        // The next argument is taken whatever it looks like, which lets "--noise-dbfs -60" work.
        // It also means that "--out --wav" names a folder "--wav" and does not set the flag.
        value = argv[++i];
      }
      v->second(name, value);
    }
  }

 private:
  // The handlers hold references into the options object of the function that built the parser, so
  // a Parser must not be used after that object is gone.
  std::map<std::string, std::function<void()>> Flags_;
  std::map<std::string, Handler> Values_;
};

// The settings by which a recording is evaluated, common to `measure` and `offline`.
template <class Options>
void AddEvaluationOptions(Parser& p, Options& o) {
  // These handlers run later, inside Run, when this function has already returned. They refer to
  // the caller's options object and not to a copy, so that object must stay in place until Run is
  // done. The template serves any options type with the five fields assigned here.
  p.Value("--ir-length", [&](auto& n, auto& v) { o.IrLength = ParseInt(n, v, 16, 65536); });
  p.Value("--initial-silence", [&](auto& n, auto& v) {
    const double s = ParseDouble(n, v);
    // Zero is a valid silence; there is no upper limit at this point.
    if (s < 0.0) throw UsageError(n + " cannot be negative, not " + v);
    o.InitialSilence = s;
  });
  p.Value("--latency", [&](auto& n, auto& v) { o.Latency = ParseInt(n, v, 0, 1048576); });
  p.Value("--sweep-reps", [&](auto& n, auto& v) { o.SweepReps = ParseInt(n, v, 1, 20); });
  p.Value("--average", [&](auto& n, auto& v) {
    const double a = ParseDouble(n, v);
    // Both ends are allowed, so 0 and 1 pass.
    if (a < 0.0 || a > 1.0) throw UsageError(n + " must be between 0 and 1, not " + v);
    o.Average = a;
  });
}

// The built-in room's reverberant tail and the nonlinear path before the room.
template <class Options>
void AddRoomShapeOptions(Parser& p, Options& o) {
  p.Value("--room-decay", [&](auto& n, auto& v) { o.Shape.Decay = ParseRoomDecay(n, v); });
  // Both coefficients are needed, so a path with no cubic part is written "0.1,0". The sign is
  // free and the limit applies to the magnitude: "0.1,-0.05" passes, "0,-1.5" does not. The fields
  // are set before the test, which does no harm since the exception abandons the whole options
  // object.
  p.Value("--room-distortion", [&](auto& n, auto& v) {
    auto [a, b] = SplitPair(n, v);
    o.Shape.A2 = ParseDouble(n, a);
    o.Shape.A3 = ParseDouble(n, b);
    if (std::fabs(o.Shape.A2) > 1.0 || std::fabs(o.Shape.A3) > 1.0)
      throw UsageError(n + " takes A2,A3 of at most 1 in magnitude, not " + v);
  });
}

}  // namespace

// The plain command: no flags of its own, and --out is required.
MeasureOptions ParseMeasure(int argc, char** argv) { return ParseMeasureFor("measure", argc, argv, true, {}); }

// Lets another command take all of measure's options together with flags of its own. `command`
// goes into Run's messages, and outRequired false drops the demand for --out. Single values are
// checked in their handlers while Run reads them; rules that join two options follow after Run, so
// the order on the command line does not matter.
MeasureOptions ParseMeasureFor(const std::string& command, int argc, char** argv, bool outRequired,
                               const std::vector<std::pair<std::string, std::function<void()>>>& flags) {
  MeasureOptions o;
  Parser p;
  // The caller's flags go in first, so one named like a flag below would lose its handler to it,
  // while one named like a value option would hide that option.
  for (const auto& [name, f] : flags) p.Flag(name, f);
  p.Flag("--help", [&] { o.Help = true; });
  p.Flag("--no-progress", [&] { o.Progress = false; });
  p.Flag("--wav", [&] { o.Wav = true; });
  p.Value("--plot", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a file");
    o.Plot = v;
  });
  // Counts from 1, as the help does.
  p.Value("--plot-channel", [&](auto& n, auto& v) { o.PlotChannel = ParseInt(n, v, 1, 8); });
  p.Flag("--replace", [&] { o.Replace = true; });
  p.Value("--session", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a file");
    o.Session = v;
  });
  // The names are matched exactly here, and the checks after Run compare against the same two
  // words; a new driver has to be added in both places.
  p.Value("--driver", [&](auto& n, auto& v) {
    if (v != "loopback" && v != "jack") throw UsageError(n + " takes loopback or jack, not '" + v + "'");
    o.Driver = v;
  });
  p.Value("--out", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a folder");
    o.Out = v;
  });
  // An empty text is accepted here, unlike for --out or --project, and is stored as it is.
  p.Value("--plugin", [&](auto&, auto& v) { o.Plugin = v; });
  p.Value("--project", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a file");
    o.Project = v;
  });
  // The word is turned into the number kept in Signal: mls 0, sweep 1, silence 4. The numbers are
  // not consecutive, so they cannot be taken from a word's place in the list.
  p.Value("--signal", [&](auto& n, auto& v) {
    if (v == "sweep") o.Signal = 1;
    else if (v == "mls") o.Signal = 0;
    else if (v == "silence") o.Signal = 4;
    else throw UsageError(n + " takes sweep, mls or silence, not '" + v + "'");
  });
  p.Value("--sweep-length", [&](auto& n, auto& v) { o.SweepLength = ParseInt(n, v, 1, 1048576); });
  p.Value("--sweep-law", [&](auto& n, auto& v) {
    if (v == "log") o.SweepLaw = 1;
    else if (v == "lin") o.SweepLaw = 0;
    else throw UsageError(n + " takes log or lin, not '" + v + "'");
  });
  p.Value("--sweep-domain", [&](auto& n, auto& v) {
    if (v == "time") o.SweepDomain = 0;
    else if (v == "freq") o.SweepDomain = 1;
    else throw UsageError(n + " takes time or freq, not '" + v + "'");
  });
  p.Value("--sweep-fade", [&](auto& n, auto& v) { o.SweepFade = ParseOnOff(n, v); });
  p.Value("--sweep-range", [&](auto& n, auto& v) {
    auto [a, b] = SplitPair(n, v);
    const double f1 = ParseDouble(n, a), f2 = ParseDouble(n, b);
    // F1 equal to F2 passes, and F1 must be above 0. "20,20000" is accepted; "20000,20" fails the
    // second test.
    if (f1 <= 0.0 || f2 < f1) throw UsageError(n + " takes F1,F2 with 0 < F1 <= F2, not " + v);
    o.SweepRange = {f1, f2};
  });
  p.Value("--mls-order", [&](auto& n, auto& v) { o.MlsOrder = ParseInt(n, v, 5, 20); });
  // Compared as text because 2 is not allowed between 1 and 3, so a range check would not do.
  // Spellings such as "03" are refused too.
  p.Value("--mls-reps", [&](auto& n, auto& v) {
    if (v != "1" && v != "3") throw UsageError(n + " takes 1 or 3, not '" + v + "'");
    o.MlsReps = v == "1" ? 1 : 3;
  });
  p.Value("--signal-length", [&](auto& n, auto& v) {
    const double s = ParseDouble(n, v);
    // Zero and 60 are both accepted.
    if (s < 0.0 || s > 60.0) throw UsageError(n + " must be between 0 and 60 seconds, not " + v);
    o.SignalLength = s;
  });
  p.Value("--channels", [&](auto& n, auto& v) { o.Channels = ParseInt(n, v, 1, 8); });
  AddEvaluationOptions(p, o);
  // The order is input, then output: "256,512" stores 256 for the input and 512 for the output.
  // Each half must be a whole number from 0 to 1048576, and a missing comma is refused, so one
  // latency cannot be given without the other.
  p.Value("--host-latency", [&](auto& n, auto& v) {
    auto [a, b] = SplitPair(n, v);
    o.HostLatency = {ParseInt(n, a, 0, 1048576), ParseInt(n, b, 0, 1048576)};
  });
  p.Value("--output-gain", [&](auto& n, auto& v) {
    const double g = ParseDouble(n, v);
    // The limits themselves are accepted, so -24 and 0 pass while any positive gain is refused.
    if (g < -24.0 || g > 0.0) throw UsageError(n + " must be between -24 and 0 dB, not " + v);
    o.OutputGain = g;
  });
  p.Value("--band-pass", [&](auto& n, auto& v) { o.BandPass = ParseOnOff(n, v); });
  p.Value("--mute", [&](auto& n, auto& v) { o.Mute = ParseOnOff(n, v); });
  p.Value("--first-index", [&](auto& n, auto& v) { o.FirstIndex = ParseInt(n, v, 0, 1000000); });
  // The range lets 0 through here; the check after Run refuses it with a message that gives the
  // reason.
  p.Value("--rate", [&](auto& n, auto& v) { o.Rate = ParseInt(n, v, 0, 192000); });
  p.Value("--block", [&](auto& n, auto& v) { o.Block = ParseInt(n, v, 1, 65536); });
  // Stored as 1 for 16 bits and 2 for 32 bits. The pin-format check after Run tests for that 2.
  p.Value("--sample-type", [&](auto& n, auto& v) {
    if (v == "16") o.SampleType = 1;
    else if (v == "32") o.SampleType = 2;
    else throw UsageError(n + " takes 16 or 32, not '" + v + "'");
  });
  p.Value("--pin-format", [&](auto& n, auto& v) {
    // ParsePinWord delivers the word through the pointer, straight into o.Pins, and its false
    // result becomes the usage error.
    if (!hostdrivers::ParsePinWord(v, &o.Pins)) throw UsageError(n + " takes f64, f32, i32 or i16, not '" + v + "'");
  });
  // RoomGiven keeps the fact that the option was used, which the text in Room cannot show when
  // somebody writes the default out in full.
  p.Value("--room", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " takes builtin or a WAV file");
    o.Room = v;
    o.RoomGiven = true;
  });
  p.Value("--noise-dbfs", [&](auto& n, auto& v) { o.NoiseDbfs = ParseNoiseDbfs(n, v); });
  AddRoomShapeOptions(p, o);
  p.Value("--display", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs an X11 display name such as :0");
    o.Display = v;
  });
  // An empty name is accepted and then counts as not given in the loopback check after Run, which
  // looks for a non-empty text.
  p.Value("--server", [&](auto&, auto& v) { o.Server = v; });
  p.Value("--name", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a client name");
    o.ClientName = v;
  });
  p.Value("--connect-out", [&](auto&, auto& v) { o.ConnectOut = v; });
  // Ports are appended in the order written, so the first name belongs to the first input, and a
  // second --connect-in goes on where the first ended. "a,b" adds a and b. An empty value, a
  // doubled comma or a trailing one produces an empty name and is refused; otherwise the channels
  // behind it would shift.
  p.Value("--connect-in", [&](auto& n, auto& v) {
    std::string rest = v;
    for (;;) {
      const auto comma = rest.find(',');
      o.ConnectIn.push_back(rest.substr(0, comma));
      if (o.ConnectIn.back().empty()) throw UsageError(n + " has an empty port name in '" + v + "'");
      if (comma == std::string::npos) break;
      rest = rest.substr(comma + 1);
    }
  });
  p.Value("--timeout", [&](auto& n, auto& v) {
    o.Timeout = ParseDouble(n, v);
    // Zero is refused here, unlike for the room's --duration and --wait.
    if (o.Timeout <= 0.0) throw UsageError(n + " must be above 0 seconds");
  });
  p.Run(command, argc, argv);
  // Help leaves before the joint rules, so "measure --help" works without --out. Values already
  // read have passed their own checks by then, and the remaining fields may be in a combination
  // that no run could use.
  if (o.Help) return o;
  if (outRequired && o.Out.empty()) throw UsageError("--out DIR is required");
  // Rate is tested for presence first, so an absent rate passes and an explicit 0 does not.
  if (o.Rate && *o.Rate < 1) throw UsageError("--rate must be at least 1 Hz: the plug-in does not run at a rate of 0");
  // A 16-bit pin word has no room for samples on the 32-bit integer scale. Tested after Run
  // because either option may come first, or just one of them may be given.
  if (o.Pins == hostdrivers::PinWord::Int16 && o.SampleType == 2)
    throw UsageError("--pin-format i16 cannot carry --sample-type 32 samples");
  // These three options speak to a JACK server, which the loopback does not use, so they are
  // refused and not silently ignored. "--server x --driver jack" passes in either order because
  // the driver is settled by now.
  if (o.Driver == "loopback" && (!o.ConnectIn.empty() || !o.ConnectOut.empty() || !o.Server.empty()))
    throw UsageError("--server, --connect-out and --connect-in need --driver jack");
  // The times shape the built-in room alone, under either driver. --room-distortion has no such
  // rule, since it acts on the stimulus before the room and so goes with a room file too.
  if (!o.Shape.Decay.empty() && o.Room != "builtin")
    throw UsageError("--room-decay gives the built-in room its tail; a room file keeps its own");
  if (o.Driver == "jack") {
    if (o.Pins != hostdrivers::PinWord::Float64 && o.Pins != hostdrivers::PinWord::Float32 &&
        o.Pins != hostdrivers::PinWord::Int32 && o.Pins != hostdrivers::PinWord::Int16)
      throw UsageError("unknown pin format");
    // A finite value serves as the sign that noise was asked for. ParseDouble lets nothing but
    // finite numbers through, so a value from the command line is caught here, while a run without
    // noise must leave NoiseDbfs infinite or NaN to pass.
    if (std::isfinite(o.NoiseDbfs))
      throw UsageError("--noise-dbfs belongs to the simulated room (quellin-host room --jack) with --driver jack");
  }
  return o;
}

// No option here depends on another, so nothing is checked after Run and Help needs no early
// return; the caller has to look at Help itself.
ParamsOptions ParseParams(int argc, char** argv) {
  ParamsOptions o;
  Parser p;
  p.Flag("--help", [&] { o.Help = true; });
  // The three modes that ParamsHelp describes; a new mode needs a change in both.
  p.Value("--mode", [&](auto& n, auto& v) { o.Mode = ParseInt(n, v, 0, 2); });
  p.Value("--plugin", [&](auto&, auto& v) { o.Plugin = v; });
  p.Value("--project", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a file");
    o.Project = v;
  });
  p.Value("--rate", [&](auto& n, auto& v) { o.Rate = ParseInt(n, v, 0, 192000); });
  p.Value("--block", [&](auto& n, auto& v) { o.Block = ParseInt(n, v, 1, 65536); });
  p.Run("params", argc, argv);
  return o;
}

// Shares the decay, distortion and noise parsing with measure, so the same texts mean the same
// room in both commands.
RoomOptions ParseRoom(int argc, char** argv) {
  RoomOptions o;
  Parser p;
  p.Flag("--help", [&] { o.Help = true; });
  p.Flag("--jack", [&] { o.Jack = true; });
  p.Value("--room", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " takes builtin or a WAV file");
    o.Room = v;
  });
  p.Value("--channels", [&](auto& n, auto& v) { o.Channels = ParseInt(n, v, 1, 8); });
  p.Value("--noise-dbfs", [&](auto& n, auto& v) { o.NoiseDbfs = ParseNoiseDbfs(n, v); });
  AddRoomShapeOptions(p, o);
  p.Value("--server", [&](auto&, auto& v) { o.Server = v; });
  p.Value("--name", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a client name");
    o.ClientName = v;
  });
  p.Value("--duration", [&](auto& n, auto& v) {
    o.Duration = ParseDouble(n, v);
    // Zero is accepted, here and for --wait below; negative values are refused.
    if (o.Duration < 0.0) throw UsageError(n + " cannot be negative");
  });
  p.Value("--wait", [&](auto& n, auto& v) {
    o.Wait = ParseDouble(n, v);
    if (o.Wait < 0.0) throw UsageError(n + " cannot be negative");
  });
  p.Run("room", argc, argv);
  // The same rule as in ParseMeasureFor, with the same text; keep the two alike. It waits until
  // after Run because --room may follow --room-decay.
  if (!o.Shape.Decay.empty() && o.Room != "builtin")
    throw UsageError("--room-decay gives the built-in room its tail; a room file keeps its own");
  // --jack must be given although there is no other choice. A request for help is let through
  // without it.
  if (!o.Help && !o.Jack) throw UsageError("only the JACK room exists: run it as quellin-host room --jack");
  return o;
}

// One literal joined from adjacent pieces, with static storage, so the caller can keep the pointer
// and has nothing to free. The same holds for the other help functions.
const char* MainHelp() {
  return "usage: quellin-host COMMAND [options]\n"
         "\n"
         "The stand-in host of the Quellin plug-in: loads libquellin.so and runs it.\n"
         "\n"
         "commands:\n"
         "  measure     run one real-time identification and save it into a session folder\n"
         "  gui         open the host's window on X11 with the plug-in's window, to measure by hand\n"
         "  screenshot  draw the plug-in's window (a page, or the widget gallery) into a PNG\n"
         "  params      list the parameters the plug-in registers in a mode\n"
         "  room        run the simulated room as a JACK client (room --jack)\n"
         "  offline     evaluate a session file again on the plug-in's offline page\n"
         "  report      print a session file's report, export its recording\n"
         "  analyze     room-acoustic parameters, frequency response and distortion of a response\n"
         "  plan        measure the plug-in's FFT plans ahead and save them for it\n"
         "  validate    check the plug-in against the host interface\n"
         "\n"
         "quellin-host COMMAND --help describes a command. Exit status: 0 success, 1 failure,\n"
         "2 bad arguments.\n";
}

// The ranges and words are written out by hand and repeat what ParseMeasureFor checks, such as 1
// to 8 channels or an MLS order of 5 to 20, so a changed limit has to be changed here as well. The
// noise example follows from 10^(-60/20) = 0.001, a thousandth of full scale.
const char* MeasureHelp() {
  return "usage: quellin-host measure [options] --out DIR\n"
         "\n"
         "Runs one real-time identification through the plug-in and has it save the impulse\n"
         "responses and the session folder, checks them and moves them to DIR in one step, then\n"
         "prints a summary per channel. DIR must be new or empty (see --replace). Absent plug-in\n"
         "settings keep the plug-in's defaults.\n"
         "\n"
         "stimulus:\n"
         "  --signal sweep|mls|silence     identification signal\n"
         "  --sweep-length N               sweep length in samples (a power of two, 32 to 1048576)\n"
         "  --sweep-law log|lin            logarithmic or linear sweep\n"
         "  --sweep-domain time|freq       sweep built in the time or the frequency domain\n"
         "  --sweep-reps R                 sweep repetitions\n"
         "  --sweep-fade on|off            fades of the frequency-domain sweep\n"
         "  --sweep-range F1,F2            time-domain sweep limits in Hz\n"
         "  --mls-order M                  MLS order, 5 to 20\n"
         "  --mls-reps 1|3                 MLS periods\n"
         "  --signal-length SECONDS        stimulus length (for silence above all)\n"
         "  --output-gain DB               output gain, -24 to 0 dB (below -23 dB the plug-in plays\n"
         "                                 silence: a muted stimulus fails the run)\n"
         "  --mute on|off                  the plug-in's Mute (a muted plug-in measures nothing:\n"
         "                                 --mute off measures with a project that mutes it)\n"
         "evaluation:\n"
         "  --channels C                   input channels, 1 to 8\n"
         "  --ir-length L                  impulse-response length in samples\n"
         "  --initial-silence SECONDS      silence before the stimulus\n"
         "  --latency SAMPLES              the plug-in's IO latency (default: the host's round trip)\n"
         "  --average A                    averaging factor, 0 to 1\n"
         "  --band-pass on|off             band-limit the sweep's responses\n"
         "  --first-index K                first channel number in the file names\n"
         "results:\n"
         "  --wav                          also write every response as a WAV file of 32-bit floats\n"
         "                                 at the run's rate, full scale 1.0 (IR.wav, IR_ch<K>.wav)\n"
         "  --plot FILE.png                draw the first channel's response as the Identification\n"
         "                                 page shows it after a run (535 x 200) and save the picture\n"
         "  --plot-channel K               the channel --plot draws, 1 to 8 (default 1)\n"
         "  --session FILE.ses             also save the run as a session file that the plug-in's\n"
         "                                 offline page loads, through the plug-in's own \"Save\n"
         "                                 Session\" (DIR then holds the impulse responses, not the\n"
         "                                 session folder's info.ses, output.f64 and input files);\n"
         "                                 an existing FILE.ses is replaced only with --replace\n"
         "host and driver:\n"
         "  --driver loopback|jack         simulated room (default) or a JACK server\n"
         "  --rate FS                      sample rate in Hz (default 48000; JACK: the server's)\n"
         "  --block B                      block length in samples (default 1024; JACK: the server's)\n"
         "  --host-latency IN,OUT          the latencies the host reports; their sum is the loopback's\n"
         "                                 round trip, at least one block (default: B,B on the loopback;\n"
         "                                 on JACK what the connected ports report, or one period and 0\n"
         "                                 through another client)\n"
         "  --sample-type 16|32            the host's integer scale\n"
         "  --pin-format f64|f32|i32|i16   the sample word of the pins\n"
         "  --room builtin|FILE.wav        the simulated room: built in, or a WAV file with one channel\n"
         "                                 for every input or one per input; with --driver jack, the\n"
         "                                 room the JACK path goes through, to state the error against\n"
         "  --noise-dbfs X                 white noise on every input at X dB of full scale (RMS; -60:\n"
         "                                 a thousandth of it)\n"
         "  --room-decay T|HZ:T,...        the built-in room gets a reverberant tail of T seconds, or\n"
         "                                 of these times per octave band (between them interpolated),\n"
         "                                 as long as 60 dB of its decay\n"
         "  --room-distortion A2,A3        the stimulus reaches the room as x + A2 x^2 + A3 x^3\n"
         "                                 (x in full-scale units)\n"
         "  --project FILE                 restore the plug-in's state from FILE first, save it after\n"
         "  --replace                      replace what DIR holds (only once the new results are whole)\n"
         "  --plugin FILE                  the plug-in library (default: libquellin.so beside the program,\n"
         "                                 or in ../lib)\n"
         "  --no-progress                  no progress output\n"
         "  --timeout SECONDS              give up after this long (default: twice the run's length in\n"
         "                                 real time plus 30 s)\n"
         "  --display NAME                 show the plug-in window on this X11 display\n"
         "JACK (--driver jack):\n"
         "  --server NAME                  the JACK server to use\n"
         "  --name NAME                    our client's name (default quellin-host)\n"
         "  --connect-out PORT             connect our output to PORT\n"
         "  --connect-in P1[,P2...]        connect these ports to our inputs, in channel order\n";
}

// The mode numbers repeat the range 0 to 2 that ParseParams enforces for --mode.
const char* ParamsHelp() {
  return "usage: quellin-host params [--mode 0|1|2] [--project FILE] [--rate FS] [--block B]\n"
         "                            [--plugin FILE]\n"
         "\n"
         "Lists the parameters the plug-in registers in a mode (0 calibration, 1 real-time\n"
         "identification, 2 offline identification; default: the plug-in's current mode) with their\n"
         "ids, names, types, values and enabled state, as a host shows them.\n";
}

namespace {

// The session file of `offline` and `report`: their first argument. The options follow it.
std::string TakeSessionFile(const char* command, int& argc, char**& argv) {
  // An empty result means that no file was given, with argc and argv left as they were. It is not
  // an error yet, so "offline --help" can still reach the parser; the callers complain after they
  // have dealt with Help. A file whose name starts with "--" has to be written with a path, as
  // "./--x.ses".
  if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0 || std::string(argv[1]) == "-h") return "";
  const std::string file = argv[1];
  // An argument that is present but empty is refused here, for instance from an unset shell
  // variable in quotes; returned as it is, it would be taken for an absent one.
  if (file.empty()) throw UsageError(std::string(command) + ": the session file's name is empty");
  // The file takes the place of the command's name; the parser skips it.
  --argc;
  // Both arguments are references, so the caller's own pair moves on: "offline a.ses --wav" with
  // argc 3 becomes "a.ses --wav" with argc 2, and Run, starting at index 1, sees "--wav" first.
  ++argv;
  return file;
}

// The sample-file type of an exported file's extension (1 to 6 as in the plug-in's type list).
int FileTypeOf(const std::string& path) {
  // The position gives the type, counted from 1: .wav is 1 and .f64 is 6. Reordering the list
  // would change the type of exported files.
  static const char* const extensions[] = {".wav", ".i08", ".i16", ".i32", ".f32", ".f64"};
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot counts only behind the last slash, so "take.f32/out" has no extension and does not
  // become type 5 through its folder's name.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = path.substr(dot);
    // Makes ".WAV" match ".wav". tolower is undefined for negative values other than EOF, which a
    // plain char of a non-ASCII name may hold, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 6; ++i)
      if (ext == extensions[i]) return i + 1;
  }
  throw UsageError("--out: " + path + " ends in none of .wav, .i08, .i16, .i32, .f32, .f64 (the type it is written as)");
}

}  // namespace

// The file has to be taken before Run, which would refuse it as an argument without leading
// dashes. The evaluation settings come from the same function as measure's, so their limits agree.
OfflineOptions ParseOffline(int argc, char** argv) {
  OfflineOptions o;
  o.Session = TakeSessionFile("offline", argc, argv);
  Parser p;
  p.Flag("--help", [&] { o.Help = true; });
  p.Flag("--wav", [&] { o.Wav = true; });
  p.Flag("--replace", [&] { o.Replace = true; });
  p.Value("--out", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a folder");
    o.Out = v;
  });
  p.Value("--plugin", [&](auto&, auto& v) { o.Plugin = v; });
  AddEvaluationOptions(p, o);
  p.Run("offline", argc, argv);
  // Returns before the demands for a file and a folder, so help can be asked for with neither.
  if (o.Help) return o;
  if (o.Session.empty()) throw UsageError("no session file given (quellin-host offline FILE.ses ... --out DIR)");
  if (o.Out.empty()) throw UsageError("--out DIR is required");
  return o;
}

// Takes the session file first, as ParseOffline does, then the options, then the rules between
// them.
ReportOptions ParseReport(int argc, char** argv) {
  ReportOptions o;
  o.Session = TakeSessionFile("report", argc, argv);
  Parser p;
  p.Flag("--help", [&] { o.Help = true; });
  p.Flag("--interleaved", [&] { o.Interleaved = true; });
  p.Flag("--replace", [&] { o.Replace = true; });
  p.Value("--plugin", [&](auto&, auto& v) { o.Plugin = v; });
  // The numbers are the rows of the page's export list: 0 the recorded inputs, 1 the stimulus. The
  // checks below read a value of 0 or more as "an export was asked for".
  p.Value("--export", [&](auto& n, auto& v) {
    if (v == "inputs") o.Export = 0;
    else if (v == "stimulus") o.Export = 1;
    else throw UsageError(n + " takes inputs or stimulus, not '" + v + "'");
  });
  p.Value("--out", [&](auto& n, auto& v) {
    if (v.empty()) throw UsageError(n + " needs a file");
    o.Out = v;
  });
  p.Run("report", argc, argv);
  if (o.Help) return o;
  if (o.Session.empty()) throw UsageError("no session file given (quellin-host report FILE.ses)");
  // Each side says whether its option was given, so the test fails when exactly one was. Giving
  // neither prints the report alone; giving both exports.
  if ((o.Export >= 0) != !o.Out.empty()) throw UsageError("--export and --out FILE go together");
  // Applies to the stimulus and to a run without any export alike, since Export differs from 0 in
  // both.
  if (o.Interleaved && o.Export != 0) throw UsageError("--interleaved belongs to --export inputs");
  // Worked out after Run because --out may stand before --export. Without an export there is no
  // file and so no extension to demand.
  if (o.Export >= 0) o.FileType = FileTypeOf(o.Out);
  return o;
}

// The first argument goes through TakeSessionFile as well, though it may be an impulse response or
// a folder here; nothing in that function depends on the kind of file.
AnalyzeOptions ParseAnalyze(int argc, char** argv) {
  AnalyzeOptions o;
  o.File = TakeSessionFile("analyze", argc, argv);
  Parser p;
  p.Flag("--help", [&] { o.Help = true; });
  p.Flag("--distortion", [&] { o.Distortion = true; });
  p.Value("--rate", [&](auto& n, auto& v) { o.Rate = ParseInt(n, v, 1, 1000000); });
  p.Value("--full-scale", [&](auto& n, auto& v) {
    o.FullScale = ParseDouble(n, v);
    // Zero is refused along with negative values.
    if (!(o.FullScale > 0.0)) throw UsageError(n + " must be above 0");
  });
  p.Value("--channel", [&](auto& n, auto& v) { o.Channel = ParseInt(n, v, 1, 8); });
  p.Value("--bands", [&](auto& n, auto& v) {
    if (v == "octave") o.Third = false;
    else if (v == "third") o.Third = true;
    else throw UsageError(n + " takes octave or third, not '" + v + "'");
  });
  p.Value("--smoothing", [&](auto& n, auto& v) {
    // "1/6" leaves "6" and d becomes 6. A text without the leading "1/", or with nothing behind
    // it, gives d = 0, which is not in the list below and so ends in the same message. "1/5" is in
    // ParseInt's range but not in the list; "1/99" already fails in ParseInt.
    const std::string fraction = v.rfind("1/", 0) == 0 ? v.substr(2) : std::string();
    const int d = fraction.empty() ? 0 : ParseInt(n, fraction, 1, 48);
    if (d != 1 && d != 3 && d != 6 && d != 12 && d != 24 && d != 48)
      throw UsageError(n + " takes 1/1, 1/3, 1/6, 1/12, 1/24 or 1/48, not '" + v + "'");
    o.Smoothing = d;
  });
  // Makes one handler per output file, all with the same check for an empty name. The returned
  // handler refers to the field of o passed in, not to the finished call's parameter, so it stays
  // valid while o lives.
  auto file = [](std::string& target) {
    return [&target](const std::string& n, const std::string& v) {
      if (v.empty()) throw UsageError(n + " needs a file");
      target = v;
    };
  };
  p.Value("--csv", file(o.Csv));
  p.Value("--json", file(o.Json));
  p.Value("--plot-response", file(o.PlotResponse));
  p.Value("--plot-decay", file(o.PlotDecay));
  p.Value("--plot-distortion", file(o.PlotDistortion));
  p.Run("analyze", argc, argv);
  if (o.Help) return o;
  if (o.File.empty()) throw UsageError("no file given (quellin-host analyze FILE [options])");
  // Tested after Run, so --distortion may follow the plot option. The reverse is no error:
  // --distortion without a plot is accepted.
  if (!o.PlotDistortion.empty() && !o.Distortion) throw UsageError("--plot-distortion needs --distortion");
  return o;
}

// The defaults named here are text alone and take no part in setting the fields, so a changed
// default has to be changed here too.
const char* AnalyzeHelp() {
  return "usage: quellin-host analyze FILE [options]\n"
         "\n"
         "Analyses impulse responses as room acoustics reads them: per octave or third-octave band\n"
         "and over the whole band the reverberation times T30, T20 and EDT (least-squares fits of\n"
         "the Schroeder decay after Lundeby's truncation and correction), C50, C80, D50, the centre\n"
         "time Ts, where the decay was truncated and the noise floor; and the frequency response.\n"
         "FILE is an impulse response (IR.wav, IR_ch<K>.wav, or a raw .f64 with --rate), a session\n"
         "folder or a session file (every channel, at the run's rate). Values marked * are\n"
         "flagged: the decay range does not hold their fit or the fit is poor (|r| < 0.98).\n"
         "Exit status: 0 done, 1 no band could be analysed, 2 a bad argument or a file that is not\n"
         "what it claims.\n"
         "\n"
         "  --channel K              only the K-th channel (1 = the first)\n"
         "  --bands octave|third     octave bands 31.5 Hz to 16 kHz (default) or thirds 25 Hz to 20 kHz\n"
         "  --smoothing 1/N          smoothing of the frequency response: 1/1 .. 1/48 octave (default 1/6)\n"
         "  --distortion             harmonic distortion, orders 2 to 5 (sessions of a logarithmic sweep)\n"
         "  --csv FILE               one row per channel and band, with a header\n"
         "  --json FILE              the same, and the curves: frequency response and decays\n"
         "  --plot-response FILE.png the frequency response, the smoothed curve over the raw one\n"
         "  --plot-decay FILE.png    the decay curve of every band, with a legend\n"
         "  --plot-distortion FILE.png  each order's distortion in dB relative to the linear response\n"
         "  --rate FS                the sample rate of a raw .f64 file\n"
         "  --full-scale X           the full scale of a raw .f64 file (default 32768, the host's\n"
         "                           16-bit scale)\n";
}

// Five of these options are parsed by AddEvaluationOptions, which also serves measure, so a new
// limit there concerns both help texts.
const char* OfflineHelp() {
  return "usage: quellin-host offline FILE.ses [options] --out DIR\n"
         "\n"
         "Evaluates a session file again on the plug-in's own offline page, as a user does: loads\n"
         "it with \"Load Session\", types the settings given into the page's boxes, starts the\n"
         "offline identification and lets the page save the impulse responses (64-bit floats,\n"
         "IR.f64 or IR_ch<K>.f64) into DIR, which is written whole or not at all; then prints a\n"
         "summary per channel. Absent settings keep the session's own. A damaged or foreign file\n"
         "ends with status 1 and leaves DIR alone. DIR must be new or empty (see --replace).\n"
         "\n"
         "  --ir-length L              impulse-response length in samples\n"
         "  --latency SAMPLES          IO latency; the analysis starts one recorded block earlier\n"
         "                             once the latency is a block or more (to start where the\n"
         "                             real-time run did, give its latency plus one block)\n"
         "  --initial-silence SECONDS  silence before the stimulus\n"
         "  --sweep-reps R             sweep periods counted in the stimulus (sweep sessions)\n"
         "  --average A                averaging factor, 0 to 1 (sweep sessions)\n"
         "  --wav                      also every response as a 32-bit float WAV file\n"
         "  --replace                  replace what DIR holds (only once the new results are whole)\n"
         "  --plugin LIB               the plug-in library (default: libquellin.so beside the program)\n";
}

// The extensions listed must agree with FileTypeOf, which decides the type and refuses any other
// ending.
const char* ReportHelp() {
  return "usage: quellin-host report FILE.ses [--export inputs|stimulus --out FILE]\n"
         "\n"
         "Prints the session's report as the plug-in's offline page shows it. With --export the\n"
         "page's export writes the recording: every recorded input (one file per channel,\n"
         "FILE_ch<K>, unless --interleaved) or the played stimulus, in the type that FILE's\n"
         "extension names (.wav 16-bit, .i08, .i16, .i32, .f32, .f64), raw values of the\n"
         "host's scale. Existing files are kept unless --replace is given.\n"
         "\n"
         "  --export inputs|stimulus   what to export\n"
         "  --out FILE                 where\n"
         "  --interleaved              the inputs in one file of interleaved channels\n"
         "  --replace                  overwrite existing files\n"
         "  --plugin LIB               the plug-in library (default: libquellin.so beside the program)\n";
}

// Points to measure's help for the decay option because both commands parse it with
// ParseRoomDecay.
const char* RoomHelp() {
  return "usage: quellin-host room --jack [options]\n"
         "\n"
         "Runs the simulated room as a JACK client: what arrives on its input port 'in' leaves\n"
         "through each channel's impulse response on 'out' with one channel, or on 'out_1' ...\n"
         "'out_C' with C channels (quellin-room:in, quellin-room:out under the default name).\n"
         "\n"
         "  --room builtin|FILE.wav   the room (default builtin)\n"
         "  --channels C              output channels, 1 to 8 (default 1)\n"
         "  --noise-dbfs X            white noise on every output at X dB of full scale (RMS)\n"
         "  --room-decay T|HZ:T,...   the built-in room's reverberant tail (see measure --help)\n"
         "  --room-distortion A2,A3   the input reaches the room as x + A2 x^2 + A3 x^3\n"
         "  --server NAME             the JACK server to use\n"
         "  --name NAME               the client's name (default quellin-room)\n"
         "  --duration SECONDS        stop after this long (default: until interrupted)\n"
         "  --wait SECONDS            how long to wait for the server (default 5)\n";
}

}  // namespace quellin::host
