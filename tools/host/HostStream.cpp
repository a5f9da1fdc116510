// The measurement stream's set-up shared by measure and gui: its configuration on the loopback
// and on JACK, the loopback's room, and the JACK client's ports and connections.
#include "HostStream.h"

#include "HostRuntime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace quellin::host {

namespace {

// OpenHostStream and ReopenJack both open their client here, so a further run asks for the same
// server, client name, sample type and pins. The driver is returned open but not started; when
// opening fails, it is destroyed as the Failure leaves.
std::unique_ptr<hostdrivers::JackDriver> OpenJack(const MeasureOptions& o) {
  auto jack = std::make_unique<hostdrivers::JackDriver>();
  hostdrivers::JackDriverConfig jc;
  jc.Client.Server = o.Server;
  jc.Client.ClientName = o.ClientName;
  jc.SampleType = o.SampleType;
  jc.Pins = o.Pins;
  std::string error;
  if (!jack->Open(jc, &error)) throw Failure(error);
  return jack;
}

}  // namespace

HostStream OpenHostStream(const MeasureOptions& o) {
  HostStream stream;
  hostlib::HostConfig& config = stream.Config;
  config.SampleType = o.SampleType;
  config.PinFormatBits = hostdrivers::PinWordFormatBits(o.Pins);
  config.TemplateFormatBits = config.PinFormatBits;
  // Any driver name other than "jack" takes this branch, and Jack stays null.
  if (o.Driver != "jack") {
    config.SampleRate = o.Rate.value_or(48000);
    config.BlockLength = o.Block.value_or(1024);
    // Without --host-latency each direction takes one block, so the default of 1024 samples makes
    // a round trip of 2048. Only the sum is checked below: with that block, 0 and 1024 pass, while
    // 256 and 512 make 768 and are refused.
    config.InputLatency = o.HostLatency ? o.HostLatency->first : config.BlockLength;
    config.OutputLatency = o.HostLatency ? o.HostLatency->second : config.BlockLength;
    if (config.InputLatency + config.OutputLatency < config.BlockLength)
      throw UsageError("--host-latency: the round trip (input + output) must be at least one block (" +
                       std::to_string(config.BlockLength) + " samples)");
    return stream;
  }
  stream.Jack = OpenJack(o);
  hostdrivers::JackDriver& jack = *stream.Jack;
  // Both values can be read only once the client is open, which is why the --rate and --block
  // checks come after the connection to the server.
  config.SampleRate = jack.SampleRate();
  config.BlockLength = jack.BlockLength();
  // The server decides both; a different wish cannot be met, and is not quietly ignored.
  if (o.Rate && *o.Rate != config.SampleRate)
    throw UsageError("--rate " + std::to_string(*o.Rate) + ": the JACK server runs at " +
                     std::to_string(config.SampleRate) + " Hz");
  if (o.Block && *o.Block != config.BlockLength)
    throw UsageError("--block " + std::to_string(*o.Block) + ": the JACK server's period is " +
                     std::to_string(config.BlockLength) + " samples");
  // The host reports what the path takes. Ports at the graph's edge (a sound card's) know it:
  // their capture latency on the way in, their playback latency on the way out. A path that
  // stays inside the graph (through another client, such as the simulated room) reports none;
  // JACK closes that loop one period later.
  int edgeIn = 0, edgeOut = 0;
  // With several capture ports the largest latency counts. Starting from 0 also means that a
  // negative answer cannot lower the result; the output side gets the same floor from its own max.
  for (const auto& port : o.ConnectIn) edgeIn = std::max(edgeIn, jack.Client().PortLatency(port, true));
  if (!o.ConnectOut.empty()) edgeOut = std::max(0, jack.Client().PortLatency(o.ConnectOut, false));
  // Latencies given by hand win over whatever the ports report.
  if (o.HostLatency) {
    config.InputLatency = o.HostLatency->first;
    config.OutputLatency = o.HostLatency->second;
  } else if (edgeIn + edgeOut > 0) {
    // One known side is enough: 0 in and 256 out are reported as they are, with no period added.
    config.InputLatency = edgeIn;
    config.OutputLatency = edgeOut;
  } else {
    // The one period is put wholly on the input side, so a period of 1024 is reported as 1024 in
    // and 0 out. This differs from the loopback default, which counts a block each way.
    config.InputLatency = config.BlockLength;
    config.OutputLatency = 0;
  }
  return stream;
}

std::unique_ptr<hostdrivers::JackDriver> ReopenJack(const MeasureOptions& o, const hostlib::HostConfig& config) {
  auto jack = OpenJack(o);
  // The configuration is only compared, never updated, since it describes a stream that is already
  // set up. On a mismatch the new client is destroyed with the exception.
  if (jack->SampleRate() != config.SampleRate || jack->BlockLength() != config.BlockLength)
    throw Failure("the JACK server now runs at " + std::to_string(jack->SampleRate()) + " Hz with a period of " +
                  std::to_string(jack->BlockLength()) + " samples, not the stream's " +
                  std::to_string(config.SampleRate) + " Hz and " + std::to_string(config.BlockLength));
  return jack;
}

hostdrivers::LoopbackConfig LoopbackFor(const hostlib::HostConfig& config, const MeasureOptions& o,
                                        const hostdrivers::Room& room) {
  hostdrivers::LoopbackConfig lc;
  lc.BlockLength = config.BlockLength;
  // The same latencies stand in the stream's configuration, so the simulated path and what the
  // host reports agree.
  lc.InputLatency = config.InputLatency;
  lc.OutputLatency = config.OutputLatency;
  lc.SampleType = config.SampleType;
  lc.Pins = o.Pins;
  lc.Responses = room.Responses;
  lc.NoiseDbfs = o.NoiseDbfs;
  lc.A2 = o.Shape.A2;
  lc.A3 = o.Shape.A3;
  return lc;
}

void PrepareJack(hostdrivers::JackDriver& jack, const MeasureOptions& o, int channels) {
  // Fewer ports than channels are accepted: two ports for four channels leave inputs 2 and 3 for
  // ConnectJack to pass over. The check comes before SetInputs, so a refusal leaves the driver as
  // it was.
  if (o.ConnectIn.size() > static_cast<size_t>(channels))
    throw UsageError("--connect-in names " + std::to_string(o.ConnectIn.size()) + " ports for " +
                     std::to_string(channels) + " input channel" + (channels == 1 ? "" : "s"));
  jack.SetInputs(channels);
}

void ConnectJack(hostdrivers::JackDriver& jack, const MeasureOptions& o) {
  hostdrivers::JackClient& client = jack.Client();
  // Each connection gets this full wait, not a share of it.
  const double wait = 10.0;
  std::string error;
  // Only output 0 is wired, and an empty --connect-out skips it. A failure here or below throws at
  // once and does not undo connections already made.
  if (!o.ConnectOut.empty() && !client.Connect(client.OutputPortName(0), o.ConnectOut, wait, &error))
    throw Failure(error);
  // The position in the list picks the channel: the first --connect-in port feeds input 0, the
  // second input 1. This relies on PrepareJack having refused a list longer than the inputs.
  for (size_t i = 0; i < o.ConnectIn.size(); ++i)
    if (!client.Connect(o.ConnectIn[i], client.InputPortName(static_cast<int>(i)), wait, &error))
      throw Failure(error);
}

int64_t SteadyNowNs() {
  // The steady clock does not jump when the system time is set, but its starting point is
  // arbitrary, so only differences between two readings mean anything.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void GatedProcess(void* context, PinFormat** in, PinFormat** out) {
  auto* gate = static_cast<RunGate*>(context);
  // The acquire load pairs with a releasing store of Open, so plain fields such as Paced and
  // StartNs, if written before it, are seen here. A closed gate touches neither the buffers nor
  // the count.
  if (!gate->Open.load(std::memory_order_acquire)) return;
  const int64_t frames = gate->Frames.load(std::memory_order_relaxed);
  // A paced gate without a positive rate falls to the other branch, which keeps the division below
  // from dividing by zero.
  if (gate->Paced && gate->SampleRate > 0) {
    // The due time comes from the total count, not from the previous block, so rounding and late
    // wake-ups do not add up. At 48000 Hz, 1024 frames are due 21333333 ns after StartNs. A late
    // block does not sleep, which lets the run catch up.
    const int64_t due = gate->StartNs + frames * 1000000000 / gate->SampleRate;
    const int64_t wait = due - SteadyNowNs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  } else if (gate->SlowAfter >= 0 && frames >= gate->SlowAfter) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  gate->Instance->Process(in, out);
  // Counted after Process, so the total covers finished blocks only and the pacing above sees the
  // frames before the current block.
  gate->Frames.fetch_add(out[0]->BlockLength, std::memory_order_relaxed);
}

int64_t RecordedFrames(hostlib::Instance& p) {
  const double fs = p.GetInt(ParamSampleRate);
  // The silence and the signal are in seconds and need the rate; the latency is already in
  // samples. At 48000 Hz, 0.5 s, 2048 samples and 5 s give 24000 + 2048 + 240000 = 266048.
  const int64_t frames = std::llround(p.GetDouble(ParamInitialSilence) * fs) + p.GetInt(ParamIoLatency) +
                         std::llround(p.GetDouble(ParamSignalLength) * fs);
  return std::max<int64_t>(p.Config.BlockLength, frames);
}

void ApplyPluginSettings(hostlib::Instance& p, const MeasureOptions& o) {
  // Each test asks whether the option was given, not what it holds, so an explicit 0 is still
  // written to the plug-in.
  if (o.Signal) p.SetInt(ParamIdentificationSignal, *o.Signal);
  if (o.SweepLaw) p.SetInt(ParamSweepLaw, *o.SweepLaw);
  if (o.SweepDomain) p.SetInt(ParamSweepDomain, *o.SweepDomain);
  if (o.SweepLength) p.SetInt(ParamSweepLength, *o.SweepLength);
  if (o.SweepReps) p.SetInt(ParamSweepRepetitions, *o.SweepReps);
  if (o.SweepFade) p.SetInt(ParamSweepFade, *o.SweepFade);
  if (o.SweepRange) p.SetDoubles(ParamSweepLimits, {o.SweepRange->first, o.SweepRange->second});
  if (o.MlsOrder) p.SetInt(ParamMlsOrder, *o.MlsOrder);
  if (o.MlsReps) p.SetInt(ParamMlsRepetitions, *o.MlsReps);
  // An explicit length is written after the sweep and MLS settings, so it is the last word on the
  // signal's size.
  if (o.SignalLength) p.SetDouble(ParamSignalLength, *o.SignalLength);
  if (o.Channels) p.SetInt(ParamInputChannel, *o.Channels);
  if (o.IrLength) p.SetInt(ParamIrLength, *o.IrLength);
  if (o.Latency) p.SetInt(ParamIoLatency, *o.Latency);
  if (o.InitialSilence) p.SetDouble(ParamInitialSilence, *o.InitialSilence);
  if (o.Average) p.SetDouble(ParamAverageFactor, *o.Average);
  if (o.OutputGain) p.SetDouble(ParamOutputGain, *o.OutputGain);
  if (o.BandPass) p.SetInt(ParamFilterIrByBandPass, *o.BandPass);
  if (o.FirstIndex) p.SetInt(ParamFirstChannel, *o.FirstIndex);
  if (o.Mute) p.SetInt(ParamMute, *o.Mute);
}

}  // namespace quellin::host
