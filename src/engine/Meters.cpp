// Calibration metering. Input levels are smoothed in dB (0.65 new, 0.35 old), so they settle at the
// block's mean-square level; the output is smoothed in power (1.3 new, 0.35 old), so it settles at
// twice the mean square and a full-scale sine reads 0 dB. 1e-10 keeps silence at -100 dB.
#include "engine/Meters.h"

#include <cmath>

#include "dsp/Vector.h"
#include "engine/Engine.h"
#include "plugin/SharedViews.h"
#include "plugin/PlugIn.h"

namespace engine {

void MeterInput(EngineState plugin, ChannelRecord& channel, double* x, int count, int meanCount) {
  if (count < 1) {
    // A connected pin that delivered no samples: nothing was heard in this block.
    channel.MeanSquare = 0.0;
    channel.LevelDb = 10.0 * std::log10(1e-10) * 0.65 + channel.LevelDb * 0.35;
    return;
  }
  shared::WriteScope(channel.Scope, channel.ScopeState, x, static_cast<std::size_t>(count),
             plugin.Derived.InverseFullScale * 100.0);
  dsp::MulC(plugin.Derived.InverseFullScale, x, count);
  dsp::Sqr(x, count);
  double sum = 0.0;
  dsp::Sum(x, count, &sum);
  // The mean is over the first input pin's count; a host giving that pin no samples would make it
  // a division by zero, so the channel's own count stands in.
  const int divisor = meanCount > 0 ? meanCount : count;
  const double meanSquare = sum / divisor;
  channel.MeanSquare = meanSquare;
  channel.LevelDb = 10.0 * std::log10(meanSquare + 1e-10) * 0.65 + channel.LevelDb * 0.35;
}

void MeterUnconnected(ChannelRecord& channel) {
  channel.MeanSquare = 0.0;
  channel.LevelDb = -96.0;
  shared::ClearScope(channel.ScopeState);
}

void MeterOutput(EngineState plugin, int count) {
  double sum = 0.0;
  if (count > 0) {
    dsp::MulC(plugin.Buffers.OutputBlock.data(), plugin.Derived.InverseFullScale, plugin.Buffers.MeterScratch.data(),
              count);
    dsp::Sqr(plugin.Buffers.MeterScratch.data(), count);
    dsp::Sum(plugin.Buffers.MeterScratch.data(), count, &sum);
  }
  const double power = plugin.Run.OutputPower * 0.35 + (count > 0 ? 1.3 * sum / count : 0.0);
  plugin.Run.OutputPower = power;
  plugin.Run.OutputLevelDb = 10.0 * std::log10(power + 1e-10);
  if (count > 0)
    shared::WriteScope(plugin.Buffers.OutputScope, plugin.Buffers.OutputScopeState, plugin.Buffers.OutputBlock.data(),
               static_cast<std::size_t>(count), plugin.Derived.InverseFullScale * 100.0);
}

}  // namespace engine
