// The parameter table as a host reads it: every id of the contract's table read in every mode
// and at one and at eight input channels, through a buffer of exactly the size the table gives
// (a heap block of that size, so that a sanitizer build sees any write beyond it) and again
// through a larger one whose guard bytes must stay as they were; and the host library refusing a
// typed read of another kind.
#include "Checks.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace validate {

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// A typed read of a kind the parameter does not hold; the host library must refuse it.
bool WrongKindRefused(hostlib::Instance& inst, const ParameterInfo& p) {
  try {
    if (p.Kind == ValueKind::Int32) (void)inst.GetDouble(p.Id);
    else (void)inst.GetInt(p.Id);
  } catch (const hostlib::WrongKind&) {
    return true;
  }
  return false;
}

}  // namespace

void CheckParameters(Context& ctx) {
  Results& out = *ctx.Out;
  Row& exact = out.Add("parameters", "every id read into a buffer of its table size, every mode");
  Row& guard = out.Add("parameters", "no read writes past its size; a set-only id writes nothing");
  Row& typed = out.Add("parameters", "the host library refuses a typed read of another kind");
  Row& range = out.Add("parameters", "values read back inside the table's ranges");

  hostlib::HostConfig config;
  hostlib::Instance inst(ctx.Library, config);
  if (!inst.Load()) {
    Results::Fail(exact, "LoadEffect returned null");
    return;
  }
  inst.RegisterParameters();
  for (const int32_t channels : {1, 8}) {
    inst.SetInt(ParamInputChannel, channels);
    for (const int32_t mode : {ModeCalibration, ModeRealTime, ModeOffline}) {
      inst.SetInt(ParamMode, mode);
      const std::string where = " (mode " + std::to_string(mode) + ", " + std::to_string(channels) + " channels)";
      for (const ParameterInfo& p : ParameterTable) {
        const size_t bytes = ValueBytes(p, channels);
        const std::string name = "parameter " + std::to_string(p.Id) + " " + p.Name + where;
        ++exact.Count;
        auto block = std::make_unique<uint8_t[]>(bytes);
        const int32_t got = inst.GetParameter(p.Id, block.get());
        if (got != ((p.Flags & Readable) ? 1 : 0)) Results::Fail(exact, name + ": GetParameter returned " + std::to_string(got));

        ++guard.Count;
        std::vector<uint8_t> guarded(bytes + kGuardBytes, kGuard);
        inst.GetParameter(p.Id, guarded.data());
        const size_t from = (p.Flags & Readable) ? bytes : 0;
        for (size_t i = from; i < guarded.size(); ++i) {
          if (guarded[i] != kGuard) {
            Results::Fail(guard, name + ": byte " + std::to_string(i) + " of a " + std::to_string(bytes) +
                                     "-byte value was written");
            break;
          }
        }
        if (!(p.Flags & Readable)) continue;
        ++typed.Count;
        if (!WrongKindRefused(inst, p)) Results::Fail(typed, name + ": a read of another kind was let through");
      }
      ++range.Count;
      if (const std::string bad = SettingsOutOfRange(inst); !bad.empty()) Results::Fail(range, bad + where);
    }
  }
}

}  // namespace validate
