// The operations table of the plug-in object: the host-facing side of PlugIn. It ties the plug-in
// object to the processing routine, the calibration step at stop, and the estimation worker and
// save thread of a run.
#include "engine/Engine.h"
#include "engine/PeriodEstimation.h"
#include "files/SaveThreads.h"
#include "plugin/PlugIn.h"

#include <cstdio>
#include <cstring>

// Named, so that the table below (in PlugIn's scope) reaches these and not PlugIn's members.
namespace slots {

void* Destroy(ZREffect* e, int32_t flags) {
  PlugIn* p = PlugIn::From(e);
  if (flags & 1) {
    delete p;
  } else {
    p->~PlugIn();
  }
  return e;
}

void GetEffectName(ZREffect*, char* buf) {
  if (buf) std::strncpy(buf, "Quellin", 12);
}

void StartProcessing(ZREffect* e) {
  PlugIn* p = PlugIn::From(e);
  // StartProcessing first joins the previous run's worker and save thread, which use what it
  // replaces. A real-time run gets its estimation worker, then the save thread that waits for it.
  p->StartProcessing();
  if (p->Settings.Mode == ModeRealTime) {
    p->Worker.Start([p] { EstimateHandedOverPeriods(*p); });
    ArmSaveThread(*p);
  }
}

int32_t Process(ZREffect* e, PinFormat** in, PinFormat** out, intptr_t) {
  ProcessBlock(*PlugIn::From(e), in, out);
  return 1;
}

void StopProcessing(ZREffect* e) { PlugIn::From(e)->StopProcessing(); }

int32_t GetPinName(ZREffect*, int32_t pin, int32_t direction, char* buf) {
  if (!buf) return 1;
  // 20 bytes hold the longest possible text, "Input[-2147483648]".
  if (direction == 0) {
    std::snprintf(buf, 20, "Input[%d]", pin);
  } else if (direction == 1) {
    std::memcpy(buf, "Output", 7);
  }
  return 1;
}

int32_t SetInputPins(ZREffect* e, int32_t, intptr_t) {
  return e->Header.Operations->GetInputPinCount(e);
}

int32_t SetOutputPins(ZREffect* e, int32_t, intptr_t) {
  return e->Header.Operations->GetOutputPinCount(e);
}

void SetParameter(ZREffect* e, int32_t id, void* value, intptr_t) {
  PlugIn::From(e)->SetParameter(id, value);
}

int32_t GetParameter(ZREffect* e, int32_t id, void* out) {
  return PlugIn::From(e)->GetParameter(id, out);
}

int32_t GetPinFormat(ZREffect* e, int32_t, int32_t direction, PinFormat* fmt) {
  if (direction != 0 && direction != 1) return -1;
  if (fmt) {
    fmt->Format = PinFloat64;
    fmt->Preferred = 0;
    fmt->BlockLength = PlugIn::From(e)->Host.HostBlockLength;
    fmt->BlockLength2 = PlugIn::From(e)->Host.HostBlockLength;
  }
  return direction == 1 ? 1 : 0;
}

intptr_t GetWindow(ZREffect* e) { return PlugIn::From(e)->Window(); }

int32_t Op14(ZREffect*, intptr_t) { return 0; }

void SaveState(ZREffect* e) { PlugIn::From(e)->SaveState(); }
void LoadState(ZREffect* e) { PlugIn::From(e)->LoadState(); }

void SampleRateChanged(ZREffect* e, int32_t rate, int32_t kind) {
  PlugIn::From(e)->SampleRateChanged(rate, kind);
}

void BlockLengthChanged(ZREffect* e, int32_t length, int32_t kind) {
  PlugIn::From(e)->BlockLengthChanged(length, kind);
}

void Op21(ZREffect*, intptr_t, intptr_t, intptr_t) {}

int32_t SetPinFormat(ZREffect* e, int32_t, int32_t, PinFormat* fmt) {
  if (fmt) PlugIn::From(e)->SetPinType(*fmt);
  return 0;
}

int32_t Op23(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
             intptr_t, intptr_t, intptr_t, intptr_t) {
  return 0;
}

int32_t StepParameter(ZREffect* e, int32_t a, int32_t b, int32_t id, double* value) {
  return PlugIn::From(e)->StepParameter(a, b, id, value);
}

void RegisterParameters(ZREffect* e) { PlugIn::From(e)->RegisterParameters(); }

}  // namespace slots

const EffectOperations PlugIn::Operations = {
    &slots::Destroy,
    &slots::GetEffectName,
    &slots::StartProcessing,
    &slots::Process,
    &slots::StopProcessing,
    &slots::GetPinName,
    &ZREffect::BaseGetInputPinCount,
    &ZREffect::BaseGetOutputPinCount,
    &slots::SetInputPins,
    &slots::SetOutputPins,
    &slots::SetParameter,
    &slots::GetParameter,
    &slots::GetPinFormat,
    &slots::GetWindow,
    &slots::Op14,
    &ZREffect::BaseOp15,
    &ZREffect::BaseOp16,
    &slots::SaveState,
    &slots::LoadState,
    &slots::SampleRateChanged,
    &slots::BlockLengthChanged,
    &slots::Op21,
    &slots::SetPinFormat,
    &slots::Op23,
    &slots::StepParameter,
    &slots::RegisterParameters,
};
