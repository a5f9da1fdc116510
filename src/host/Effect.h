// The effect object the host holds: the header with the operations table at offset 0, and the
// base behaviour of all 26 operations. The plug-in object derives from it and installs its own
// table, whose slots fall back to these defaults where it keeps the base behaviour.
#pragma once

#include "host/Abi.h"

struct ZREffect {
  EffectHeader Header;

  ZREffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
  ~ZREffect() = default;
  ZREffect(const ZREffect&) = delete;
  ZREffect& operator=(const ZREffect&) = delete;

  // Calls the host; results are used as they come.
  int32_t CallHost(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
    return Header.Callback ? Header.Callback(this, opcode, a, b) : 0;
  }

  // The base operations table.
  static const EffectOperations BaseOperations;

  // Base defaults, one per slot (see the table in Effect.cpp).
  static void* BaseDestroy(ZREffect* e, int32_t flags);
  static void BaseGetEffectName(ZREffect*, char*);
  static void BaseNothing(ZREffect*);
  static int32_t BaseProcess(ZREffect*, PinFormat**, PinFormat**, intptr_t);
  static int32_t BaseGetPinName(ZREffect*, int32_t, int32_t, char*);
  static int32_t BaseGetInputPinCount(ZREffect* e);
  static int32_t BaseGetOutputPinCount(ZREffect* e);
  static int32_t BaseSetInputPins(ZREffect* e, int32_t a, intptr_t b);
  static int32_t BaseSetOutputPins(ZREffect* e, int32_t a, intptr_t b);
  static void BaseSetParameter(ZREffect*, int32_t, void*, intptr_t);
  static int32_t BaseGetParameter(ZREffect*, int32_t, void*);
  static int32_t BaseGetPinFormat(ZREffect*, int32_t, int32_t, PinFormat*);
  static intptr_t BaseGetWindow(ZREffect*);
  static int32_t BaseOp14(ZREffect*, intptr_t);
  static int32_t BaseOp15(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                          intptr_t);
  static int32_t BaseOp16(ZREffect*, intptr_t, intptr_t);
  static void BaseSampleRateChanged(ZREffect*, int32_t, int32_t);
  static void BaseBlockLengthChanged(ZREffect*, int32_t, int32_t);
  static void BaseOp21(ZREffect*, intptr_t, intptr_t, intptr_t);
  static int32_t BaseSetPinFormat(ZREffect*, int32_t, int32_t, PinFormat*);
  static int32_t BaseOp23(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                          intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
  static int32_t BaseStepParameter(ZREffect*, int32_t, int32_t, int32_t, double*);
};

static_assert(offsetof(ZREffect, Header) == 0);
