// The effect object's header and the base behaviour of the 26 operations.
#include "host/Effect.h"

#include <cstring>

// Fills the header through which the host reaches the effect, and supplies the default for each of
// the 26 operations. A host call goes through the table in Header.Operations to a static function
// that takes the object as its first argument. Most defaults ignore their arguments and return a
// constant, while the pin count and pin setting ones pass the request back to the host through
// CallHost.
ZREffect::ZREffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow) {
  // A derived constructor's body runs after this one, so a table it installs there replaces this
  // one and stays.
  Header.Operations = &BaseOperations;
  Header.Callback = callback;
  Header.Zero1 = 0;
  Header.HostValue = hostValue;
  Header.Zero2 = 0;
  Header.Zero3 = 0;
  Header.ParentWindow = parentWindow;
  Header.Two = 2;
}

void* ZREffect::BaseDestroy(ZREffect* e, int32_t flags) {
  // Only bit 0 counts: flags 1 or 3 destroy the object and free its memory, while 0 or 2 run the
  // destructor alone and leave the storage to the caller. The destructor is not virtual, so a
  // derived type needs its own function in this slot.
  if (flags & 1) {
    delete e;
  } else {
    e->~ZREffect();
  }
  // After a delete this is only an address and must not be dereferenced.
  return e;
}

// The caller's buffer stays unwritten, so it must not be read as a name unless the caller filled
// it beforehand.
void ZREffect::BaseGetEffectName(ZREffect*, char*) {}
void ZREffect::BaseNothing(ZREffect*) {}
// Returns 1 without reading or writing either pin array.
int32_t ZREffect::BaseProcess(ZREffect*, PinFormat**, PinFormat**, intptr_t) { return 1; }
int32_t ZREffect::BaseGetPinName(ZREffect*, int32_t, int32_t, char*) { return 0; }
// Without a callback, CallHost yields 0, so the count is then 0.
int32_t ZREffect::BaseGetInputPinCount(ZREffect* e) { return e->CallHost(HostGetInputPinCount); }
int32_t ZREffect::BaseGetOutputPinCount(ZREffect* e) { return e->CallHost(HostGetOutputPinCount); }
int32_t ZREffect::BaseSetInputPins(ZREffect* e, int32_t a, intptr_t b) {
  return e->CallHost(HostSetInputPins, a, b);
}
int32_t ZREffect::BaseSetOutputPins(ZREffect* e, int32_t a, intptr_t b) {
  return e->CallHost(HostSetOutputPins, a, b);
}
void ZREffect::BaseSetParameter(ZREffect*, int32_t, void*, intptr_t) {}
// Returns 0 and leaves the value's memory as it was.
int32_t ZREffect::BaseGetParameter(ZREffect*, int32_t, void*) { return 0; }
int32_t ZREffect::BaseGetPinFormat(ZREffect*, int32_t, int32_t, PinFormat*) { return 0; }
intptr_t ZREffect::BaseGetWindow(ZREffect*) { return 0; }
int32_t ZREffect::BaseOp14(ZREffect*, intptr_t) { return 0; }
int32_t ZREffect::BaseOp15(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t) {
  return 1;
}
int32_t ZREffect::BaseOp16(ZREffect*, intptr_t, intptr_t) { return 1; }
void ZREffect::BaseSampleRateChanged(ZREffect*, int32_t, int32_t) {}
void ZREffect::BaseBlockLengthChanged(ZREffect*, int32_t, int32_t) {}
void ZREffect::BaseOp21(ZREffect*, intptr_t, intptr_t, intptr_t) {}
int32_t ZREffect::BaseSetPinFormat(ZREffect*, int32_t, int32_t, PinFormat*) { return 0; }
int32_t ZREffect::BaseOp23(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return 0;
}
int32_t ZREffect::BaseStepParameter(ZREffect*, int32_t, int32_t, int32_t, double*) { return 0; }

// Entries are matched to slots by position alone, so their order must follow EffectOperations.
// BaseNothing fills five slots, and swapping neighbours of the same signature would still compile.
const EffectOperations ZREffect::BaseOperations = {
    &ZREffect::BaseDestroy,           &ZREffect::BaseGetEffectName,
    &ZREffect::BaseNothing,           &ZREffect::BaseProcess,
    &ZREffect::BaseNothing,           &ZREffect::BaseGetPinName,
    &ZREffect::BaseGetInputPinCount,  &ZREffect::BaseGetOutputPinCount,
    &ZREffect::BaseSetInputPins,      &ZREffect::BaseSetOutputPins,
    &ZREffect::BaseSetParameter,      &ZREffect::BaseGetParameter,
    &ZREffect::BaseGetPinFormat,      &ZREffect::BaseGetWindow,
    &ZREffect::BaseOp14,              &ZREffect::BaseOp15,
    &ZREffect::BaseOp16,              &ZREffect::BaseNothing,
    &ZREffect::BaseNothing,           &ZREffect::BaseSampleRateChanged,
    &ZREffect::BaseBlockLengthChanged, &ZREffect::BaseOp21,
    &ZREffect::BaseSetPinFormat,      &ZREffect::BaseOp23,
    &ZREffect::BaseStepParameter,     &ZREffect::BaseNothing,
};
