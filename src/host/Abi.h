// The binary interface between the plug-in and its host: the records that cross the boundary,
// the operations table of the effect object, the host callback and its opcodes, and the exports.
// Both sides include this file; nothing here depends on the plug-in's internals.
//
// Every record keeps the field order of the host interface. Fields holding an address, a window
// handle or a host value are pointer-sized; all others keep their width; alignment is natural C.
// In a 32-bit build this reproduces the interface's byte offsets exactly (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZREffect;

// Host callback: (effect, opcode, a, b) -> int.
typedef int32_t (*HostCallback)(ZREffect* effect, int32_t opcode, intptr_t a, intptr_t b);

// Host opcodes the plug-in uses.
enum HostOpcode : int32_t {
  HostSetInputPins = 2,
  HostSetOutputPins = 3,
  HostSetInputPinFormat = 6,
  HostSetOutputPinFormat = 7,
  HostGetPinFormat = 8,
  HostGetPinTemplate = 9,
  HostGetLatency = 10,
  HostGetStreamValue = 11,
  HostWriteState = 13,
  HostReadState = 14,
  HostGetInstanceNumber = 15,
  HostGetSampleType = 17,
  HostAddParameter = 27,
  HostRemoveParameter = 28,
  HostParameterChanged = 29,
  HostUpdateParameter = 30,
  HostModalDialog = 128,
  HostGetInputPinCount = 129,
  HostGetOutputPinCount = 130,
  HostLockProcessing = 131,
  HostUnlockProcessing = 132,
  // a: room in bytes, b: a char buffer of that room. The host writes its product's name there
  // (NUL-terminated) and returns its length; 0 (the buffer untouched) when it reports none.
  HostGetProductName = 133,
};

// Format bits of a pin record.
enum PinFormatBits : int32_t {
  PinFormatValid = 0x01,  // must accompany 0x04, 0x08, 0x20 or 0x40 for "Pin Type" to accept
  PinFloat64 = 0x02,
  PinInt32 = 0x04,
  PinInt16 = 0x08,
  PinFloat32 = 0x20,
  PinFloat64B = 0x40,  // handled exactly like PinFloat64
};

// One pin's block of samples (and the value of the "Pin Type" parameter).
struct PinFormat {
  void* Samples;        // the pin's sample buffer for this block; null: no data
  int32_t Format;       // PinFormatBits
  uint8_t Preferred;    // the plug-in writes 0 in its preferred format
  int32_t BlockLength;  // samples in the block
  int32_t BlockLength2; // second sample count; the plug-in writes the block length here too
  uint8_t Unused[40];
};

// Parameter types of a descriptor.
enum ParameterType : int32_t {
  ParamInt = 4,
  ParamDouble = 7,
  ParamSwitch = 9,
  ParamPinFormat = 10,
  ParamDoubleArray = 14,
};

struct ParameterDescriptor {
  char Name[280];
  uint8_t Enabled;
  int32_t Type;
  int32_t Size;
  int32_t Id;
  void* Aux;  // one of the auxiliary records below, or null
};

// Auxiliary records: each begins with its kind and its own size in bytes.
struct IntRange {
  int32_t Kind;  // 1
  int32_t Size;  // 32
  uint8_t Flag;  // 1
  double Max;    // 2147483647.0
  double Min;    // -2147483648.0
};

struct DoubleRange {
  int32_t Kind;  // 1
  int32_t Size;  // 32
  uint8_t Flag;  // 1
  double Max;    // DBL_MAX
  double Min;    // -DBL_MAX
};

struct OptionEntry {
  char Text[280];
  int32_t* Value;  // the int cell that holds the option's value
};

struct OptionList {
  int32_t Kind;   // 2
  int32_t Size;   // the record's size in this build
  int32_t Count;  // number of options
  OptionEntry* First;
};

struct SwitchLabels {
  int32_t Kind;  // 4
  int32_t Size;  // 572
  char On[280];  // "ON"
  char Off[284]; // "OFF"
};

struct ArrayInfo {
  int32_t Kind;   // 6
  int32_t Size;   // 40
  int32_t Zero;   // 0
  uint8_t Flag;   // 0
  uint8_t Pad[3];
  char Text[16];  // empty
  uint8_t Flag2;  // 0
  int32_t Forty;  // 40
};

// The operations table: 26 C function pointers, every one taking the effect first.
struct EffectOperations {
  void* (*Destroy)(ZREffect*, int32_t flags);                                        // 0
  void (*GetEffectName)(ZREffect*, char* buf);                                       // 1
  void (*StartProcessing)(ZREffect*);                                                // 2
  int32_t (*Process)(ZREffect*, PinFormat** in, PinFormat** out, intptr_t unused);  // 3
  void (*StopProcessing)(ZREffect*);                                                 // 4
  int32_t (*GetPinName)(ZREffect*, int32_t pin, int32_t direction, char* buf);      // 5
  int32_t (*GetInputPinCount)(ZREffect*);                                            // 6
  int32_t (*GetOutputPinCount)(ZREffect*);                                           // 7
  int32_t (*SetInputPins)(ZREffect*, int32_t a, intptr_t b);                         // 8
  int32_t (*SetOutputPins)(ZREffect*, int32_t a, intptr_t b);                        // 9
  void (*SetParameter)(ZREffect*, int32_t id, void* value, intptr_t unused);         // 10
  int32_t (*GetParameter)(ZREffect*, int32_t id, void* out);                         // 11
  int32_t (*GetPinFormat)(ZREffect*, int32_t pin, int32_t direction, PinFormat* fmt);  // 12
  intptr_t (*GetWindow)(ZREffect*);                                                  // 13
  int32_t (*Op14)(ZREffect*, intptr_t);                                              // 14
  int32_t (*Op15)(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                  intptr_t);                                                         // 15
  int32_t (*Op16)(ZREffect*, intptr_t, intptr_t);                                    // 16
  void (*SaveState)(ZREffect*);                                                      // 17
  void (*LoadState)(ZREffect*);                                                      // 18
  void (*SampleRateChanged)(ZREffect*, int32_t value, int32_t kind);                 // 19
  void (*BlockLengthChanged)(ZREffect*, int32_t value, int32_t kind);                // 20
  void (*Op21)(ZREffect*, intptr_t, intptr_t, intptr_t);                             // 21
  int32_t (*SetPinFormat)(ZREffect*, int32_t a, int32_t b, PinFormat* fmt);          // 22
  int32_t (*Op23)(ZREffect*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                  intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);                 // 23
  int32_t (*StepParameter)(ZREffect*, int32_t a, int32_t b, int32_t id, double* value);  // 24
  void (*RegisterParameters)(ZREffect*);                                             // 25
};

// The header the host sees at the start of every effect object.
struct EffectHeader {
  const EffectOperations* Operations;
  HostCallback Callback;
  uint8_t Reserved1[12];  // not written by the plug-in
  uint8_t Zero1;          // 0
  uint8_t Reserved2[3];   // not written by the plug-in
  intptr_t HostValue;     // second argument of LoadEffect; stored, never used
  int32_t Zero2;          // 0
  int32_t Zero3;          // 0
  intptr_t ParentWindow;  // third argument of LoadEffect
  int32_t Two;            // 2
};

// The exports, as the host looks them up by name.
typedef void (*ZRKORBDefPropsFn)(char name[12], int32_t* value, void* props);
typedef ZREffect* (*LoadEffectFn)(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
typedef int32_t (*UnLoadEffectFn)(ZREffect* effect);

}  // extern "C"

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(PinFormat) == 60 && offsetof(PinFormat, BlockLength) == 12);
static_assert(offsetof(PinFormat, BlockLength2) == 16 && offsetof(PinFormat, Unused) == 20);
static_assert(sizeof(ParameterDescriptor) == 300 && offsetof(ParameterDescriptor, Aux) == 296);
static_assert(sizeof(OptionList) == 16 && sizeof(OptionEntry) == 284 + 4);
static_assert(offsetof(EffectHeader, HostValue) == 24 && offsetof(EffectHeader, ParentWindow) == 36);
static_assert(offsetof(EffectHeader, Two) == 40);
#else
static_assert(sizeof(PinFormat) == 64 && offsetof(PinFormat, Format) == 8);
static_assert(offsetof(PinFormat, Preferred) == 12 && offsetof(PinFormat, BlockLength) == 16);
static_assert(offsetof(PinFormat, BlockLength2) == 20 && offsetof(PinFormat, Unused) == 24);
static_assert(sizeof(ParameterDescriptor) == 304 && offsetof(ParameterDescriptor, Aux) == 296);
static_assert(offsetof(ParameterDescriptor, Enabled) == 280 && offsetof(ParameterDescriptor, Id) == 292);
static_assert(sizeof(OptionEntry) == 288 && sizeof(OptionList) == 24);
#endif
static_assert(sizeof(IntRange) == 32 && offsetof(IntRange, Min) == 24);
static_assert(sizeof(DoubleRange) == 32 && offsetof(DoubleRange, Max) == 16);
static_assert(sizeof(SwitchLabels) == 572 && offsetof(SwitchLabels, Off) == 288);
static_assert(sizeof(ArrayInfo) == 40 && offsetof(ArrayInfo, Text) == 16);
static_assert(offsetof(ArrayInfo, Flag2) == 32 && offsetof(ArrayInfo, Forty) == 36);
static_assert(sizeof(EffectOperations) == 26 * sizeof(void*));
