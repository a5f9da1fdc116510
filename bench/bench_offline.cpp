// The offline computation of stored sessions (every sweep period of every channel estimated,
// band-limited and averaged), timed per session, on the plug-in's measured FFT plans.
//
// The sessions are folders under $QUELLIN_OFFLINE_SESSIONS, as bench/offline_numpy.py writes
// them to compare this computation with a plain NumPy/SciPy one on the same data: one folder per
// session with meta.txt ("key value" lines: sweep_length, channels, sample_rate, low, high,
// silence, latency, block, ir_length, average, sample_type), output.f64 and input_ch1.f64 ...
// (raw little-endian doubles). After its benchmark each session's impulse responses are written
// to its folder as ir_quellin.f64, channel after channel. Each session is also computed on one
// thread and on four (BM_OfflineThreads/<session>/<threads>), for the speed-up of the threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchWisdom.h"
#include "dsp/Offline.h"
#include "system/Parallel.h"

namespace {

namespace fs = std::filesystem;

std::vector<double> ReadDoubles(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<double> v(static_cast<size_t>(fs::file_size(path) / sizeof(double)));
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  return v;
}

struct Session {
  std::string Name;
  std::map<std::string, double> Meta;
  std::vector<double> Output;
  std::vector<std::vector<double>> Inputs;
  std::vector<const double*> InputPointers;
  dsp::OfflineRecording Recording;
};

bool LoadSession(const fs::path& folder, Session& s) {
  std::ifstream meta(folder / "meta.txt");
  std::string key;
  double value = 0.0;
  while (meta >> key >> value) s.Meta[key] = value;
  for (const char* k : {"sweep_length", "channels", "sample_rate", "low", "high", "silence",
                        "latency", "block", "ir_length", "average", "sample_type"})
    if (!s.Meta.count(k)) return false;
  s.Name = folder.filename().string();
  s.Output = ReadDoubles(folder / "output.f64");
  const int channels = static_cast<int>(s.Meta["channels"]);
  for (int c = 1; c <= channels; ++c)
    s.Inputs.push_back(ReadDoubles(folder / ("input_ch" + std::to_string(c) + ".f64")));
  for (const auto& in : s.Inputs) s.InputPointers.push_back(in.data());
  dsp::OfflineRecording& r = s.Recording;
  r.Output = s.Output.data();
  r.OutputLength = static_cast<int>(s.Output.size());
  r.Inputs = s.InputPointers.data();
  r.InputLength = s.Inputs.empty() ? 0 : static_cast<int>(s.Inputs[0].size());
  r.Channels = channels;
  r.SampleRate = static_cast<int>(s.Meta["sample_rate"]);
  r.Signal = 1;
  r.SweepLength = static_cast<int>(s.Meta["sweep_length"]);
  r.SweepDomain = 0;
  r.SweepLowFrequency = s.Meta["low"];
  r.SweepHighFrequency = s.Meta["high"];
  r.InitialSilence = static_cast<int>(s.Meta["silence"]);
  r.IoLatency = static_cast<int>(s.Meta["latency"]);
  r.BlockLength = static_cast<int>(s.Meta["block"]);
  r.IrLength = static_cast<int>(s.Meta["ir_length"]);
  r.AverageFactor = s.Meta["average"];
  r.HostSampleType = static_cast<int>(s.Meta["sample_type"]);
  r.FilterIrByBandPass = true;
  return true;
}

// threads 0: as many as the process may use, as the plug-in runs it.
void BM_OfflineSession(benchmark::State& state, const Session* s, fs::path folder, int threads) {
  std::vector<std::vector<double>> irs;
  // Threads kept over the computations, as the offline page keeps them over its evaluations.
  sys::WorkerPool pool(threads > 0 ? threads : sys::UsableCores());
  const dsp::SharedWork work = pool.Work();
  for (auto _ : state) {
    if (!dsp::ComputeOfflineImpulseResponses(s->Recording, irs, {}, work)) {
      state.SkipWithError("the computation refused the session");
      return;
    }
    benchmark::DoNotOptimize(irs.data());
  }
  state.counters["channels"] = s->Recording.Channels;
  state.counters["workers"] = work.Workers;
  if (threads > 0) return;
  std::ofstream out(folder / "ir_quellin.f64", std::ios::binary);
  for (const auto& ir : irs)
    out.write(reinterpret_cast<const char*>(ir.data()),
              static_cast<std::streamsize>(ir.size() * sizeof(double)));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* root = std::getenv("QUELLIN_OFFLINE_SESSIONS");
  if (!root || !fs::is_directory(root)) {
    std::fprintf(stderr, "no sessions: QUELLIN_OFFLINE_SESSIONS names no folder (bench/offline_numpy.py "
                         "makes the sessions and runs this program)\n");
    return 1;
  }
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory()) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());
  std::vector<Session> sessions(folders.size());
  int maxOrder = 1;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (!LoadSession(folders[i], sessions[i])) {
      std::fprintf(stderr, "%s: not a session folder\n", folders[i].c_str());
      return 1;
    }
    while ((1 << maxOrder) < sessions[i].Recording.SweepLength) ++maxOrder;
  }
  bench::EnsureMeasuredWisdom(5, maxOrder + 1);
  constexpr double kWarmUp = 0.2;  // seconds
  // Each session as the plug-in computes it, then on one thread and on four one after the other,
  // for the speed-up the threads give in one run (four only where the process may use four cores).
  // Each is warmed up first, as NumPy's best of its repetitions leaves its first call out: the
  // process's first computation otherwise also pays for its heap and threads' first use.
  for (size_t i = 0; i < sessions.size(); ++i) {
    benchmark::RegisterBenchmark(("BM_OfflineSession/" + sessions[i].Name).c_str(),
                                 BM_OfflineSession, &sessions[i], folders[i], 0)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(kWarmUp);
    for (int threads : {1, 4})
      benchmark::RegisterBenchmark(
          ("BM_OfflineThreads/" + sessions[i].Name + "/" + std::to_string(threads)).c_str(),
          BM_OfflineSession, &sessions[i], folders[i], std::min(threads, sys::UsableCores()))
          ->Unit(benchmark::kMillisecond)
          ->MinWarmUpTime(kWarmUp);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
